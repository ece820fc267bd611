import type * as Monaco from 'monaco-editor';
import { buildCandidates, type CandidateKind } from './completionCandidates';
import { detectSqlContext } from './detectSqlContext';
import { extractTableReferences } from './extractTableReferences';
import { qualifierAtCursor } from './qualifierAtCursor';
import type { SchemaSnapshot } from './schemaSnapshot';

type MonacoNamespace = typeof Monaco;

/** How much of the snapshot is in while it loads (null when it is whole). */
export interface CompletionProgress {
  loadedTables: number;
  totalTables: number;
}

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

/** The line that says the list is partial while the snapshot loads. */
export function partialNoteText({ loadedTables, totalTables }: CompletionProgress): string {
  if (totalTables === 0) return 'Schema still loading: tables and columns to come';
  return `Schema partly loaded: columns of ${loadedTables.toLocaleString('en-US')} of ${totalTables.toLocaleString('en-US')} tables so far`;
}

/**
 * The editor's SQL completion: keywords, functions, the snapshot's tables and the columns of
 * the tables the document names, chosen by the context before the cursor; after "schema." the
 * schema's relations, after "alias." that table's columns. Works only on the in-memory snapshot
 * (as much of it as is loaded) and never calls the core. The list is marked incomplete when it
 * was cut or the snapshot is still loading, so Monaco asks again as the user types.
 */
export function createSqlCompletionProvider(
  monaco: MonacoNamespace,
  getSnapshot: () => SchemaSnapshot,
  getProgress: () => CompletionProgress | null = () => null,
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
      const word = model.getWordUntilPosition(position);
      const { candidates, complete } = buildCandidates({
        context: detectSqlContext(textBeforeCursor),
        snapshot: getSnapshot(),
        references: extractTableReferences(model.getValue()),
        word: word.word,
        qualified: qualifierAtCursor(textBeforeCursor),
      });
      const range = {
        startLineNumber: position.lineNumber,
        startColumn: word.startColumn,
        endLineNumber: position.lineNumber,
        endColumn: position.column,
      };
      const suggestions: Monaco.languages.CompletionItem[] = candidates.map((candidate, index) => ({
        label: candidate.label,
        kind: completionKind(monaco, candidate.kind),
        detail: candidate.detail,
        documentation: candidate.documentation,
        insertText: candidate.insertText,
        range,
        sortText: sortText(candidate.priority, index),
        filterText: candidate.label.toLowerCase(),
      }));
      const progress = getProgress();
      if (progress) {
        // Last in the list whatever is typed; choosing it leaves the text as it is.
        suggestions.push({
          label: partialNoteText(progress),
          kind: monaco.languages.CompletionItemKind.Text,
          detail: 'Completion is partial',
          insertText: word.word,
          range,
          sortText: '9',
          filterText: word.word,
        });
      }
      return { suggestions, incomplete: !complete || progress !== null };
    },
  };
}
