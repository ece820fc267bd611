import { describe, expect, it } from 'vitest';
import { nextQueryName, type SavedQuery, useSavedQueryStore } from './useSavedQueryStore';

const store = () => useSavedQueryStore.getState();
const named = (...names: string[]) => names.map((name) => ({ name }) as SavedQuery);

describe('saved queries', () => {
  it.each([
    [[], 'Query 1'],
    [['Query 2', 'Query 7'], 'Query 8'],
    [['Query 1', 'Query 3'], 'Query 4'],
    [['Query 0', 'Query x', 'query 5', 'Query 5 ', 'Query -3', 'My Query 9'], 'Query 1'],
    [['Query 010'], 'Query 11'],
  ])('after %j the next name is %s', (names, expected) => {
    expect(nextQueryName(named(...names))).toBe(expected);
  });

  it('reuses the highest number after it was deleted', () => {
    for (let i = 0; i < 3; i += 1) store().createQuery('s');
    const third = store().getQueriesForInstance('s')[2];
    store().deleteQuery('s', third.id);
    expect(store().createQuery('s')?.name).toBe('Query 3');
  });

  it('refuses the eleventh query of a server but not the first of another', () => {
    for (let i = 0; i < 10; i += 1) expect(store().createQuery('s')).not.toBeNull();
    expect(store().canCreateQuery('s')).toBe(false);
    expect(store().createQuery('s')).toBeNull();
    expect(store().getQueriesForInstance('s')).toHaveLength(10);
    expect(store().createQuery('t')?.name).toBe('Query 1');
  });

  it('creates empty queries with well-formed ids and tracks edits', () => {
    const query = store().createQuery('s')!;
    expect(query).toMatchObject({ serverId: 's', text: '', name: 'Query 1' });
    expect(query.id).toMatch(/^q-\d+-[0-9a-z]{0,6}$/);
    store().updateQueryText('s', query.id, 'select 1');
    store().renameQuery('s', query.id, 'Totals');
    expect(store().getQuery('s', query.id)).toMatchObject({ text: 'select 1', name: 'Totals' });
    expect(store().getQuery('s', 'nope')).toBeUndefined();
    expect(store().getQueriesForInstance('unknown')).toEqual([]);
  });
});
