"""The table view's pages of a 10,000,000-row table, through vantora-bridge as the page calls it.

    bench/grid/measure_grid.py <vantora-bridge> [iterations]

Connects with the PG* environment variables (bench/harness/pg_env.py makes them from
VANTORA_TEST_PG) to the database they name, where it creates the unlogged table
bench_grid.rows (10,000,000 rows, 10 columns, bigint key; kept between runs). Measures, each
call timed from the driver's side of the pipe (median, min, max of `iterations` calls):

  open        the first call of the view: columns, key, first 100 rows, the planner's estimate
  first       the first page again
  last        the last page (the key order reversed, as the "last page" button asks)
  deep        the page after a cursor 9,999,800 rows in (as "next" asks deep in the table)
  offset      for contrast, the same deep page by OFFSET, through db_execute_query
  count       the exact count (db_count_table_rows), and how soon a cancelled one answers

Prints a JSON object and a Markdown table. Figures are reported, never asserted.
"""
import json
import os
import statistics
import subprocess
import sys
import threading
import time
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
from bridge_driver import connect_args  # noqa: E402

ROWS = 10_000_000
SERVER_ID = "bench-grid"
SCHEMA, TABLE = "bench_grid", "rows"

LOAD_SQL = f"""
CREATE SCHEMA IF NOT EXISTS {SCHEMA};
CREATE UNLOGGED TABLE {SCHEMA}.{TABLE} (
  id bigint PRIMARY KEY, n integer, amount numeric(12, 2), label text, flag boolean,
  at timestamptz, day date, ratio double precision, code uuid, note text);
INSERT INTO {SCHEMA}.{TABLE}
  SELECT g, g % 1000, (g % 100000) / 100.0, 'label ' || g, g % 2 = 0,
         timestamptz '2026-01-01' + g * interval '1 second', date '2026-01-01' + g % 3650,
         g / 7.0, md5(g::text)::uuid, CASE WHEN g % 10 = 0 THEN NULL ELSE 'note ' || (g % 97) END
  FROM generate_series(1, {ROWS}) AS g;
ANALYZE {SCHEMA}.{TABLE};
"""


def psql(sql):
    return subprocess.run(["psql", "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-c", sql],
                          check=True, capture_output=True, text=True).stdout.strip()


def ensure_table():
    exists = psql(f"SELECT count(*) FROM pg_class WHERE oid = to_regclass('{SCHEMA}.{TABLE}')")
    if exists == "1" and psql(f"SELECT max(id) FROM {SCHEMA}.{TABLE}") == str(ROWS):
        return 0.0
    started = time.perf_counter()
    psql(f"DROP TABLE IF EXISTS {SCHEMA}.{TABLE}")
    subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1"], input=LOAD_SQL, check=True, text=True)
    return time.perf_counter() - started


class Bridge:
    """vantora-bridge over its JSON lines; answers may come in any order."""

    def __init__(self, binary):
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, encoding="utf-8", bufsize=1 << 20)
        self.next_id = 0
        self.lock = threading.Lock()
        self.answers = {}
        self.arrived = threading.Condition(self.lock)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            answer = json.loads(line)
            with self.lock:
                self.answers[answer["id"]] = answer
                self.arrived.notify_all()

    def send(self, cmd, args):
        with self.lock:
            self.next_id += 1
            call_id = self.next_id
        self.process.stdin.write(json.dumps({"id": call_id, "cmd": cmd, "args": args}) + "\n")
        self.process.stdin.flush()
        return call_id

    def wait(self, call_id):
        with self.lock:
            while call_id not in self.answers:
                self.arrived.wait()
            answer = self.answers.pop(call_id)
        if not answer.get("ok"):
            raise RuntimeError(f"call {call_id}: {json.dumps(answer)[:400]}")
        return answer["value"]

    def call(self, cmd, args):
        return self.wait(self.send(cmd, args))

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def page_request(**extra):
    return {"schemaName": SCHEMA, "tableName": TABLE, "limit": 100, "offset": 0, **extra}


def timed(iterations, action):
    samples = []
    for _ in range(iterations):
        started = time.perf_counter()
        action()
        samples.append((time.perf_counter() - started) * 1000)
    return samples


def summary(samples):
    return {"median_ms": statistics.median(samples), "min_ms": min(samples), "max_ms": max(samples),
            "samples": len(samples)}


def main():
    binary = sys.argv[1]
    iterations = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    load_s = ensure_table()
    bridge = Bridge(binary)
    try:
        bridge.call("db_connect", connect_args(SERVER_ID))
        get_page = lambda request: bridge.call("db_get_table_data", {"serverId": SERVER_ID, "request": request})

        started = time.perf_counter()
        opened = get_page(page_request())
        open_ms = (time.perf_counter() - started) * 1000
        assert opened["countIsEstimate"] and opened["paging"] == "keyset" and len(opened["rows"]) == 100

        results = {"rows": ROWS, "load_s": round(load_s, 1), "open_first_call_ms": open_ms,
                   "estimate": opened["totalCount"]}
        results["open"] = summary(timed(iterations, lambda: get_page(page_request())))
        last = get_page(page_request(fromEnd=True))
        assert last["rows"][-1][0] == ROWS, last["rows"][-1]
        results["last"] = summary(timed(iterations, lambda: get_page(page_request(fromEnd=True))))
        cursor = [str(ROWS - 200)]
        deep = get_page(page_request(after=cursor))
        assert deep["rows"][0][0] == ROWS - 199
        results["deep"] = summary(timed(iterations, lambda: get_page(page_request(after=cursor))))
        offset_sql = f"SELECT * FROM {SCHEMA}.{TABLE} ORDER BY id LIMIT 100 OFFSET {ROWS - 200}"
        results["offset"] = summary(timed(max(3, iterations // 5), lambda: bridge.call(
            "db_execute_query", {"serverId": SERVER_ID, "sql": offset_sql})))

        count_args = lambda: {"serverId": SERVER_ID, "executionId": str(uuid.uuid4()),
                              "request": {"schemaName": SCHEMA, "tableName": TABLE}}
        counted = []
        for _ in range(3):
            started = time.perf_counter()
            reply = bridge.call("db_count_table_rows", count_args())
            counted.append((time.perf_counter() - started) * 1000)
            assert reply["count"] == ROWS, reply
        results["count"] = summary(counted)
        stops = []
        for _ in range(3):
            args = count_args()
            call_id = bridge.send("db_count_table_rows", args)
            time.sleep(0.1)
            started = time.perf_counter()
            bridge.call("db_cancel_query", {"executionId": args["executionId"]})
            reply = bridge.wait(call_id)
            stops.append((time.perf_counter() - started) * 1000)
            assert reply["status"] == "cancelled", reply
            get_page(page_request())  # the connection serves pages again at once
        results["count_cancel"] = summary(stops)
    finally:
        bridge.close()

    print(json.dumps(results, indent=2))
    print()
    print("| measurement | median ms | min ms | max ms | samples |")
    print("|---|---|---|---|---|")
    names = {"open": "first page (open: columns, key, 100 rows, estimate)",
             "last": "last page (keyset, reversed order)",
             "deep": "page after a cursor 9,999,800 rows in (keyset)",
             "offset": "same deep page by OFFSET (db_execute_query)",
             "count": "exact count, 10 M rows (db_count_table_rows)",
             "count_cancel": "cancelled count: cancel call to its answer"}
    for key, label in names.items():
        r = results[key]
        print(f"| {label} | {r['median_ms']:.2f} | {r['min_ms']:.2f} | {r['max_ms']:.2f} | {r['samples']} |")
    print(f"\nFirst call after connecting: {open_ms:.1f} ms; estimate {results['estimate']:,} rows.")


if __name__ == "__main__":
    main()
