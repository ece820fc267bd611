import { describe, expect, it } from 'vitest';
import type { TabOf } from '../../stores/useTabStore';
import {
  createFunctionNode,
  createIndexNode,
  createRelationNode,
  createUserNode,
  subjectOf,
  type NodeOf,
  type NodeType,
  type TreeNode,
} from '../../features/explorer';
import { functionViewProps, indexViewProps, tableViewProps, userViewProps } from './routeProps';

function tabOf<T extends NodeType>(node: NodeOf<T>): TabOf<T> {
  return { id: 't', nodeId: node.id, title: node.name, icon: '', serverId: 's', isDirty: false, closable: true, ...subjectOf(node as TreeNode) } as TabOf<T>;
}

describe('route props', () => {
  it('names come from the metadata, never from the identifier, so names holding ":" survive', () => {
    const relation = { schemaName: 'a:b', name: 'c:d', estimatedRowCount: 0, sizeBytes: 0, partitionCount: 0 };
    for (const kind of ['table', 'view', 'materializedView', 'foreignTable'] as const) {
      const node = createRelationNode('s', { ...relation, kind }) as NodeOf<'table' | 'view' | 'materializedView' | 'foreignTable'>;
      expect(tableViewProps(tabOf(node))).toEqual({ schemaName: 'a:b', tableName: 'c:d', serverId: 's' });
    }
    const fn = createFunctionNode('s', { schemaName: 'x:y', functionName: 'f:g', arguments: 'a int', returnType: 'int' });
    expect(functionViewProps(tabOf(fn))).toEqual({ schemaName: 'x:y', functionName: 'f:g', args: 'a int', returnType: 'int', serverId: 's' });
  });

  it('a user and an index tab carry what their views show', () => {
    const user = createUserNode('s', { name: 'ops:ro', isSuperuser: false, canLogin: false, memberOf: ['ops'] });
    expect(userViewProps(tabOf(user))).toEqual({ userName: 'ops:ro', isSuperuser: false, canLogin: false, memberOf: ['ops'] });
    const index = createIndexNode('s', { schemaName: 'p', tableName: 't', indexName: 'i:1', columns: ['a'], isUnique: true, isPrimary: false });
    expect(indexViewProps(tabOf(index))).toEqual({
      schemaName: 'p',
      tableName: 't',
      indexName: 'i:1',
      columns: ['a'],
      isUnique: true,
      isPrimary: false,
    });
  });
});
