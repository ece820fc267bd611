"""Export of a large table through vantora-bridge: rows/s and the bridge's peak memory.

For each format the bridge is started afresh under /usr/bin/time -v, connects, exports the
whole table to a file in a temporary folder, and ends; rows/s is the row count over the
export's own elapsed time, the memory is the process's peak resident size and its growth over
the resident size after connecting. The floor is the server's own COPY ... TO STDOUT (FORMAT
csv) read by psql into /dev/null.

usage: measure_export.py <vantora-bridge> <table> <rows>
Connects with the PG* environment variables; prints a Markdown table.
"""
import json
import os
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
from bridge_driver import SERVER_ID, Bridge, connect_args, peak_rss_kb, rss_kb  # noqa: E402


def bridge_pid(time_process):
    """The bridge runs as the only child of /usr/bin/time."""
    children = f"/proc/{time_process.pid}/task/{time_process.pid}/children"
    with open(children, encoding="utf-8") as f:
        return int(f.read().split()[0])


def export_once(binary, table, fmt, folder):
    time_file = os.path.join(folder, "time.txt")
    path = os.path.join(folder, f"export.{fmt}")
    bridge = Bridge(binary, time_file)
    bridge.call("db_connect", connect_args())
    connected_kb = rss_kb(bridge_pid(bridge.process))
    bridge.next_id += 1
    call = {"serverId": SERVER_ID, "exportId": str(uuid.uuid4()), "path": path, "format": fmt,
            "table": {"schemaName": "public", "tableName": table}}
    bridge.process.stdin.write(json.dumps({"id": bridge.next_id, "cmd": "db_export_rows", "args": call}) + "\n")
    bridge.process.stdin.flush()
    reply = json.loads(bridge.process.stdout.readline())
    bridge.call("db_disconnect", {"serverId": SERVER_ID})
    bridge.close()
    value = reply.get("value") or {}
    if not reply.get("ok") or value.get("status") != "completed":
        raise RuntimeError(f"export failed: {reply}")
    size = os.path.getsize(path)
    os.remove(path)
    peak = peak_rss_kb(time_file)
    return {"rows": value["rowCount"], "ms": value["elapsedMs"], "bytes": size, "peak_kb": peak,
            "growth_kb": peak - connected_kb}


def copy_floor(table, folder):
    start = time.perf_counter()
    subprocess.run(["psql", "-X", "-q", "-o", "/dev/null", "-c",
                    f"COPY (SELECT * FROM public.{table}) TO STDOUT (FORMAT csv, HEADER)"], check=True)
    return (time.perf_counter() - start) * 1000


def main():
    binary, table, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
    lines = [f"Export of {rows:,} rows (table `{table}`), one run each, load at start "
             f"{os.getloadavg()[0]:.1f}:", "",
             "| contender | rows/s | file | peak RSS | RSS growth during export |",
             "|---|---:|---:|---:|---:|"]
    with tempfile.TemporaryDirectory() as folder:
        for fmt, name in (("csv", "db_export_rows CSV"), ("jsonl", "db_export_rows JSON lines")):
            r = export_once(binary, table, fmt, folder)
            assert r["rows"] == rows, r
            lines.append(f"| {name} | {r['rows'] * 1000 / max(r['ms'], 1):,.0f} | {r['bytes'] / 1e6:,.0f} MB "
                         f"| {r['peak_kb'] / 1024:,.0f} MB | {r['growth_kb'] / 1024:,.1f} MB |")
        floor_ms = copy_floor(table, folder)
        lines.append(f"| floor: COPY TO STDOUT (csv) into psql | {rows * 1000 / floor_ms:,.0f} | | | |")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
