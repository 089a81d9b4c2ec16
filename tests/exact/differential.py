#!/usr/bin/env python3
"""Plays long random games through two builds of the simulator and requires the same bytes.

The reference build is compiled without optimisation, so every float the game stores is
rounded where the code says; the normal build must give the very same game. Each seed makes
one script: a new game, then thrust held for long stretches at the cap while the ship turns,
the fire key pressed and released, pauses and new games, with the whole state printed after
every tick and the field drawn now and then. On a difference the seed, the output line, the
first field that differs and both values are printed, and the script is kept for replaying.
"""

import argparse
import concurrent.futures
import json
import os
import random
import subprocess
import sys
import tempfile

THRUST, LEFT, RIGHT, FIRE = 126, 123, 124, 49
# Stands for the folder each build draws its pictures into.
PICTURES = "@PICTURES@"
RENDER_EVERY = 2500


def make_script(seed, ticks):
    draw = random.Random(seed)
    lines = [f"seed {seed}", "new"]
    held = set()
    played = 0
    next_game = draw.randint(300, 1500)

    def key(code, down):
        if down != (code in held):
            lines.append(f"{'down' if down else 'up'} {code}")
            (held.add if down else held.discard)(code)

    def tick(count):
        nonlocal played
        for _ in range(count):
            lines.append("tick")
            lines.append("state")
            played += 1
            if played % RENDER_EVERY == 0:
                lines.append(f"render {PICTURES}/{played // RENDER_EVERY}.png")

    while played < ticks:
        if played >= next_game:
            lines.append("new")
            next_game = played + draw.randint(300, 1500)
        choice = draw.random()
        if choice < 0.5:
            # Thrust held long enough to reach the cap, turning now and then while it bites.
            key(THRUST, True)
            for _ in range(draw.randint(3, 12)):
                turn = draw.choice([LEFT, RIGHT, None, None])
                key(LEFT, turn == LEFT)
                key(RIGHT, turn == RIGHT)
                if draw.random() < 0.3:
                    key(FIRE, FIRE not in held)
                tick(draw.randint(1, 25))
            key(LEFT, False)
            key(RIGHT, False)
        elif choice < 0.7:
            key(THRUST, False)
            key(draw.choice([LEFT, RIGHT]), True)
            tick(draw.randint(1, 18))
        elif choice < 0.85:
            key(FIRE, True)
            tick(draw.randint(1, 40))
            key(FIRE, False)
            tick(draw.randint(0, 3))
        elif choice < 0.93:
            lines.append("pause")
            tick(draw.randint(1, 30))
            # Keys change while the game stands still too.
            if draw.random() < 0.5:
                key(THRUST, THRUST not in held)
            lines.append("pause")
        else:
            key(THRUST, False)
            tick(draw.randint(1, 60))
    return "\n".join(lines) + "\n"


def run(program, script, pictures):
    os.makedirs(pictures, exist_ok=True)
    result = subprocess.run([program, "-"], input=script.replace(PICTURES, pictures).encode(), capture_output=True)
    errors = "\n".join(
        line for line in result.stderr.decode(errors="replace").splitlines()
        if not line.startswith("QStandardPaths:"))
    drawn = {}
    for name in sorted(os.listdir(pictures)):
        with open(os.path.join(pictures, name), "rb") as file:
            drawn[name] = file.read()
    return result.returncode, result.stdout, errors, drawn


def first_difference(normal, reference, path=""):
    """The path of the first field that differs and its two values."""
    if isinstance(normal, dict) and isinstance(reference, dict):
        for name in list(normal) + [n for n in reference if n not in normal]:
            if normal.get(name) != reference.get(name):
                return first_difference(normal.get(name), reference.get(name), f"{path}.{name}" if path else name)
    if isinstance(normal, list) and isinstance(reference, list) and len(normal) == len(reference):
        for index, (a, b) in enumerate(zip(normal, reference)):
            if a != b:
                return first_difference(a, b, f"{path}[{index}]")
    return path or "(line)", normal, reference


def describe(seed, normal_out, reference_out):
    normal_lines = normal_out.decode().splitlines()
    reference_lines = reference_out.decode().splitlines()
    for number, (a, b) in enumerate(zip(normal_lines, reference_lines), start=1):
        if a != b:
            try:
                where, x, y = first_difference(json.loads(a), json.loads(b))
            except ValueError:
                where, x, y = "(line)", a, b
            tick = json.loads(a).get("ticks") if a.startswith("{") else None
            return (f"seed {seed}: output line {number} (tick {tick}) differs at {where}: "
                    f"normal build {json.dumps(x)}, reference build {json.dumps(y)}")
    return (f"seed {seed}: the normal build printed {len(normal_lines)} lines, "
            f"the reference build {len(reference_lines)}")


def check(seed, ticks, sim, reference, keep_dir):
    script = make_script(seed, ticks)
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(2) as pool:
        normal, ref = pool.map(lambda build: run(build[0], script, os.path.join(scratch, build[1])),
                               [(sim, "normal"), (reference, "reference")])
    problems = []
    for name, (status, out, errors, drawn) in (("normal", normal), ("reference", ref)):
        if status != 0 or errors:
            problems.append(f"seed {seed}: the {name} build exited with {status}: {errors.strip()}")
        elif out.count(b"\n") != ticks_in(script):
            printed = out.count(b"\n")
            problems.append(f"seed {seed}: the {name} build printed {printed} lines, wanted {ticks_in(script)}")
    if not problems and normal[1] != ref[1]:
        problems.append(describe(seed, normal[1], ref[1]))
    if not problems and normal[3] != ref[3]:
        differing = [name for name in sorted(set(normal[3]) | set(ref[3])) if normal[3].get(name) != ref[3].get(name)]
        problems.append(f"seed {seed}: the field drawn differs in picture {differing[0]} "
                        f"(one every {RENDER_EVERY} ticks)")
    if not problems and len(normal[3]) != ticks // RENDER_EVERY:
        problems.append(f"seed {seed}: {len(normal[3])} pictures drawn, wanted {ticks // RENDER_EVERY}")
    if problems:
        kept = os.path.join(keep_dir, f"differential-seed-{seed}.sim")
        with open(kept, "w") as file:
            file.write(script)
        problems.append(f"seed {seed}: the script is kept in {kept}")
    return problems


def ticks_in(script):
    return script.count("\nstate\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sim", required=True, help="the simulator of the normal build")
    parser.add_argument("--reference", required=True, help="the simulator built without optimisation")
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3, 4, 5, 6, 7, 8])
    parser.add_argument("--ticks", type=int, default=20000, help="ticks per script, at least")
    parser.add_argument("--keep-dir", default=".", help="where a script that shows a difference is kept")
    options = parser.parse_args()

    workers = max(1, min(len(options.seeds), (os.cpu_count() or 2) // 2))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(
            lambda seed: check(seed, options.ticks, options.sim, options.reference, options.keep_dir),
            options.seeds))
    problems = [line for result in results for line in result]
    for line in problems:
        print(line, file=sys.stderr)
    if problems:
        return 1
    print(f"differential: {len(options.seeds)} seeds of {options.ticks} ticks or more: the same bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
