import type * as Monaco from 'monaco-editor';
import { buildCandidates, type CandidateKind } from './completionCandidates';
import { detectSqlContext } from './detectSqlContext';
import { extractTableReferences } from './extractTableReferences';
import type { SchemaSnapshot } from './schemaSnapshot';

type MonacoNamespace = typeof Monaco;

function completionKind(monaco: MonacoNamespace, kind: CandidateKind): Monaco.languages.CompletionItemKind {
  const kinds = monaco.languages.CompletionItemKind;
  switch (kind) {
    case 'keyword':
      return kinds.Keyword;
    case 'table':
      return kinds.Class;
    case 'column':
      return kinds.Field;
    case 'function':
      return kinds.Function;
    default:
      return kinds.Text;
  }
}

/** "priority-index" with the index padded to four digits, so Monaco keeps the list's order. */
export function sortText(priority: number, index: number): string {
  return `${priority}-${String(index).padStart(4, '0')}`;
}

/**
 * The editor's SQL completion: keywords, functions, the snapshot's tables and the columns of
 * the tables the document names, chosen by the context before the cursor. Works only on the
 * in-memory snapshot; never calls the core.
 */
export function createSqlCompletionProvider(
  monaco: MonacoNamespace,
  getSnapshot: () => SchemaSnapshot,
): Monaco.languages.CompletionItemProvider {
  return {
    triggerCharacters: ['.', ' '],
    provideCompletionItems(model, position) {
      const textBeforeCursor = model.getValueInRange({
        startLineNumber: 1,
        startColumn: 1,
        endLineNumber: position.lineNumber,
        endColumn: position.column,
      });
      const candidates = buildCandidates(
        detectSqlContext(textBeforeCursor),
        getSnapshot(),
        extractTableReferences(model.getValue()),
      );
      const word = model.getWordUntilPosition(position);
      const range = {
        startLineNumber: position.lineNumber,
        startColumn: word.startColumn,
        endLineNumber: position.lineNumber,
        endColumn: position.column,
      };
      const suggestions = candidates.map((candidate, index) => ({
        label: candidate.label,
        kind: completionKind(monaco, candidate.kind),
        detail: candidate.detail,
        documentation: candidate.documentation,
        insertText: candidate.insertText,
        range,
        sortText: sortText(candidate.priority, index),
        filterText: candidate.label.toLowerCase(),
      }));
      return { suggestions };
    },
  };
}
