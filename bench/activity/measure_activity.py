"""What one refresh of the Activity view costs the server, with many sessions connected.

    /usr/bin/python3 bench/activity/measure_activity.py <vantora-bridge> [sessions] [iterations]

Connects with the PG* environment variables (bench/harness/pg_env.py makes them from
VANTORA_TEST_PG). Opens `sessions` other sessions with psycopg (default 200; fewer when the
server's max_connections leaves no room): most idle, a tenth idle in a transaction, and chains
of three where
one holds a row lock and two wait on it, one behind the other. Then times db_server_activity
through vantora-bridge as the view calls it (median, p95, max of `iterations` calls). The round
trip includes the bridge and its pipe, so it is an upper bound of the server's time per refresh.
Prints a JSON object and a Markdown table. Figures are reported, never asserted.
"""
import json
import os
import statistics
import sys
import tempfile
import threading
import time

import psycopg

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
from bridge_driver import Bridge, connect_args  # noqa: E402

SERVER_ID = "bench-activity"


def open_sessions(count):
    """`count` sessions in the shapes the view meets; returns them and the waiting threads."""
    sessions, waiters = [], []
    with psycopg.connect(autocommit=True) as setup:
        setup.execute("CREATE TABLE IF NOT EXISTS bench_activity_locks (id int PRIMARY KEY, v int)")
        setup.execute("TRUNCATE bench_activity_locks")
        setup.execute("INSERT INTO bench_activity_locks SELECT g, 0 FROM generate_series(1, 100) g")
    chains = max(1, count // 20)
    for chain in range(chains):
        holder = psycopg.connect()
        holder.execute("UPDATE bench_activity_locks SET v = 1 WHERE id = %s", (chain + 1,))
        sessions.append(holder)
        for _ in range(2):
            waiter = psycopg.connect(autocommit=True)
            sessions.append(waiter)
            thread = threading.Thread(target=lambda c=waiter, k=chain + 1: _wait_quietly(c, k), daemon=True)
            thread.start()
            waiters.append(thread)
    while len(sessions) < count:
        session = psycopg.connect()
        if len(sessions) % 10 == 0:
            session.execute("SELECT 1")  # leaves it idle in a transaction
        else:
            session.commit()
        sessions.append(session)
    return sessions, waiters


def _wait_quietly(connection, key):
    try:
        connection.execute("UPDATE bench_activity_locks SET v = 2 WHERE id = %s", (key,))
    except psycopg.Error:
        pass  # ended when the holders go


def main():
    binary = sys.argv[1]
    wanted = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    iterations = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    with psycopg.connect(autocommit=True) as probe:
        max_connections = int(probe.execute("SHOW max_connections").fetchone()[0])
    count = min(wanted, max_connections - 15)
    sessions, _ = open_sessions(count)
    time.sleep(0.5)  # the waiters reach their locks
    samples, reply_bytes = [], 0
    with tempfile.TemporaryDirectory() as folder:
        bridge = Bridge(binary, os.path.join(folder, "time.txt"))
        bridge.call("db_connect", connect_args(SERVER_ID))
        for _ in range(5):
            bridge.call("db_server_activity", {"serverId": SERVER_ID})
        for _ in range(iterations):
            started = time.perf_counter()
            reply_bytes = bridge.call("db_server_activity", {"serverId": SERVER_ID})
            samples.append((time.perf_counter() - started) * 1000)
        bridge.close()
    for session in sessions:
        session.close()
    samples.sort()
    result = {
        "sessions": count,
        "max_connections": max_connections,
        "iterations": iterations,
        "reply_bytes": reply_bytes,
        "median_ms": round(statistics.median(samples), 2),
        "p95_ms": round(samples[int(len(samples) * 0.95) - 1], 2),
        "max_ms": round(samples[-1], 2),
    }
    print(json.dumps(result))
    print()
    print("| sessions | calls | reply | median | p95 | max |")
    print("|---:|---:|---:|---:|---:|---:|")
    print(f"| {count} | {iterations} | {reply_bytes / 1024:.0f} KB | {result['median_ms']} ms | {result['p95_ms']} ms | "
          f"{result['max_ms']} ms |")


if __name__ == "__main__":
    main()
