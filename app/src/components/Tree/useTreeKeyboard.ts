import { useCallback, useEffect, useRef } from 'react';
import type { TreeNode } from '../../features/explorer';
import { visibleNodes } from './visibleNodes';

export interface TreeStateAccessors {
  isExpanded: (id: string) => boolean;
  isSelected: (id: string) => boolean;
  isFocused: (id: string) => boolean;
  isLoading: (id: string) => boolean;
  getError: (id: string) => string | null;
  getChildren: (id: string) => TreeNode[];
  hasLoadedChildren: (id: string) => boolean;
}

export interface TreeKeyboardOptions {
  nodes: TreeNode[];
  stateAccessors: TreeStateAccessors;
  onSelect: (node: TreeNode) => void;
  onExpand: (node: TreeNode) => void;
  onDoubleClick?: (node: TreeNode) => void;
  loadChildren: (node: TreeNode) => Promise<void>;
  setFocused: (id: string) => void;
}

/**
 * Arrow keys, Home/End, Enter and Space over the visible nodes of a tree. The reference node is the one
 * with the focus mark. Returns the ref to attach to the tree's scrolling container, which gets the key
 * handler; rows have no key handler of their own, so a key is acted on exactly once.
 */
export function useTreeKeyboard(options: TreeKeyboardOptions): (element: HTMLElement | null) => void {
  const latest = useRef(options);
  useEffect(() => {
    latest.current = options;
  });

  const cleanup = useRef<(() => void) | null>(null);

  return useCallback((element: HTMLElement | null) => {
    cleanup.current?.();
    cleanup.current = null;
    if (element === null) return;
    const listener = (event: KeyboardEvent) => {
      // Typing into a field and shortcuts with modifiers are not tree navigation.
      if (isTextField(event.target) || event.ctrlKey || event.altKey || event.metaKey) return;
      if (handleTreeKey(event.key, latest.current)) event.preventDefault();
    };
    element.addEventListener('keydown', listener);
    cleanup.current = () => element.removeEventListener('keydown', listener);
  }, []);
}

function isTextField(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;
}

/** Acts on one key; returns whether the key was used (its default action is then suppressed). */
export function handleTreeKey(key: string, options: TreeKeyboardOptions): boolean {
  const { stateAccessors: state, setFocused } = options;
  const visible = visibleNodes(options.nodes, state);
  if (visible.length === 0) return false;

  const index = visible.findIndex((node) => state.isFocused(node.id));
  const current = index >= 0 ? visible[index] : undefined;
  const focusAt = (i: number) => setFocused(visible[i].id);

  switch (key) {
    case 'ArrowDown':
      focusAt(current === undefined || index === visible.length - 1 ? 0 : index + 1);
      return true;
    case 'ArrowUp':
      focusAt(current === undefined || index === 0 ? visible.length - 1 : index - 1);
      return true;
    case 'Home':
      focusAt(0);
      return true;
    case 'End':
      focusAt(visible.length - 1);
      return true;
  }
  if (current === undefined) return false;

  switch (key) {
    case 'ArrowRight':
      if (!current.hasChildren) return false;
      if (!state.isExpanded(current.id)) void expandNode(current, state.hasLoadedChildren(current.id), options);
      else {
        const [first] = state.getChildren(current.id);
        if (first !== undefined) setFocused(first.id);
      }
      return true;
    case 'ArrowLeft':
      if (current.hasChildren && state.isExpanded(current.id)) options.onExpand(current);
      else if (index > 0) focusAt(index - 1);
      return true;
    case 'Enter':
      (options.onDoubleClick ?? options.onSelect)(current);
      return true;
    case ' ':
      options.onSelect(current);
      return true;
    default:
      return false;
  }
}

/** Expands a collapsed node, loading its children first when they were never loaded. */
export async function expandNode(
  node: TreeNode,
  childrenLoaded: boolean,
  actions: Pick<TreeKeyboardOptions, 'loadChildren' | 'onExpand'>,
): Promise<void> {
  if (!childrenLoaded) await actions.loadChildren(node);
  actions.onExpand(node);
}
