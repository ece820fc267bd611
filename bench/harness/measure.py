"""Runs the measurements, alternating the contenders, and prints one markdown table each.

Every contender is a program that times its own loop in process (start-up excluded) and prints
{"samples_ms": [...], ...}. A measurement runs in rounds; in each round every contender is
started once, in an order that rotates from round to round, so drift of the shared machine
spreads over all of them. Slow contenders stop early once their time budget is spent.

usage: measure.py <build-dir> <workload-dir> <java-classes-dir> <results.md> [only...]
"""
import json
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

BENCH = Path(__file__).resolve().parent.parent
PYTHON = "/usr/bin/python3"  # Debian's, which has python3-psycopg
PGJDBC = "/usr/share/java/postgresql.jar"


@dataclass
class Measurement:
    key: str
    title: str
    workload: str
    contenders: list
    rounds: int
    warmup: int
    iterations: int
    budget_s: float = 60.0  # a contender starts no new round past this much of its own time
    show_rss: bool = False
    unit: str = "per call"


@dataclass
class Outcome:
    samples: list = field(default_factory=list)
    rss_kb: list = field(default_factory=list)
    spent_s: float = 0.0
    starts: int = 0
    error: str = ""


PEERS = ["psql", "node-postgres", "psycopg", "pgjdbc"]
CORE = ["floor", "vantora", "vantora-bridge"]

MEASUREMENTS = [
    Measurement("1", "db_execute_query: 1,000 rows × 10 mixed columns", "query_1k",
                CORE + PEERS, rounds=4, warmup=3, iterations=20),
    Measurement("2", "db_execute_query over 1,000,000 rows, limit 1000 (peers fetch and hold every row)",
                "query_1m", CORE + PEERS, rounds=3, warmup=0, iterations=1, budget_s=30, show_rss=True),
    Measurement("3a", "db_get_table_data: 100-row page at offset 0 of 1,000,000 rows (3 statements)",
                "page_first", CORE + PEERS, rounds=3, warmup=1, iterations=4),
    Measurement("3b", "db_get_table_data: 100-row page at offset 900,000 of 1,000,000 rows (3 statements)",
                "page_far", CORE + PEERS, rounds=3, warmup=1, iterations=3),
    Measurement("4a", "db_list_tables on a schema of 2,000 tables", "list_tables",
                CORE + PEERS, rounds=3, warmup=1, iterations=3),
    Measurement("4b", "schema-cache refresh: one call per schema and per table, one after the other",
                "schema_refresh", CORE + PEERS, rounds=3, warmup=0, iterations=1, budget_s=20,
                unit="total"),
]


def contender_command(name, build, workloads, classes, workload, warmup, iterations):
    sql = str(workloads / f"{workload}.sql.tsv")
    cmds = str(workloads / f"{workload}.cmds.jsonl")
    counts = [str(warmup), str(iterations)]
    return {
        "floor": [str(build / "bench" / "floor_fetch"), sql, *counts],
        "vantora": [str(build / "bench" / "dispatch_loop"), cmds, *counts],
        "vantora-bridge": [PYTHON, str(BENCH / "harness" / "bridge_driver.py"),
                           str(build / "vantora-bridge"), cmds, *counts],
        "psql": [PYTHON, str(BENCH / "peers" / "psql_peer.py"), sql, *counts],
        "node-postgres": ["node", str(BENCH / "peers" / "node_pg.js"), sql, *counts],
        "psycopg": [PYTHON, str(BENCH / "peers" / "psycopg_peer.py"), sql, *counts],
        "pgjdbc": ["java", "-cp", f"{PGJDBC}:{classes}", "JdbcPeer", sql, *counts],
    }[name]


def run_once(command):
    """One start of a contender under /usr/bin/time; returns (report, peak RSS in kB)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as timing:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", timing.name, *command],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError((done.stderr.strip().splitlines() or ["exit status %d" % done.returncode])[-1])
        report = json.loads(done.stdout.strip().splitlines()[-1])
        rss = int(timing.read().strip().splitlines()[-1])
    # A wrapper (bridge driver, psql) reports the peak of the process it measures itself.
    return report, report.get("rss_kb") or rss


def run_measurement(m, build, workloads, classes):
    outcomes = {name: Outcome() for name in m.contenders}
    for round_index in range(m.rounds):
        shift = round_index % len(m.contenders)
        for name in m.contenders[shift:] + m.contenders[:shift]:
            o = outcomes[name]
            if o.error or (o.starts and o.spent_s * (o.starts + 1) / o.starts > m.budget_s):
                continue
            command = contender_command(name, build, workloads, classes, m.workload, m.warmup, m.iterations)
            started = time.monotonic()
            try:
                report, rss = run_once(command)
                o.samples += report["samples_ms"]
                o.rss_kb.append(rss)
            except Exception as e:  # one failing contender must not stop the others
                o.error = str(e)[:200]
            o.spent_s += time.monotonic() - started
            o.starts += 1
    return outcomes


def fmt_ms(value):
    return f"{value:,.0f}" if value >= 100 else f"{value:.2f}" if value >= 1 else f"{value:.3f}"


def table(m, outcomes):
    head = ["contender", f"median ms ({m.unit})", "min ms", "max ms", "× floor", "× floor (min)", "samples"]
    if m.show_rss:
        head.append("peak RSS MB")
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    floor = outcomes.get("floor")
    floor_median = statistics.median(floor.samples) if floor and floor.samples else None
    floor_min = min(floor.samples) if floor and floor.samples else None
    for name, o in outcomes.items():
        if not o.samples:
            cells = [name, f"failed: {o.error}" if o.error else "not run"] + [""] * (len(head) - 2)
        else:
            median = statistics.median(o.samples)
            ratio = f"{median / floor_median:.2f}" if floor_median else "–"
            ratio_min = f"{min(o.samples) / floor_min:.2f}" if floor_min else "–"
            cells = [name, fmt_ms(median), fmt_ms(min(o.samples)), fmt_ms(max(o.samples)), ratio, ratio_min,
                     str(len(o.samples))]
            if m.show_rss:
                cells.append(f"{max(o.rss_kb) / 1024:.0f}")
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def main():
    build, workloads, classes, results = (Path(a) for a in sys.argv[1:5])
    only = set(sys.argv[5:])
    sections, summary = [], {}
    for m in MEASUREMENTS:
        if only and m.key not in only:
            continue
        started = time.monotonic()
        outcomes = run_measurement(m, build, workloads, classes)
        text = f"### {m.key}. {m.title}\n\n{table(m, outcomes)}\n"
        print(text, flush=True)
        print(f"({time.monotonic() - started:.0f} s)\n", flush=True)
        sections.append(text)
        summary[m.key] = {name: {"samples_ms": o.samples, "rss_kb": o.rss_kb, "error": o.error}
                          for name, o in outcomes.items()}
    results.write_text("\n".join(sections), encoding="utf-8")
    results.with_suffix(".json").write_text(json.dumps(summary), encoding="utf-8")


if __name__ == "__main__":
    main()
