import { useState, type KeyboardEvent } from 'react';
import { nodeIds, type TreeNode } from '../../features/explorer';
import { useSavedQueryStore } from '../../stores/useSavedQueryStore';
import { useTabStore } from '../../stores/useTabStore';
import { useTreeStore } from '../../stores/useTreeStore';
import classes from './ServerExplorer.module.css';

/** Renames a saved query; its tree label and the title of its tab follow. A blank name changes nothing. */
export function commitRename(node: TreeNode, newName: string): void {
  const name = newName.trim();
  if (node.type !== 'query' || name === '' || name === node.name) return;
  const serverId = node.metadata.serverId;
  useSavedQueryStore.getState().renameQuery(serverId, node.metadata.queryId, name);

  const tree = useTreeStore.getState();
  const editorId = nodeIds.queryEditor(serverId);
  tree.setChildren(
    editorId,
    tree.getChildren(editorId).map((child) =>
      child.id === node.id && child.type === 'query' ? { ...child, name, metadata: { ...child.metadata, queryName: name } } : child,
    ),
  );
  useTabStore.setState((state) => ({
    tabs: state.tabs.map((tab) => (tab.nodeId === node.id ? { ...tab, title: name } : tab)),
  }));
}

/** The inline editor that replaces a saved query's label while it is renamed. */
export function RenameInput({ node, onDone }: { node: TreeNode; onDone: () => void }) {
  const [value, setValue] = useState(node.name);
  const finish = (commit: boolean) => {
    if (commit) commitRename(node, value);
    onDone();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') finish(true);
    else if (event.key === 'Escape') finish(false);
  };
  return (
    <input
      className={classes.renameInput}
      aria-label="Query name"
      value={value}
      autoFocus
      onFocus={(event) => event.currentTarget.select()}
      onChange={(event) => setValue(event.currentTarget.value)}
      onKeyDown={onKeyDown}
      onBlur={() => finish(true)}
      onClick={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
    />
  );
}
