#!/usr/bin/env python3
"""Ten-minute games for the board's load run, recorded by rockfield-sim: a player that turns
towards the nearest asteroid and fires when it points at it (a key held three ticks in eight)
plays each seed through the simulator's standard input, reading the state as it goes; a game
whose ship lasts 20,000 ticks (ten minutes) is kept as a replay, with the score the simulator
gives it. Seeds whose games end sooner are passed over.

    make_replays.py --sim PATH --out DIR --count N [--jobs J]
"""

import argparse
import concurrent.futures
import json
import math
import os
import subprocess
import sys

TEN_MINUTES = 20_000


def aim(state):
    player = state.get("player")
    if not player:
        return 49
    x, y = player["loc"]
    nearest, wanted = None, 0.0
    for roid in state["roids"]:
        dx, dy = roid["loc"][0] - x, roid["loc"][1] - y
        distance = dx * dx + dy * dy
        if nearest is None or distance < nearest:
            nearest, wanted = distance, math.degrees(math.atan2(dy, dx))
    off = math.remainder(wanted - player["angle"], 360.0)
    return 49 if abs(off) <= 10 else 123 if off > 0 else 124


def play(sim, seed, path):
    """Plays the seed; True when its game lasted ten minutes and was written to path."""
    process = subprocess.Popen([sim, "--record", path, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                               text=True, bufsize=1)
    try:
        send = process.stdin.write
        send(f"seed {seed}\nnew\n")
        ticks = 0
        lasted = True
        while ticks < TEN_MINUTES:
            send("state\n")
            process.stdin.flush()
            state = json.loads(process.stdout.readline())
            if not state["timer"]:
                lasted = False
                break
            key = aim(state)
            send(f"down {key}\ntick 3\nup {key}\ntick 5\n")
            ticks += 8
        process.stdin.close()
        process.stdout.read()
        return process.wait() == 0 and lasted
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--first-seed", type=int, default=1)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    kept = sorted(name for name in os.listdir(args.out) if name.endswith(".replay"))
    seed = args.first_seed + (int(kept[-1].split(".")[0]) if kept else 0)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        while len(kept) < args.count:
            batch = list(range(seed, seed + args.jobs * 2))
            seed += len(batch)
            paths = {s: os.path.join(args.out, f"{s:08d}.replay.part") for s in batch}
            for s, lasted in zip(batch, pool.map(lambda s: play(args.sim, s, paths[s]), batch)):
                if lasted and len(kept) < args.count:
                    final = paths[s][: -len(".part")]
                    os.replace(paths[s], final)
                    kept.append(os.path.basename(final))
                elif os.path.exists(paths[s]):
                    os.remove(paths[s])
            print(f"make_replays: {len(kept)} of {args.count} (seeds to {seed - 1})", file=sys.stderr, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
