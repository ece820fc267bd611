"""Drives vantora-bridge as the page would, one call after the other over its JSON lines.

The bridge runs under /usr/bin/time -v, so its own peak RSS is reported. Answers are checked
for success but not parsed: the time measured is the bridge's, not this driver's.

usage: bridge_driver.py <vantora-bridge> <workload.cmds.jsonl> <warmup> <iterations>
Connects with the PG* environment variables; prints {"samples_ms":[…],"json_bytes":N,"rss_kb":N}.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

SERVER_ID = "bench"


def read_workload(path):
    with open(path, encoding="utf-8") as f:
        calls = [json.loads(line) for line in f if line.strip()]
    for call in calls:
        call["args"]["serverId"] = SERVER_ID
    return calls


class Bridge:
    def __init__(self, binary, time_file):
        self.process = subprocess.Popen(["/usr/bin/time", "-v", "-o", time_file, binary],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        encoding="utf-8", bufsize=1 << 20)
        self.next_id = 0

    def call(self, cmd, args):
        self.next_id += 1
        self.process.stdin.write(json.dumps({"id": self.next_id, "cmd": cmd, "args": args}) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        ok = line.startswith(f'{{"id":{self.next_id},"ok":true') and '"status":"error"' not in line[:400]
        if not ok:
            raise RuntimeError(f"{cmd}: {line[:500]}")
        return len(line)

    def close(self):
        """Ends the input; every call has been answered, so any further line is a fault."""
        self.process.stdin.close()
        extra = self.process.stdout.read()
        self.process.wait()
        if extra:
            raise RuntimeError(f"unexpected output after the last answer: {extra[:300]}")


def peak_rss_kb(time_file):
    with open(time_file, encoding="utf-8") as f:
        for line in f:
            if "Maximum resident set size" in line:
                return int(line.rsplit(":", 1)[1])
    return None


def rss_kb(pid):
    """The present resident size of process `pid`, in KiB (0 once it is gone)."""
    with open(f"/proc/{pid}/status", encoding="utf-8") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def connect_args(server_id=SERVER_ID):
    """db_connect's arguments for the server the PG* variables name, registered as `server_id`."""
    return {"request": {
        "host": os.environ.get("PGHOST", "127.0.0.1"),
        "port": int(os.environ.get("PGPORT", "5432")),
        "username": os.environ.get("PGUSER", "postgres"),
        "password": os.environ.get("PGPASSWORD", ""),
        "database": os.environ.get("PGDATABASE", "postgres"),
        "sslMode": "disable",
        "serverId": server_id,
    }}


def main():
    binary, path, warmup, iterations = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    calls = read_workload(path)
    with tempfile.TemporaryDirectory() as folder:
        time_file = os.path.join(folder, "time.txt")
        bridge = Bridge(binary, time_file)
        bridge.call("db_connect", connect_args())
        samples, size = [], 0
        for i in range(warmup + iterations):
            start = time.perf_counter()
            size = sum(bridge.call(c["cmd"], c["args"]) for c in calls)
            elapsed = (time.perf_counter() - start) * 1000
            if i >= warmup:
                samples.append(elapsed)
        bridge.call("db_disconnect", {"serverId": SERVER_ID})
        bridge.close()
        rss = peak_rss_kb(time_file)
    print(json.dumps({"samples_ms": samples, "json_bytes": size, "rss_kb": rss}))


if __name__ == "__main__":
    main()
