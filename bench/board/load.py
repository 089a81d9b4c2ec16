#!/usr/bin/env python3
"""The board under load on loopback, bounded in count and time: 200 clients submit a
ten-minute game each at once, then 2,000 more games are submitted while the top list is read
20,000 times. Every answer is checked: no submission lost or doubled (the database holds one
row per replay, each answered id once), every score the one rockfield-sim --verify finds.

    load.py --board PATH --sim PATH --replays DIR --database sqlite|postgresql|two-postgresql
            [--clients 200] [--submissions 2000] [--reads 20000]

DIR holds the ten-minute games (make_replays.py makes them); the 2,000 are shorter games
recorded here from a scripted player, one per seed. Prints one line of figures.
"""

import argparse
import concurrent.futures
import os
import sqlite3
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "board"))
from board import Board, Postgres, check, record, remove, request, scratch_folder, simulated, spin_script  # noqa: E402

LIMIT = 600  # seconds: the whole run, at most


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def parallel(function, items, jobs):
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(function, items))


def timed_submit(port, replay, name):
    started = time.monotonic()
    answer = request(port, "POST", f"/api/v1/games?name={name}", body=replay, timeout=120)
    return answer, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--board", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--replays", required=True)
    parser.add_argument("--database", choices=("sqlite", "postgresql", "two-postgresql"), required=True)
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--submissions", type=int, default=2000)
    parser.add_argument("--reads", type=int, default=20000)
    parser.add_argument("--jobs", type=int, default=6)
    args = parser.parse_args()
    deadline = time.monotonic() + LIMIT

    scratch = scratch_folder("rockfield-board-load-")
    long_paths = sorted(os.path.join(args.replays, name) for name in os.listdir(args.replays) if name.endswith(".replay"))
    check(len(long_paths) >= args.clients, f"{len(long_paths)} ten-minute games in {args.replays}, {args.clients} wanted")
    long_paths = long_paths[: args.clients]
    short_folder = os.path.join(os.path.dirname(os.path.abspath(args.replays)), "short")
    os.makedirs(short_folder, exist_ok=True)

    def short(seed):
        path = os.path.join(short_folder, f"{seed:06d}.replay")
        if not os.path.exists(path):
            record(args.sim, spin_script(seed, turns=400), path + ".part")
            os.replace(path + ".part", path)
        return path

    short_paths = parallel(short, range(1, args.submissions + 1), args.jobs)
    paths = long_paths + short_paths
    replays = [open(path, "rb").read() for path in paths]
    check(len(set(replays)) == len(replays), "two of the replays are the same game")
    expected = parallel(lambda path: simulated(args.sim, path), paths, args.jobs)
    long_ticks = statistics.median(ticks for ticks, _, _ in expected[: args.clients])

    postgres = None
    boards = []
    try:
        options = ("--submissions-per-minute", "1000000", "--connections", "256")
        if args.database == "sqlite":
            database = "sqlite:" + os.path.join(scratch, "board.sqlite")
        else:
            postgres = Postgres(scratch).start()
            database = postgres.address()
        for index in range(2 if args.database == "two-postgresql" else 1):
            boards.append(Board(args.board, database, scratch, f"board-{index}", options).start())
        ports = [board.port for board in boards]

        # 200 clients at once, each with its ten-minute game.
        gate = threading.Barrier(args.clients)

        def at_once(index):
            gate.wait()
            return timed_submit(ports[index % len(ports)], replays[index], f"L{index}")

        started = time.monotonic()
        first = parallel(at_once, range(args.clients), args.clients)
        burst_seconds = time.monotonic() - started

        # Then the 2,000, with the top list read 20,000 times beside them.
        reads = []

        def read(index):
            began = time.monotonic()
            answer = request(ports[index % len(ports)], "GET", "/api/v1/top?limit=10", timeout=120)
            reads.append((answer.status, time.monotonic() - began))

        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=32) as readers:
            reading = readers.map(read, range(args.reads))
            second = parallel(lambda index: timed_submit(ports[index % len(ports)], replays[index], f"S{index}"),
                              range(args.clients, len(replays)), 64)
            list(reading)
        mixed_seconds = time.monotonic() - started
        check(time.monotonic() < deadline, "the run took longer than its bound")

        answers = first + second
        ids = []
        for index, (answer, _) in enumerate(answers):
            check(answer.status == 201, f"submission {index}: {answer}")
            got = answer.json()
            _, score, level = expected[index]
            check((got["score"], got["level"]) == (score, level), f"submission {index}: {got}, the simulator says {score} at level {level}")
            ids.append(got["id"])
        check(len(set(ids)) == len(ids), "an id was given twice")
        check(all(status == 200 for status, _ in reads), "a read failed")
        if args.database == "sqlite":
            with sqlite3.connect(database[len("sqlite:"):]) as connection:
                rows, hashes = connection.execute("SELECT COUNT(*), COUNT(DISTINCT hash) FROM games").fetchone()
        else:
            out = subprocess.run([os.path.join(postgres.bin, "psql"), "-h", "127.0.0.1", "-p", str(postgres.port), "-U", "board",
                                  "-d", "board", "-tAc", "SELECT COUNT(*), COUNT(DISTINCT hash) FROM games"],
                                 check=True, stdout=subprocess.PIPE, text=True).stdout
            rows, hashes = (int(word) for word in out.strip().split("|"))
        check(rows == hashes == len(replays), f"the database holds {rows} games ({hashes} replays) for {len(replays)} submitted")

        first_latency = [seconds for _, seconds in first]
        second_latency = [seconds for _, seconds in second]
        read_latency = [seconds for _, seconds in reads]
        print(f"load: {args.database}, {len(ports)} server(s), {os.cpu_count()} cores: "
              f"{args.clients} ten-minute games (median {long_ticks:.0f} ticks) at once in {burst_seconds:.2f} s "
              f"({args.clients / burst_seconds:.0f}/s), p50 {percentile(first_latency, 0.5) * 1000:.0f} ms, "
              f"p99 {percentile(first_latency, 0.99) * 1000:.0f} ms; "
              f"then {len(second)} submissions and {len(reads)} reads in {mixed_seconds:.2f} s: "
              f"{len(second) / mixed_seconds:.0f} submissions/s (p50 {percentile(second_latency, 0.5) * 1000:.1f} ms, "
              f"p99 {percentile(second_latency, 0.99) * 1000:.1f} ms), {len(reads) / mixed_seconds:.0f} reads/s "
              f"(p50 {percentile(read_latency, 0.5) * 1000:.1f} ms, p99 {percentile(read_latency, 0.99) * 1000:.1f} ms); "
              f"{rows} games kept, each once, every score the simulator's")
    except BaseException:
        for board in boards:
            print(f"load: {board.log_path}, exit status {board.process.poll()}:", file=sys.stderr)
            with open(board.log_path, errors="replace") as log:
                sys.stderr.write(log.read()[-3000:])
        raise
    finally:
        for board in boards:
            board.stop()
        if postgres:
            postgres.stop()
        remove(scratch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
