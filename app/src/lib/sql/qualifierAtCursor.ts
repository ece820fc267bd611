// The name before a full stop right at the cursor: "FROM app." or "tenants.t_19" or "u.na".
// A quoted name ("My Schema".) keeps its letters; an unquoted one is as typed (the caller folds).

export interface QualifiedWord {
  /** The name before the full stop, without its quotes. */
  qualifier: string;
  quoted: boolean;
}

const QUALIFIED_AT_END = /(?:"((?:[^"]|"")+)"|([A-Za-z_][\w$]*))\.\w*$/;

export function qualifierAtCursor(textBeforeCursor: string): QualifiedWord | null {
  const match = QUALIFIED_AT_END.exec(textBeforeCursor);
  if (!match) return null;
  const [, quoted, bare] = match;
  // A number's fraction ("1.5") is no qualifier; the pattern needs a letter or underscore first.
  return quoted !== undefined ? { qualifier: quoted.replace(/""/g, '"'), quoted: true } : { qualifier: bare, quoted: false };
}

/** The name as PostgreSQL reads it: an unquoted name folds to lower case. */
export function foldedName({ qualifier, quoted }: QualifiedWord): string {
  return quoted ? qualifier : qualifier.toLowerCase();
}
