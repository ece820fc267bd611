"""Peer: psql, printing every result as text (its default aligned format) to /dev/null.

psql cannot time itself around a result's printing, so the script brackets every call with
two clock readings taken by the server (the same machine's clock). The cost of one bracket,
measured in the same session by brackets with nothing inside, is subtracted. Statements with
parameters are PREPAREd once before the loop and run with EXECUTE and literal arguments.

usage: psql_peer.py <workload.sql.tsv> <warmup> <iterations>
Connects with the PG* environment variables; prints {"samples_ms":[…],"bracket_ms":x}.
"""
import json
import statistics
import subprocess
import sys

MARK = "SELECT (extract(epoch FROM clock_timestamp()) * 1000000)::int8 AS t \\gset\n\\echo {tag} :t\n"
CALIBRATION_BRACKETS = 50


def literal(param):
    if param.startswith("i:"):
        return str(int(param[2:]))
    return "'" + param[2:].replace("'", "''") + "'"


def build_script(path, calls):
    prepared, setup, call = {}, [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            _, sql, *params = line.split("\t")
            if not params:
                call.append(sql + ";\n")
                continue
            if sql not in prepared:
                prepared[sql] = f"s{len(prepared) + 1}"
                setup.append(f"PREPARE {prepared[sql]} AS {sql};\n")
            call.append(f"EXECUTE {prepared[sql]}({', '.join(literal(p) for p in params)});\n")
    parts = ["\\set ON_ERROR_STOP on\n", *setup, "\\o /dev/null\n"]
    for _ in range(CALIBRATION_BRACKETS):
        parts += [MARK.format(tag="cs"), MARK.format(tag="ce")]
    for _ in range(calls):
        parts += [MARK.format(tag="s"), *call, MARK.format(tag="e")]
    return "".join(parts)


def brackets(lines, start, end):
    starts = [int(l.split()[1]) for l in lines if l.startswith(start + " ")]
    ends = [int(l.split()[1]) for l in lines if l.startswith(end + " ")]
    return [(e - s) / 1000 for s, e in zip(starts, ends)]


def main():
    path, warmup, iterations = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    script = build_script(path, warmup + iterations)
    out = subprocess.run(["psql", "-X", "-q", "-f", "-"], input=script, capture_output=True,
                         text=True, check=True).stdout.splitlines()
    bracket = statistics.median(brackets(out, "cs", "ce"))
    samples = [max(0.0, d - bracket) for d in brackets(out, "s", "e")[warmup:]]
    print(json.dumps({"samples_ms": samples, "bracket_ms": bracket}))


if __name__ == "__main__":
    main()
