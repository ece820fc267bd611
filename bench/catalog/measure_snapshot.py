"""The completion snapshot of a big catalog: db_catalog_snapshot against psql fetching the same rows.

Makes (once) a database of 20,000 tables × 8 columns in 10 schemas on the server the PG*
variables name, then times, each several times:
  - db_catalog_snapshot read from the server (its cache file removed before each call),
  - db_catalog_snapshot answered from its cache file (the catalog unchanged),
  - psql fetching the same catalog rows (the same four statements, output thrown away), the
    time of the whole psql run from outside, start-up and connect included.
The bridge times are taken around each call by this driver.

usage: measure_snapshot.py <vantora-bridge> [rounds]
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
from bridge_driver import Bridge, SERVER_ID, connect_args  # noqa: E402

DATABASE = "bench_catalog"
SCHEMAS, TABLES_PER_SCHEMA = 10, 2000

# One commit per 200 tables keeps the lock table small.
CREATE = f"""
DO $$
BEGIN
  FOR s IN 1..{SCHEMAS} LOOP
    EXECUTE format('CREATE SCHEMA s%s', s);
    FOR t IN 1..{TABLES_PER_SCHEMA} LOOP
      EXECUTE format('CREATE TABLE s%s.t_%s (id int PRIMARY KEY, a bigint, b text, c numeric(12,2),'
                     ' d date, e boolean, f varchar(40), g timestamptz)', s, t);
      IF t % 200 = 0 THEN COMMIT; END IF;
    END LOOP;
  END LOOP;
END $$;
"""

# The rows the command reads, as plain statements.
CATALOG_ROWS = """
SELECT count(*), max(xmin::text::int8) FROM pg_namespace;
SELECT count(*), max(xmin::text::int8) FROM pg_class;
SELECT count(*), max(xmin::text::int8) FROM pg_attribute;
SELECT count(*), max(xmin::text::int8) FROM pg_proc;
SELECT count(*), max(xmin::text::int8) FROM pg_type;
SELECT nspname FROM pg_namespace WHERE nspname !~~ 'pg_toast%' AND nspname !~~ 'pg_temp%' ORDER BY 1;
SELECT c.oid::int8, n.nspname, c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
 WHERE c.relkind IN ('r','p','v','m','f') AND n.nspname !~~ 'pg_toast%' AND n.nspname !~~ 'pg_temp%' ORDER BY c.oid;
SELECT a.attrelid::int8, a.attname, format_type(a.atttypid, a.atttypmod), NOT a.attnotnull,
       COALESCE(a.attnum = ANY (i.indkey::int2[]), false)
  FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace
  LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary
 WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r','p','v','m','f')
   AND n.nspname !~~ 'pg_toast%' AND n.nspname !~~ 'pg_temp%' ORDER BY a.attrelid, a.attnum;
SELECT n.nspname, p.proname, pg_get_function_arguments(p.oid), pg_get_function_result(p.oid), l.lanname, p.prokind
  FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace LEFT JOIN pg_language l ON l.oid = p.prolang
 WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') ORDER BY 1, 2;
"""


def psql(*args, database=None):
    env = dict(os.environ, PGDATABASE=database or os.environ.get("PGDATABASE", "postgres"))
    return subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", *args], env=env, check=True,
                          stdout=subprocess.PIPE, text=True).stdout


def ensure_database():
    exists = psql("-Atc", f"SELECT 1 FROM pg_database WHERE datname = '{DATABASE}'").strip()
    if exists:
        return
    psql("-c", f"CREATE DATABASE {DATABASE}")
    psql("-c", CREATE, database=DATABASE)


def summary(samples):
    return {"median_ms": round(statistics.median(samples), 1), "min_ms": round(min(samples), 1),
            "max_ms": round(max(samples), 1), "samples": len(samples)}


def main():
    binary, rounds = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 5
    ensure_database()
    os.environ["PGDATABASE"] = DATABASE
    cache = tempfile.mkdtemp(prefix="vantora-bench-cache-")
    os.environ["XDG_CACHE_HOME"] = cache
    results = {}
    try:
        with tempfile.TemporaryDirectory() as folder:
            bridge = Bridge(binary, os.path.join(folder, "time.txt"))
            bridge.call("db_connect", connect_args())
            cold, warm, size = [], [], 0
            for _ in range(rounds):
                shutil.rmtree(os.path.join(cache, "vantora"), ignore_errors=True)
                start = time.perf_counter()
                size = bridge.call("db_catalog_snapshot", {"serverId": SERVER_ID})
                cold.append((time.perf_counter() - start) * 1000)
                start = time.perf_counter()
                bridge.call("db_catalog_snapshot", {"serverId": SERVER_ID})
                warm.append((time.perf_counter() - start) * 1000)
            bridge.call("db_disconnect", {"serverId": SERVER_ID})
            bridge.close()
        results["db_catalog_snapshot from the server"] = summary(cold)
        results["db_catalog_snapshot from its cache file"] = summary(warm)
        results["answer_bytes"] = size
        with tempfile.NamedTemporaryFile("w", suffix=".sql") as statements:
            statements.write(CATALOG_ROWS)
            statements.flush()
            runs = []
            for _ in range(rounds):
                start = time.perf_counter()
                psql("-A", "-t", "-f", statements.name, "-o", os.devnull)
                runs.append((time.perf_counter() - start) * 1000)
        results["psql, the same rows"] = summary(runs)
        columns = psql("-Atc", "SELECT count(*) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                               "WHERE c.relnamespace::regnamespace::text ~ '^s[0-9]+$' AND c.relkind = 'r' AND a.attnum > 0")
        results["user_columns"] = int(columns.strip())
    finally:
        shutil.rmtree(cache, ignore_errors=True)
    print(json.dumps(results, indent=2))


if __name__ == "__main__":
    main()
