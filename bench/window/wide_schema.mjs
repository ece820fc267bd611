// What the window benchmarks share: the schema of 2,000 tables of 8 columns added to the
// end-to-end suite's sample database, and the summary of a list of times.

export const WIDE_SCHEMA_NAME = 'bench_wide';
export const WIDE_TABLES = 2000;

export const WIDE_SCHEMA = `
DROP SCHEMA IF EXISTS ${WIDE_SCHEMA_NAME} CASCADE;
CREATE SCHEMA ${WIDE_SCHEMA_NAME};
DO $$ BEGIN
  FOR i IN 1..${WIDE_TABLES} LOOP
    EXECUTE format('CREATE TABLE ${WIDE_SCHEMA_NAME}.%I (id int PRIMARY KEY, tenant int, name text, created_at timestamptz,
                    amount numeric, note text, flags int[], doc jsonb)', 't_' || lpad(i::text, 4, '0'));
  END LOOP;
END $$;`;

export function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * (sorted.length - 1)))];
  return { median: at(0.5), p90: at(0.9), min: sorted[0], max: sorted.at(-1), samples: sorted.length };
}
