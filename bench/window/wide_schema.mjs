// What the window benchmarks share: the schema of 2,000 tables of 8 columns added to the
// end-to-end suite's sample database, the loop of fresh app launches against it, and the
// summary of a list of times.
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Context } from '../../tests/e2e/lib/context.mjs';
import { Harness } from '../../tests/e2e/lib/harness.mjs';
import { TestServer, startOwnServer } from '../../tests/e2e/lib/postgres.mjs';

const root = resolve(import.meta.dirname, '../..');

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

/**
 * Runs `oneLaunch(context)` in `launches` fresh app processes, each in a home of its own (nothing
 * of an earlier launch is restored), against the sample database with the wide schema added. The
 * PostgreSQL server is started here unless VANTORA_TEST_PG names one. Returns what each launch gave.
 */
export async function measureLaunches({ name, appBinary, launches, oneLaunch }) {
  const workDir = mkdtempSync(join(tmpdir(), `vantora-bench-${name}-`));
  const artifactsDir = join(workDir, 'artifacts');
  mkdirSync(artifactsDir, { recursive: true });
  let harness;
  let ownServer;
  try {
    let conninfo = process.env.VANTORA_TEST_PG;
    if (!conninfo) {
      ownServer = startOwnServer(root);
      conninfo = ownServer.conninfo;
    }
    const pg = new TestServer(conninfo);
    await pg.createSampleDatabase(join(root, 'tests/e2e/sample.sql'));
    await pg.psql(WIDE_SCHEMA);
    const results = [];
    for (let i = 0; i < launches; i += 1) {
      const launchDir = join(workDir, `launch-${i}`);
      mkdirSync(launchDir);
      harness = new Harness({ appBinary: resolve(appBinary), workDir: launchDir, artifactsDir });
      await harness.start();
      results.push(await oneLaunch(new Context({ harness, pg, artifactsDir, root })));
      await harness.stop();
      harness = undefined;
      process.stderr.write(`measure_${name}: launch ${i + 1}: ${JSON.stringify(results.at(-1))}\n`);
      await sleep(1000);
    }
    return results;
  } finally {
    await harness?.stop();
    ownServer?.stop();
    rmSync(workDir, { recursive: true, force: true });
  }
}
