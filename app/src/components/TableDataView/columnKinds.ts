const NUMERIC = /^(smallint|integer|bigint|numeric|decimal|real|double precision|oid)\b/;

export function isNumericType(dataType: string): boolean {
  return NUMERIC.test(dataType);
}

/** A number as PostgreSQL reads it: optional sign, digits with an optional fraction and exponent. */
export function isNumberText(text: string): boolean {
  return /^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*$/.test(text);
}

/** Column names that look like they hold secrets: their values never go into the log. */
export function isSecretName(name: string): boolean {
  return /pass|secret|token|pwd|api.?key/i.test(name);
}
