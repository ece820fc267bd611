import { describe, expect, it } from 'vitest';
import { failureText, labelledFailure } from './failureText';

describe('failureText', () => {
  it.each([
    ['db error: ERROR: syntax error at or near "SELEC"', 'ERROR: syntax error at or near "SELEC"'],
    ['Query failed: db error: ERROR: relation "nope" does not exist', 'ERROR: relation "nope" does not exist'],
    ['db error: ERROR: duplicate key\nDETAIL: Key (id)=(1) already exists.', 'ERROR: duplicate key\nDETAIL: Key (id)=(1) already exists.'],
    ['db error: FATAL: terminating connection due to administrator command', 'FATAL: terminating connection due to administrator command'],
    // Only leading prefixes go: the server's own words are never cut.
    ['ERROR: column "db error: x" does not exist', 'ERROR: column "db error: x" does not exist'],
    ['No server connection available', 'No server connection available'],
    ['db error: ', 'db error: '],
  ])('%j reads %j', (raw, shown) => {
    expect(failureText(raw)).toBe(shown);
  });
});

describe('labelledFailure', () => {
  it.each([
    ['boom', 'Error: boom'],
    ['db error: ERROR: syntax error at or near "SELEC"', 'ERROR: syntax error at or near "SELEC"'],
    ['FATAL: the database system is shutting down', 'FATAL: the database system is shutting down'],
    ['Query failed: server closed the connection', 'Error: server closed the connection'],
  ])('%j is shown as %j', (raw, shown) => {
    expect(labelledFailure(raw)).toBe(shown);
  });
});
