/** A function known to the editor without asking the server. */
export interface BuiltinFunction {
  name: string;
  argumentTypes: string[];
  returnType: string;
  isAggregate: boolean;
  description?: string;
}

type Row = [name: string, argumentTypes: string[], returnType: string, description?: string];

const aggregate = ([name, argumentTypes, returnType, description]: Row): BuiltinFunction => ({
  name, argumentTypes, returnType, isAggregate: true, ...(description ? { description } : {}),
});
const scalar = ([name, argumentTypes, returnType, description]: Row): BuiltinFunction => ({
  name, argumentTypes, returnType, isAggregate: false, ...(description ? { description } : {}),
});

export const BUILTIN_AGGREGATE_FUNCTIONS: readonly BuiltinFunction[] = ([
  ['COUNT', ['expression'], 'bigint', 'Count of rows'],
  ['SUM', ['numeric'], 'numeric', 'Sum of values'],
  ['AVG', ['numeric'], 'numeric', 'Average of values'],
  ['MIN', ['any'], 'same', 'Minimum value'],
  ['MAX', ['any'], 'same', 'Maximum value'],
  ['ARRAY_AGG', ['any'], 'array', 'Aggregate into array'],
  ['STRING_AGG', ['text', 'delimiter'], 'text', 'Concatenate strings'],
  ['BOOL_AND', ['boolean'], 'boolean'],
  ['BOOL_OR', ['boolean'], 'boolean'],
] satisfies Row[]).map(aggregate);

export const BUILTIN_SCALAR_FUNCTIONS: readonly BuiltinFunction[] = ([
  ['UPPER', ['text'], 'text'],
  ['LOWER', ['text'], 'text'],
  ['LENGTH', ['text'], 'integer'],
  ['TRIM', ['text'], 'text'],
  ['LTRIM', ['text'], 'text'],
  ['RTRIM', ['text'], 'text'],
  ['SUBSTRING', ['text', 'start', 'length?'], 'text'],
  ['REPLACE', ['text', 'from', 'to'], 'text'],
  ['CONCAT', ['text...'], 'text'],
  ['COALESCE', ['any...'], 'any', 'Return first non-null value'],
  ['NULLIF', ['a', 'b'], 'any'],
  ['NOW', [], 'timestamp', 'Current timestamp'],
  ['CURRENT_DATE', [], 'date'],
  ['CURRENT_TIME', [], 'time'],
  ['CURRENT_TIMESTAMP', [], 'timestamp'],
  ['DATE_TRUNC', ['precision', 'timestamp'], 'timestamp'],
  ['EXTRACT', ['field', 'timestamp'], 'numeric'],
  ['AGE', ['timestamp', 'timestamp?'], 'interval'],
  ['ABS', ['numeric'], 'numeric'],
  ['ROUND', ['numeric', 'precision?'], 'numeric'],
  ['CEIL', ['numeric'], 'numeric'],
  ['FLOOR', ['numeric'], 'numeric'],
  ['MOD', ['numeric', 'divisor'], 'numeric'],
  ['POWER', ['base', 'exponent'], 'numeric'],
  ['SQRT', ['numeric'], 'numeric'],
  ['CAST', ['value', 'type'], 'target type'],
  ['TO_CHAR', ['value', 'format'], 'text'],
  ['TO_DATE', ['text', 'format'], 'date'],
  ['TO_NUMBER', ['text', 'format'], 'numeric'],
  ['TO_TIMESTAMP', ['text', 'format'], 'timestamp'],
  ['ARRAY_LENGTH', ['array', 'dimension'], 'integer'],
  ['UNNEST', ['array'], 'setof'],
  ['JSON_ARRAY_LENGTH', ['json'], 'integer'],
  ['JSONB_ARRAY_LENGTH', ['jsonb'], 'integer'],
  ['JSON_EXTRACT_PATH', ['json', 'path...'], 'json'],
  ['JSONB_EXTRACT_PATH', ['jsonb', 'path...'], 'jsonb'],
] satisfies Row[]).map(scalar);
