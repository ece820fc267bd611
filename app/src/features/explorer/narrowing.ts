// The filter box of the tree: which loaded nodes stay shown for a text, and which lists are too
// long to narrow here and are asked of the core instead.
import type { NodeOf, SchemaCategoryType, TreeNode } from './nodeTypes';

const RELATION_CATEGORIES = new Set<SchemaCategoryType>(['tables', 'views', 'materializedViews', 'foreignTables', 'sequences']);

/** A schema's relation category with more children than this is narrowed by the core. */
export const CORE_NARROWS_ABOVE = 300;

/** Whether the node's name holds `text`, ignoring case. */
export function nameHolds(node: TreeNode, text: string): boolean {
  return node.name.toLocaleLowerCase().includes(text.toLocaleLowerCase());
}

/** A schema's category of relations too long to narrow in the page: the core narrows it by name. */
export function narrowsInCore(node: TreeNode): node is NodeOf<'category'> {
  if (node.type !== 'category') return false;
  const m = node.metadata;
  return m.scope === 'schema' && m.itemCount > CORE_NARROWS_ABOVE && RELATION_CATEGORIES.has(m.categoryType);
}

/** A list the core narrowed for `text`. */
export interface CoreNarrowed {
  text: string;
  children: TreeNode[];
}

/**
 * The children each loaded node shows for `text`: a node stays when its name holds the text or
 * when one of its loaded descendants does, and everything below a node whose name holds it
 * stays. A list the core narrowed for this text stands in for the loaded one. The roots (the
 * nodes no loaded list holds) are not narrowed themselves.
 */
export function narrowedChildren(
  loaded: Readonly<Record<string, TreeNode[]>>,
  text: string,
  core: Readonly<Record<string, CoreNarrowed>> = {},
): Record<string, TreeNode[]> {
  const listOf = (id: string): TreeNode[] => (core[id]?.text === text ? core[id].children : loaded[id]) ?? [];
  const keeps = new Map<string, boolean>();
  const kept = (node: TreeNode): boolean => {
    let known = keeps.get(node.id);
    if (known === undefined) {
      keeps.set(node.id, false); // a loop of identifiers ends here
      known = nameHolds(node, text) || listOf(node.id).some(kept);
      keeps.set(node.id, known);
    }
    return known;
  };

  const shown: Record<string, TreeNode[]> = {};
  const visit = (id: string, belowMatch: boolean) => {
    if (Object.hasOwn(shown, id)) return;
    const list = listOf(id);
    const children = belowMatch ? list : list.filter(kept);
    shown[id] = children.length === list.length ? list : children;
    for (const child of shown[id]) visit(child.id, belowMatch || nameHolds(child, text));
  };
  const held = new Set(Object.values(loaded).flatMap((list) => list.map((node) => node.id)));
  for (const id of Object.keys(loaded)) if (!held.has(id)) visit(id, false);
  return shown;
}
