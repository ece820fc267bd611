"""A SELECT of 10 M rows × 10 columns through vantora-bridge, as the page runs it.

Measures the time to the first reply (the first 1,000 rows and the stream's handle), the
bridge's resident memory sampled every 50 ms while the whole result streams into its spill
file (growth over the resident size just before the run), the time until every row has arrived,
and the time to fetch the last window of 500 rows once they all have.

usage: measure_stream.py <vantora-bridge> [rows]
Connects with the PG* environment variables (bench/harness/pg_env.py makes them); prints JSON.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
from bridge_driver import connect_args, rss_kb  # noqa: E402

COLUMNS = ("g AS id, g * 2 AS twice, g % 97 AS bucket, md5(g::text) AS hash, 'name ' || g AS name, "
           "g * 1.5 AS amount, g % 2 = 0 AS flag, now() AS at, '2024-01-01'::date + (g % 365) AS day, "
           "repeat('x', 10) AS pad")


class Bridge:
    def __init__(self, binary, cache):
        env = dict(os.environ, XDG_CACHE_HOME=cache)
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        encoding="utf-8", bufsize=1 << 20, env=env)
        self.next_id = 0

    def call(self, cmd, args):
        self.next_id += 1
        self.process.stdin.write(json.dumps({"id": self.next_id, "cmd": cmd, "args": args}) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        reply = json.loads(line)
        if not reply.get("ok"):
            raise RuntimeError(f"{cmd}: {line[:500]}")
        return reply["value"]

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def main():
    binary = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 10_000_000
    sql = f"SELECT {COLUMNS} FROM generate_series(1, {rows}) g"
    with tempfile.TemporaryDirectory() as cache:
        bridge = Bridge(binary, cache)
        bridge.call("db_connect", connect_args())
        base = {"serverId": "bench", "sessionId": "tab", "stream": True}
        bridge.call("db_execute_query", {**base, "sql": "SELECT 1", "limit": 1000})  # session opened
        before = rss_kb(bridge.process.pid)
        start = time.perf_counter()
        reply = bridge.call("db_execute_query", {**base, "sql": sql, "limit": 1000})
        first_ms = (time.perf_counter() - start) * 1000
        handle = reply["result"]["stream"]["handle"]
        peak = rss_kb(bridge.process.pid)
        while True:
            status = bridge.call("db_result_status", {"handle": handle})
            peak = max(peak, rss_kb(bridge.process.pid))
            if status["complete"]:
                break
            time.sleep(0.05)
        all_ms = (time.perf_counter() - start) * 1000
        spill_bytes = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(cache) for f in fs)
        last_ms = []
        for _ in range(5):
            t = time.perf_counter()
            window = bridge.call("db_result_rows", {"handle": handle, "offset": rows - 500, "count": 500})
            last_ms.append((time.perf_counter() - t) * 1000)
        assert window["rows"][-1][0] == rows, window["rows"][-1]
        bridge.call("db_result_close", {"handle": handle})
        bridge.call("db_disconnect", {"serverId": "bench"})
        bridge.close()
    print(json.dumps({
        "rows": rows, "status": status["status"], "rows_received": status["rowsReceived"],
        "first_reply_ms": round(first_ms, 1), "first_reply_rows": len(reply["result"]["rows"]),
        "all_rows_ms": round(all_ms), "rss_before_mb": round(before / 1024, 1),
        "rss_growth_mb": round((peak - before) / 1024, 1), "spill_file_mb": round(spill_bytes / 2**20),
        "last_window_ms_median": round(sorted(last_ms)[len(last_ms) // 2], 2),
    }))


if __name__ == "__main__":
    main()
