// Tabs stored by an earlier version of the tab store, brought to the current form.
import type { DdlKind } from '../api';

type Stored = Record<string, unknown>;

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

/**
 * A version-1 DDL tab named its object by loose metadata fields (ddlKind, objectName, tableName,
 * arguments) beside the object's own facts; it now names it in `target` and carries the facts
 * shown with it. Other tabs are unchanged.
 */
function tabOfVersion1(tab: unknown): unknown {
  if (typeof tab !== 'object' || tab === null) return tab;
  const stored = tab as Stored;
  if (stored.type !== 'ddl' || typeof stored.metadata !== 'object' || stored.metadata === null) return tab;
  const m = stored.metadata as Stored;
  const kind = (text(m.ddlKind) ?? 'table') as DdlKind;
  const tableName = text(m.tableName);
  const onTable = kind === 'constraint' || kind === 'trigger';
  const objectKind = text(m.objectKind);
  const detail = text(m.detail);
  const comment = text(m.comment);
  return {
    ...stored,
    metadata: {
      serverId: m.serverId,
      ...(text(m.databaseName) === undefined ? {} : { databaseName: m.databaseName }),
      target: {
        kind,
        schemaName: text(m.schemaName) ?? '',
        name: text(m.objectName) ?? text(stored.title) ?? '',
        ...(onTable && tableName !== undefined ? { tableName } : {}),
        ...(kind === 'function' ? { arguments: text(m.arguments) ?? '' } : {}),
      },
      knownProperties: [
        ...(objectKind !== undefined && objectKind !== kind ? [{ name: 'Kind', value: objectKind }] : []),
        ...(detail !== undefined && kind !== 'extension' ? [{ name: 'Definition', value: detail }] : []),
        ...(comment !== undefined ? [{ name: 'Comment', value: comment }] : []),
      ],
    },
  };
}

/** The stored state of version 1 with its tabs in the current form. */
export function restoredTabsOfVersion1(persisted: unknown): unknown {
  if (typeof persisted !== 'object' || persisted === null) return {};
  const stored = persisted as Stored;
  return Array.isArray(stored.tabs) ? { ...stored, tabs: stored.tabs.map(tabOfVersion1) } : stored;
}
