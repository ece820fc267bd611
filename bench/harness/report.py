"""Writes bench/RESULTS.md: the run's date, machine and versions, the tables, and the targets.

The generated part sits between two marker lines; anything written by hand outside them (the
notes on the figures) is kept when the file is rewritten.

usage: report.py <results.md> <tables.md> <summary.json> [window.json]
"""
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys
from pathlib import Path

BEGIN = "<!-- bench/run: generated part begins -->"
END = "<!-- bench/run: generated part ends -->"
PEERS = ["psql", "node-postgres", "psycopg", "pgjdbc"]


def command_output(*command):
    try:
        return subprocess.run(command, capture_output=True, text=True, timeout=30).stdout.strip()
    except (OSError, subprocess.SubprocessError):
        return "?"


def cpu_model():
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor() or "?"


def memory_gib():
    for line in Path("/proc/meminfo").read_text().splitlines():
        if line.startswith("MemTotal:"):
            return int(line.split()[1]) / 1024 / 1024
    return 0.0


def java_version():
    done = subprocess.run(["java", "-version"], capture_output=True, text=True)
    return (done.stderr.splitlines() or ["?"])[0]


def median(summary, key, name):
    samples = summary.get(key, {}).get(name, {}).get("samples_ms") or []
    return statistics.median(samples) if samples else None


def target_lines(summary, window):
    lines = []

    def verdict(ok):
        return "**met**" if ok else "**missed**"

    floor, core = median(summary, "1", "floor"), median(summary, "1", "vantora")
    if floor and core:
        ratio = core / floor
        fastest = min(summary["1"]["vantora"]["samples_ms"]) / min(summary["1"]["floor"]["samples_ms"])
        lines.append(f"- Measurement 1 at most 1.3× the floor: {ratio:.2f}× by medians, {fastest:.2f}× by the "
                     f"fastest calls — {verdict(ratio <= 1.3)}")
        peers = {p: median(summary, "1", p) for p in PEERS}
        slower = [p for p, v in peers.items() if v is not None and v <= core]
        lines.append("- Measurement 1 faster than every peer: "
                     + (verdict(not slower) if not slower else f"{verdict(False)} (not faster than {', '.join(slower)})"))
    rss = summary.get("2", {}).get("vantora-bridge", {}).get("rss_kb") or []
    if rss:
        mb = max(rss) / 1024
        lines.append(f"- Measurement 2 under 64 MB peak RSS for vantora-bridge: {mb:.0f} MB — {verdict(mb < 64)}")
    if window:
        p50 = window.get("round_trip_p50_ms")
        if p50 is not None:
            lines.append(f"- Bridge round trip p50 under 1 ms: {p50:.3f} ms — {verdict(p50 < 1)}")
        pss = window.get("idle_pss_mb")
        if pss is not None:
            lines.append(f"- Idle memory of the empty state under 250 MB PSS: {pss:.0f} MB (median) — {verdict(pss < 250)}")
        pss = window.get("editor_pss_mb")
        if pss is not None:
            lines.append(f"- Idle memory with a query tab open under 350 MB PSS: {pss:.0f} MB (median) — {verdict(pss < 350)}")
        paint = window.get("first_paint_ms")
        if paint is not None:
            lines.append(f"- Process start to the first paint of the empty state under 1 s: {paint:.0f} ms (median) — "
                         f"{verdict(paint < 1000)}")
    else:
        lines.append("- Bridge round trip p50 and idle memory: not measured in this run (see measurement 5)")
    return lines


def generated(tables, summary, window, window_text):
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    parts = [
        BEGIN,
        f"Run of `bench/run` on {now}.",
        "",
        f"Machine: {os.cpu_count()} cores (`nproc` {command_output('nproc')}), "
        f"{memory_gib():.1f} GiB memory, CPU {cpu_model()}, {platform.platform()}. "
        f"Load average (1, 5, 15 min) when the measurements began: {os.environ.get('BENCH_LOAD_AT_START', '?')}; "
        f"at the end: {' '.join(Path('/proc/loadavg').read_text().split()[:3])}.",
        "",
        f"Peers: {versions_safe()}.",
        "",
        "Times are per call, measured by each contender inside its own process around its own loop "
        "(start-up, connection and warm-up calls excluded); each contender was started several "
        "times, in an order rotating between rounds. × floor is the median over the floor's median; "
        "× floor (min) compares the fastest calls, which says more on a busy machine.",
        "",
        "## Targets",
        "",
        *target_lines(summary, window),
        "",
        "## Tables",
        "",
        tables.strip(),
        "",
    ]
    if window_text:
        parts += [window_text.strip(), ""]
    parts.append(END)
    return "\n".join(parts)


def versions_safe():
    try:
        return ", ".join([
            command_output("psql", "--version"),
            "node " + command_output("node", "--version") + " with pg " + json.loads(
                (Path(__file__).resolve().parent.parent / "node_modules/pg/package.json").read_text())["version"],
            "psycopg " + command_output("/usr/bin/python3", "-c",
                                        "import psycopg; print(psycopg.__version__, '(' + psycopg.pq.__impl__ + ' implementation)')"),
            "pgjdbc " + command_output("dpkg-query", "-W", "-f=${Version}", "libpostgresql-jdbc-java")
            + " on " + java_version(),
        ])
    except (OSError, ValueError, KeyError):
        return "?"


def main():
    results, tables, summary_file = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    window_file = Path(sys.argv[4]) if len(sys.argv) > 4 else None
    summary = json.loads(summary_file.read_text())
    window, window_text = None, ""
    if window_file and window_file.exists():
        window = json.loads(window_file.read_text())
        window_text = window.get("markdown", "")
    block = generated(tables.read_text(), summary, window, window_text)
    old = results.read_text() if results.exists() else ""
    if BEGIN in old and END in old:
        text = old[:old.index(BEGIN)] + block + old[old.index(END) + len(END):]
    else:
        text = "# Benchmark results\n\n" + block + "\n" + old
    results.write_text(text)
    print(block)


if __name__ == "__main__":
    main()
