import {
  Activity,
  Columns3,
  Database,
  Eye,
  FileCode,
  Folder,
  Globe,
  Hash,
  KeyRound,
  Layers,
  Puzzle,
  Shapes,
  Zap,
  ListOrdered,
  SquareFunction,
  SquareTerminal,
  Table,
  User,
  Users,
  type LucideIcon,
} from 'lucide-react';

/** Icon names and node types to pictograms, shared by the tree and the tab bar. */
export const NODE_PICTOGRAMS: Record<string, LucideIcon> = {
  database: Database,
  server: Database,
  folder: Folder,
  schema: Folder,
  table: Table,
  tables: Table,
  view: Eye,
  views: Eye,
  eye: Eye,
  column: Columns3,
  columns: Columns3,
  function: SquareFunction,
  functions: SquareFunction,
  'function-square': SquareFunction,
  index: ListOrdered,
  indexes: ListOrdered,
  'list-ordered': ListOrdered,
  user: User,
  users: Users,
  queryEditor: SquareTerminal,
  'terminal-square': SquareTerminal,
  query: FileCode,
  'file-code': FileCode,
  activity: Activity,
  layers: Layers,
  globe: Globe,
  hash: Hash,
  shapes: Shapes,
  puzzle: Puzzle,
  key: KeyRound,
  zap: Zap,
};

/** The pictogram of a node: by its icon name, then by its type, else the fallback. */
export function pictogramFor(
  node: { icon?: string; type?: string },
  fallback: LucideIcon = Folder,
  iconMap: Record<string, LucideIcon> = NODE_PICTOGRAMS,
): LucideIcon {
  const lookup = (key: string | undefined) =>
    key !== undefined && Object.hasOwn(iconMap, key) ? iconMap[key] : undefined;
  return lookup(node.icon) ?? lookup(node.type) ?? fallback;
}
