import { useMemo } from 'react';
import { VirtuosoMockContext } from 'react-virtuoso';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { Folder } from 'lucide-react';
import type { TreeNode } from '../../features/explorer';
import { useTreeStore } from '../../stores/useTreeStore';
import { act, fireEvent, render, screen, waitFor } from '../../test-utils';
import { NODE_PICTOGRAMS } from './nodeIcons';
import { TreeBehaviourContext, type TreeBehaviour } from './treeBehaviour';
import { DRAW_ALL_UP_TO } from './ChildRows';
import { TreeItem } from './TreeItem';
import { TreePanel } from './TreePanel';
import { handleTreeKey, useTreeKeyboard } from './useTreeKeyboard';


function node(id: string, hasChildren: boolean, parentId: string | null = null): TreeNode {
  const metadata = { serverId: 's', schemaName: id, isSystem: false, tableCount: 0 };
  return { id, type: 'schema', name: id, parentId, hasChildren, icon: 'folder', metadata };
}

// A (expanded: A1, A2), B (leaf), C (children not loaded yet: C1)
const A = node('a:s:A', true);
const A1 = node('a:s:A1', false, A.id);
const A2 = node('a:s:A2', false, A.id);
const B = node('b:s:B', false);
const C = node('c:s:C', true);
const C1 = node('c:s:C1', false, C.id);
const roots = [A, B, C];

function setup(childrenOfA: TreeNode[] = [A1, A2]) {
  const tree = useTreeStore.getState();
  const onExpand = (n: TreeNode) => useTreeStore.getState().toggleExpanded(n.id);
  const loadChildren = vi.fn(async (n: TreeNode) => {
    useTreeStore.getState().setChildren(n.id, n.id === C.id ? [C1] : []);
  });
  const onSelect = vi.fn((n: TreeNode) => {
    useTreeStore.getState().setFocused(n.id);
    useTreeStore.getState().setSelected(n.id);
  });
  const onDoubleClick = vi.fn();
  const renderMeta = vi.fn((_node: TreeNode) => null);

  function Harness() {
    const behaviour = useMemo<TreeBehaviour>(
      () => ({
        iconMap: NODE_PICTOGRAMS,
        FallbackIcon: Folder,
        onSelect,
        onExpand,
        onDoubleClick,
        onContextMenu: () => {},
        loadChildren,
        renderMeta,
      }),
      [],
    );
    const containerRef = useTreeKeyboard({
      nodes: roots,
      stateAccessors: useTreeStore.getState(),
      onSelect,
      onExpand,
      onDoubleClick,
      loadChildren,
      setFocused: (id) => useTreeStore.getState().setFocused(id),
    });
    return (
      <TreePanel title="T" isEmpty={false} containerRef={containerRef}>
        <TreeBehaviourContext.Provider value={behaviour}>
          {roots.map((root) => (
            <TreeItem key={root.id} node={root} level={0} />
          ))}
        </TreeBehaviourContext.Provider>
      </TreePanel>
    );
  }

  tree.setChildren(A.id, childrenOfA);
  tree.toggleExpanded(A.id);
  const view = render(
    <VirtuosoMockContext.Provider value={{ viewportHeight: 520, itemHeight: 26 }}>
      <Harness />
    </VirtuosoMockContext.Provider>,
  );
  screen.getByRole('tree').focus();
  return { ...view, loadChildren, onSelect, onDoubleClick, renderMeta };
}

const focused = () => useTreeStore.getState().focusedId;

describe('keyboard navigation', () => {
  beforeEach(() => useTreeStore.getState().setFocused(null));

  it.each([
    ['{ArrowDown}', A.id],
    ['{ArrowUp}', C.id],
    ['{ArrowDown}{ArrowDown}{ArrowDown}', A2.id],
    ['{End}{ArrowDown}', A.id],
    ['{Home}{ArrowUp}', C.id],
    ['{Home}{ArrowRight}', A1.id],
    ['{Home}{ArrowLeft}{ArrowDown}', B.id],
    ['{Home}{ArrowDown}{ArrowLeft}', A.id],
    ['{End}{ArrowLeft}', B.id],
    ['{Home}{ArrowDown}{ArrowRight}', A1.id],
  ])('%s focuses %s', async (keys, expected) => {
    const { user } = setup();
    await user.keyboard(keys);
    expect(focused()).toBe(expected);
  });

  it('ArrowLeft collapses an expanded node without moving the mark', async () => {
    const { user } = setup();
    await user.keyboard('{Home}{ArrowLeft}');
    expect(useTreeStore.getState().expanded[A.id]).toBe(false);
    expect(screen.queryByText('a:s:A1')).not.toBeInTheDocument();
    expect(focused()).toBe(A.id);
  });

  it('ArrowRight loads a never-loaded node, expands it, then enters it', async () => {
    const { user, loadChildren } = setup();
    await user.keyboard('{End}{ArrowRight}');
    await waitFor(() => expect(screen.getByText('c:s:C1')).toBeInTheDocument());
    expect(loadChildren).toHaveBeenCalledTimes(1);
    await user.keyboard('{ArrowRight}');
    expect(focused()).toBe(C1.id);
  });

  it('Enter opens and Space selects the node with the mark, once each', async () => {
    const { user, onSelect, onDoubleClick } = setup();
    await user.keyboard('{ArrowDown}{ArrowDown}{Enter}');
    expect(onDoubleClick).toHaveBeenCalledTimes(1);
    expect(onDoubleClick).toHaveBeenCalledWith(A1);
    await user.keyboard(' ');
    expect(onSelect).toHaveBeenCalledTimes(1);
    expect(onSelect).toHaveBeenCalledWith(A1);
  });

  it.each([
    ['a double click', [1, 2]],
    ['a double click that the system counts on from the clicks before it', [3, 4]],
  ])('%s opens the row from its clicks, not again for the dblclick after them', (_name, counts) => {
    const { onDoubleClick } = setup();
    const row = screen.getByText('b:s:B').closest('[role="treeitem"]') as HTMLElement;
    for (const detail of counts) fireEvent.click(row, { detail });
    fireEvent.doubleClick(row);
    expect(onDoubleClick.mock.calls).toEqual(counts.filter((count) => count >= 2).map(() => [B]));
  });

  it('a key on a clicked row is handled once', async () => {
    const { user, onDoubleClick } = setup();
    await user.click(screen.getByText('b:s:B'));
    expect(document.activeElement).toBe(screen.getByText('b:s:B').closest('[role="treeitem"]'));
    await user.keyboard('{Enter}');
    expect(onDoubleClick).toHaveBeenCalledTimes(1);
    expect(onDoubleClick).toHaveBeenCalledWith(B);
  });

  it('ignores keys when nothing is visible', () => {
    const setFocused = vi.fn();
    const used = handleTreeKey('ArrowDown', {
      nodes: [],
      stateAccessors: useTreeStore.getState(),
      onSelect: vi.fn(),
      onExpand: vi.fn(),
      loadChildren: vi.fn(),
      setFocused,
    });
    expect(used).toBe(false);
    expect(setFocused).not.toHaveBeenCalled();
  });
});

describe('rows', () => {
  it('mark expansion and selection for assistive technology, and show children only when expanded', async () => {
    const { user } = setup();
    const rowOf = (name: string) => screen.getByText(name).closest('[role="treeitem"]') as HTMLElement;
    expect(rowOf('a:s:A')).toHaveAttribute('aria-expanded', 'true');
    expect(rowOf('b:s:B')).not.toHaveAttribute('aria-expanded');
    expect(rowOf('c:s:C')).toHaveAttribute('aria-expanded', 'false');
    await user.click(rowOf('b:s:B'));
    expect(rowOf('b:s:B')).toHaveAttribute('aria-selected', 'true');
    expect(rowOf('a:s:A1').style.paddingLeft).toBe('20px');
  });

  it('a row is drawn again only when its own state changes', () => {
    const { renderMeta } = setup();
    const drawsOf = (n: TreeNode) => renderMeta.mock.calls.filter(([drawn]) => drawn === n).length;
    const before = { A: drawsOf(A), B: drawsOf(B), A1: drawsOf(A1) };
    act(() => useTreeStore.getState().setLoading(A.id, true));
    expect(drawsOf(A)).toBe(before.A + 1);
    expect(drawsOf(B)).toBe(before.B);
    expect(drawsOf(A1)).toBe(before.A1);
  });

  it.each([
    [DRAW_ALL_UP_TO, DRAW_ALL_UP_TO],
    [2000, 'fewer'],
  ] as const)('of a node with %s children, draw %s', (count, drawn) => {
    const many = Array.from({ length: count }, (_, i) => node(`a:s:A-${i}`, false, A.id));
    setup(many);
    const childRows = screen.getAllByRole('treeitem').filter((row) => row.getAttribute('aria-level') === '2');
    if (drawn === 'fewer') {
      expect(childRows.length).toBeGreaterThan(0);
      expect(childRows.length).toBeLessThan(100);
      expect(screen.getByRole('group')).toHaveAttribute('data-virtual-rows', '2000');
    } else {
      expect(childRows).toHaveLength(drawn);
    }
  });
});
