import { describe, expect, it } from 'vitest';
import { pruneUnusedLibraryRules } from './pruneUnusedCss';

const scripts = 'const classes = { root: "m_11111111", label: "m_22222222" };';

describe('pruneUnusedLibraryRules', () => {
  it.each([
    ['a named class stays', '.m_11111111{color:red}', '.m_11111111{color:red}'],
    ['an unnamed class goes', '.m_99999999{color:red}', ''],
    ['a selector list keeps its named selectors', '.m_99999999,.m_22222222:hover{color:red}', '.m_22222222:hover{color:red}'],
    ['a selector naming one missing class goes', '.m_11111111 .m_99999999{color:red}', ''],
    ['rules without library classes stay', ':root{--x:1}body{margin:0}', ':root{--x:1}body{margin:0}'],
    ['an emptied media block goes', '@media (min-width:1px){.m_99999999{color:red}}', ''],
    ['nested blocks empty from the inside out', '@layer a{@media print{.m_99999999{color:red}}}', ''],
    ['a media block with a living rule stays', '@media print{.m_99999999{a:b}.m_11111111{c:d}}', '@media print{.m_11111111{c:d}}'],
    ['keyframes stay', '@keyframes spin{from{a:b}to{a:c}}', '@keyframes spin{from{a:b}to{a:c}}'],
    ['a longer hex run is not a library class', '.m_999999990{color:red}', '.m_999999990{color:red}'],
  ])('%s', (_name, css, expected) => {
    expect(pruneUnusedLibraryRules(css, scripts)).toBe(expected);
  });
});
