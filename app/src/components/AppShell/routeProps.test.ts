import { describe, expect, it } from 'vitest';
import type { WorkspaceTab } from '../../stores/useTabStore';
import { functionViewProps, indexViewProps, tableViewProps, userViewProps } from './routeProps';

function tab(type: WorkspaceTab['type'], nodeId: string, metadata?: WorkspaceTab['metadata']): WorkspaceTab {
  return { id: 't', nodeId, title: 'Title', icon: '', type, serverId: 's', isDirty: false, closable: true, metadata };
}

describe('route props', () => {
  it.each([
    ['names with colons, from the metadata', tab('table', 'table:s:a:b:c:d', { serverId: 's', schemaName: 'a:b', tableName: 'c:d' }), 'a:b', 'c:d'],
    ['a tab without metadata, from the identifier', tab('table', 'table:s:public:users'), 'public', 'users'],
    ['a short identifier', tab('view', 'view:s'), '', ''],
  ])('table view: %s', (_case, t, schemaName, tableName) => {
    expect(tableViewProps(t)).toEqual({ schemaName, tableName, serverId: 's' });
  });

  it('falls back to the documented defaults', () => {
    const bare = tab('user', 'user:s:x', { serverId: 's' });
    expect(userViewProps(bare)).toEqual({ userName: 'Title', isSuperuser: false, canLogin: true, memberOf: [] });
    expect(userViewProps({ ...bare, metadata: { serverId: 's', canLogin: false } }).canLogin).toBe(false);
    expect(functionViewProps(bare)).toEqual({ schemaName: '', functionName: 'Title', args: '', returnType: 'unknown', serverId: 's' });
    expect(indexViewProps(bare)).toEqual({
      schemaName: '',
      tableName: '',
      indexName: 'Title',
      columns: [],
      isUnique: false,
      isPrimary: false,
    });
  });
});
