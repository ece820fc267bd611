// The page's types of the bridge's records against contract/records.json, the description the
// core's records are checked against too (tests/unit/contract_records_test.cpp): a member added
// to one side and not to the other fails one of the two.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const here = dirname(fileURLToPath(import.meta.url));
const contract = JSON.parse(readFileSync(join(here, '../../../contract/records.json'), 'utf8')) as Record<string, Record<string, string>>;

/** Each interface of types.ts: its members, "required" or "optional". */
function pageRecords(): Map<string, Record<string, string>> {
  const path = join(here, 'types.ts');
  const source = ts.createSourceFile(path, readFileSync(path, 'utf8'), ts.ScriptTarget.Latest);
  const records = new Map<string, Record<string, string>>();
  source.forEachChild((node) => {
    if (!ts.isInterfaceDeclaration(node)) return;
    const members: Record<string, string> = {};
    for (const member of node.members) {
      if (ts.isPropertySignature(member)) members[member.name.getText(source)] = member.questionToken ? 'optional' : 'required';
    }
    records.set(node.name.text, members);
  });
  return records;
}

describe('the bridge contract', () => {
  const records = pageRecords();
  it.each(Object.keys(contract))('%s has the members the contract names', (record) => {
    expect(records.get(record)).toEqual(contract[record]);
  });
});
