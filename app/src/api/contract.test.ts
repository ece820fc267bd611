// The page's types of the bridge's records against contract/records.json, the description the
// core's records are checked against too (tests/unit/contract_records_test.cpp): a member added
// to one side and not to the other fails one of the two.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

type Need = 'required' | 'optional';
type Members = Record<string, Need>;

const here = dirname(fileURLToPath(import.meta.url));
const contractDir = join(here, '../../../contract');
const records = JSON.parse(readFileSync(join(contractDir, 'records.json'), 'utf8')) as {
  requests: Record<string, Members>;
  results: Record<string, Members>;
};

/** The files whose interfaces are the bridge's records. */
const recordFiles = ['types.ts', 'credentialVault.ts'].map((name) => join(here, name));

/** Each interface of the record files: its members (those of the interfaces it extends too), required or optional. */
function pageRecords(): Map<string, Members> {
  const declared = new Map<string, ts.InterfaceDeclaration>();
  const sources = new Map<ts.InterfaceDeclaration, ts.SourceFile>();
  for (const path of recordFiles) {
    const source = ts.createSourceFile(path, readFileSync(path, 'utf8'), ts.ScriptTarget.Latest);
    source.forEachChild((node) => {
      if (!ts.isInterfaceDeclaration(node)) return;
      declared.set(node.name.text, node);
      sources.set(node, source);
    });
  }
  const membersOf = (node: ts.InterfaceDeclaration): Members => {
    const source = sources.get(node)!;
    const members: Members = {};
    for (const clause of node.heritageClauses ?? []) {
      for (const base of clause.types) {
        const inherited = declared.get(base.expression.getText(source));
        if (inherited) Object.assign(members, membersOf(inherited));
      }
    }
    for (const member of node.members) {
      if (ts.isPropertySignature(member)) members[member.name.getText(source)] = member.questionToken ? 'optional' : 'required';
    }
    return members;
  };
  return new Map([...declared].map(([name, node]) => [name, membersOf(node)]));
}

/**
 * The page's view of a record as the contract would say it. The same members, each with the
 * contract's need, except where the page is the stricter side, which is safe: it may take a
 * member of a result as optional when the core always writes it, and always send a member of a
 * request that the core takes as optional.
 */
function asContract(page: Members, contract: Members, lenient: Need): Members {
  return Object.fromEntries(
    Object.entries(page).map(([member, need]) => [member, need === lenient && contract[member] ? contract[member] : need]),
  );
}

describe('the bridge contract: records', () => {
  const page = pageRecords();
  it.each(Object.keys(records.results))('the result %s has the members the contract names', (record) => {
    expect(page.has(record)).toBe(true);
    expect(asContract(page.get(record)!, records.results[record], 'optional')).toEqual(records.results[record]);
  });
  it.each(Object.keys(records.requests))('the request %s has the members the contract names', (record) => {
    expect(page.has(record)).toBe(true);
    expect(asContract(page.get(record)!, records.requests[record], 'required')).toEqual(records.requests[record]);
  });
});
