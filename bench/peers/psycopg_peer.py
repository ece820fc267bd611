"""Peer: psycopg 3 (Debian's python3-psycopg), the driver of the Python-based tools.

Rows are fetched with fetchall() as dictionaries; the page's JSON is json.dumps of the first
json-row-limit rows of each statement (values Python cannot serialise are written with str()).

usage: psycopg_peer.py <workload.sql.tsv> <warmup> <iterations>
Connects with the PG* environment variables; prints {"samples_ms":[…],"json_bytes":N}.
"""
import json
import re
import sys
import time

import psycopg
from psycopg.rows import dict_row


def read_workload(path):
    statements = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            limit, sql, *params = line.split("\t")
            values = [int(p[2:]) if p.startswith("i:") else p[2:] for p in params]
            if values:
                # psycopg's placeholders are %s in the order of use; "%" itself is doubled.
                order = [int(n) - 1 for n in re.findall(r"\$(\d+)", sql)]
                sql = re.sub(r"\$\d+", "%s", sql.replace("%", "%%"))
                values = [values[i] for i in order]
            statements.append((int(limit), sql, values or None))
    return statements


def run_call(conn, statements):
    size = 0
    for limit, sql, params in statements:
        rows = conn.execute(sql, params).fetchall()
        size += len(json.dumps(rows if limit < 0 else rows[:limit], default=str))
    return size


def main():
    path, warmup, iterations = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    statements = read_workload(path)
    samples, size = [], 0
    with psycopg.connect("", row_factory=dict_row, autocommit=True) as conn:
        for i in range(warmup + iterations):
            start = time.perf_counter()
            size = run_call(conn, statements)
            elapsed = (time.perf_counter() - start) * 1000
            if i >= warmup:
                samples.append(elapsed)
    print(json.dumps({"samples_ms": samples, "json_bytes": size}))


if __name__ == "__main__":
    main()
