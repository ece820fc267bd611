// The page's side of the bridge against the contract the core is checked against too
// (tests/unit/contract_records_test.cpp, contract_commands_test.cpp): the types of its records
// against contract/records.json, and every call of a command (its name, the arguments object it
// sends, the result type it promises) against contract/commands.json. A member or an argument
// added to one side and not to the other fails one of the two.
import { readdirSync, readFileSync } from 'node:fs';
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
  /** Record -> member -> the record it holds (`Name`), or a list of them (`Name[]`). */
  nested: Record<string, Record<string, string>>;
};

interface CommandContract {
  arguments: Members;
  /** Arguments that are request records: their record's name. */
  records?: Record<string, string>;
  result: string;
  /** Answered by the window's bridge, not the core. */
  window?: boolean;
}
const commands = JSON.parse(readFileSync(join(contractDir, 'commands.json'), 'utf8')) as Record<string, CommandContract>;

/** The files whose interfaces are the bridge's records. */
const recordFiles = ['types.ts', 'credentialVault.ts'].map((name) => join(here, name));

/** One member of an interface: required or optional, and its type as written. */
interface PageMember {
  need: Need;
  type: string;
}

/** Each interface of the record files: its members (those of the interfaces it extends too). */
function pageInterfaces(): Map<string, Record<string, PageMember>> {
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
  const membersOf = (node: ts.InterfaceDeclaration): Record<string, PageMember> => {
    const source = sources.get(node)!;
    const members: Record<string, PageMember> = {};
    for (const clause of node.heritageClauses ?? []) {
      for (const base of clause.types) {
        const inherited = declared.get(base.expression.getText(source));
        if (inherited) Object.assign(members, membersOf(inherited));
      }
    }
    for (const member of node.members) {
      if (!ts.isPropertySignature(member)) continue;
      members[member.name.getText(source)] = {
        need: member.questionToken ? 'optional' : 'required',
        type: member.type?.getText(source) ?? '',
      };
    }
    return members;
  };
  return new Map([...declared].map(([name, node]) => [name, membersOf(node)]));
}

/** Each interface of the record files: its members, required or optional. */
function pageRecords(): Map<string, Members> {
  return new Map(
    [...pageInterfaces()].map(([name, members]) => [
      name,
      Object.fromEntries(Object.entries(members).map(([member, { need }]) => [member, need])),
    ]),
  );
}

/** The members of the page's records whose type is a record of the contract, or a list of one. */
function pageNestedRecords(): Record<string, Record<string, string>> {
  const described = new Set([...Object.keys(records.requests), ...Object.keys(records.results)]);
  const nested: Record<string, Record<string, string>> = {};
  for (const [record, members] of pageInterfaces()) {
    if (!described.has(record)) continue;
    for (const [member, { type }] of Object.entries(members)) {
      if (described.has(type.replace(/\[\]$/, ''))) (nested[record] ??= {})[member] = type;
    }
  }
  return nested;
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
  it('names the record each member holding one holds, as the page types it', () => {
    expect(pageNestedRecords()).toEqual(records.nested);
  });
});

/** One argument as a call sends it. */
interface SentArgument {
  /** Undefined or absent in some call. */
  mayBeLeftOut: boolean;
  /** Its type, undefined left out. */
  type: string;
}

interface CommandCall {
  /** Where: the file and the wrapper's name. */
  site: string;
  command: string;
  /** The argument objects it may send: one, or one per member of a union (a spread of one). */
  variants: Map<string, SentArgument>[];
  /** The type argument of the Promise its function declares. */
  result: string | undefined;
}

/** The page's files that call invokeCommand, tests left out. */
function callerFiles(folder = join(here, '..')): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return callerFiles(path);
    if (!/\.tsx?$/.test(entry.name) || /\.test\.tsx?$/.test(entry.name)) return [];
    return readFileSync(path, 'utf8').includes('invokeCommand(') ? [path] : [];
  });
}

function includesUndefined(type: ts.Type): boolean {
  return type.isUnion() ? type.types.some(includesUndefined) : (type.flags & ts.TypeFlags.Undefined) !== 0;
}

function enclosingFunction(node: ts.Node): ts.SignatureDeclaration | undefined {
  for (let at = node.parent; at; at = at.parent) if (ts.isFunctionLike(at)) return at;
  return undefined;
}

function siteName(fn: ts.SignatureDeclaration | undefined, source: ts.SourceFile): string {
  const named = fn && (fn.name ?? (ts.isPropertyAssignment(fn.parent) ? fn.parent.name : undefined));
  return `${source.fileName.slice(here.length - 3)} ${named ? named.getText(source) : '(anonymous)'}`;
}

/** Every call of invokeCommand in the page, read with the type checker. */
function commandCalls(): CommandCall[] {
  const files = callerFiles();
  const program = ts.createProgram(files, {
    strict: true,
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    allowImportingTsExtensions: true,
    noEmit: true,
    skipLibCheck: true,
    types: [],
  });
  const checker = program.getTypeChecker();
  const calls: CommandCall[] = [];
  for (const file of files) {
    const source = program.getSourceFile(file)!;
    const visit = (node: ts.Node): void => {
      if (ts.isCallExpression(node) && ts.isIdentifier(node.expression) && node.expression.text === 'invokeCommand') {
        const [name, args] = node.arguments;
        const fn = enclosingFunction(node);
        const declared = fn?.type;
        const promised =
          declared && ts.isTypeReferenceNode(declared) && declared.typeName.getText(source) === 'Promise'
            ? declared.typeArguments?.[0]?.getText(source)
            : undefined;
        const objectType = args ? checker.getTypeAtLocation(args) : undefined;
        const shapes = objectType ? (objectType.isUnion() ? objectType.types : [objectType]) : [];
        const variants = shapes.map(
          (shape) =>
            new Map(
              checker.getPropertiesOfType(shape).map((property): [string, SentArgument] => {
                const type = checker.getTypeOfSymbolAtLocation(property, args);
                const optional = (property.flags & ts.SymbolFlags.Optional) !== 0;
                return [
                  property.name,
                  { mayBeLeftOut: optional || includesUndefined(type), type: checker.typeToString(checker.getNonNullableType(type)) },
                ];
              }),
            ),
        );
        calls.push({
          site: siteName(fn, source),
          command: name && ts.isStringLiteral(name) ? name.text : `(not a literal: ${name?.getText(source)})`,
          variants: variants.length > 0 ? variants : [new Map()],
          result: promised,
        });
      }
      ts.forEachChild(node, visit);
    };
    visit(source);
  }
  return calls;
}

/** What a call sends that the contract of its command does not allow. */
function argumentFaults(call: CommandCall, contract: CommandContract): string[] {
  return call.variants.flatMap((sent) => [
    ...[...sent].flatMap(([argument, { mayBeLeftOut, type }]) => {
      const need = contract.arguments[argument];
      if (!need) return [`sends \`${argument}\`, which the contract does not name`];
      const faults: string[] = [];
      if (need === 'required' && mayBeLeftOut) faults.push(`may leave out the required \`${argument}\``);
      const record = contract.records?.[argument];
      if (record && type !== record) faults.push(`sends \`${argument}\` as ${type}, not ${record}`);
      return faults;
    }),
    ...Object.entries(contract.arguments)
      .filter(([argument, need]) => need === 'required' && !sent.has(argument))
      .map(([argument]) => `never sends the required \`${argument}\``),
  ]);
}

describe('the bridge contract: commands', () => {
  const calls = commandCalls();
  it.each(calls.map((call) => [call.site, call] as const))('%s calls its command as the contract says', (_site, call) => {
    const contract = commands[call.command];
    expect(contract, `${call.command} is not in contract/commands.json`).toBeDefined();
    expect(argumentFaults(call, contract)).toEqual([]);
    expect(call.result).toBe(contract.result);
  });
  it('every command of the contract has a caller on the page', () => {
    const called = new Set(calls.map((call) => call.command));
    expect(Object.keys(commands).filter((command) => !called.has(command))).toEqual([]);
  });
});
