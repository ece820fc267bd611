import { describe, expect, it } from 'vitest';
import { scrollLeftToShow } from './tabRowScroll';

describe('scrollLeftToShow', () => {
  // A row 300 px wide; tabs of 100 px.
  it.each([
    ['a tab in view stays put', 150, 100, 100, 100],
    ['a tab left of the view aligns with the left edge', 50, 100, 200, 50],
    ['a tab right of the view aligns with the right edge', 500, 100, 0, 300],
    ['a tab cut at the right edge comes fully in', 250, 100, 0, 50],
    ['a tab wider than the row shows its start', 400, 500, 0, 400],
  ])('%s', (_case, tabLeft, tabWidth, scrollLeft, expected) => {
    expect(scrollLeftToShow(tabLeft, tabWidth, scrollLeft, 300)).toBe(expected);
  });
});
