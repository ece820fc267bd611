import { beforeEach, describe, expect, it } from 'vitest';
import { createSchemaNode, createSchemasCategoryNode, type TreeNode } from '../features/explorer';
import { useTreeStore } from './useTreeStore';

const A = 'aaaaaaaa-0000-4000-8000-000000000001';
const B = 'bbbbbbbb-0000-4000-8000-000000000002';

describe('useTreeStore', () => {
  beforeEach(() => {
    const tree = useTreeStore.getState();
    for (const serverId of [A, B]) {
      // server → Schemas → public, each loaded, expanded, loading and failed
      const schemas = createSchemasCategoryNode(serverId, 1);
      const schema = createSchemaNode(serverId, { name: 'public', isSystem: false, tableCount: 0 });
      const levels: [string, TreeNode[]][] = [[`server:${serverId}`, [schemas]], [schemas.id, [schema]], [schema.id, []]];
      for (const [id, children] of levels) {
        tree.toggleExpanded(id);
        tree.setChildren(id, children);
        tree.setLoading(id, true);
        tree.setError(id, 'Failed to load');
      }
    }
  });

  it('clearServerData drops only that server’s entries and its selection, not the focus mark', () => {
    const tree = useTreeStore.getState();
    tree.setSelected(`schema:${A}:public`);
    tree.setFocused(`schema:${A}:public`);
    tree.clearServerData(A);

    const state = useTreeStore.getState();
    for (const map of [state.expanded, state.loadedChildren, state.loading, state.errors]) {
      expect(Object.keys(map).sort()).toEqual([`schema:${B}:public`, `schemas:${B}`, `server:${B}`]);
    }
    expect(state.selectedId).toBeNull();
    expect(state.focusedId).toBe(`schema:${A}:public`);
  });

  it('keeps the selection of another server', () => {
    useTreeStore.getState().setSelected(`server:${B}`);
    useTreeStore.getState().clearServerData(A);
    expect(useTreeStore.getState().selectedId).toBe(`server:${B}`);
  });

  it('an empty child list counts as loaded; a missing one does not', () => {
    const tree = useTreeStore.getState();
    expect(tree.hasLoadedChildren(`schema:${A}:public`)).toBe(true);
    expect(tree.getChildren(`schema:${A}:public`)).toEqual([]);
    expect(tree.hasLoadedChildren(`users:${A}`)).toBe(false);
    expect(tree.hasLoadedChildren('constructor')).toBe(false);
    tree.setChildren(`users:${A}`, [createSchemaNode(A, { name: 'x', isSystem: false, tableCount: 0 })]);
    expect(useTreeStore.getState().getChildren(`users:${A}`)).toHaveLength(1);
  });
});
