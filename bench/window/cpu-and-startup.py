#!/usr/bin/env python3
"""The real program under Xvfb: CPU while playing with the field at 640 by 480 and at 1920 by
1440 (both in one run), and the time from start to the window shown.

    bench/window/cpu-and-startup.py --program build/rockfield [--seconds 10] [--launches 20]
        [--compare OTHER_PROGRAM] [--rounds 1] [--cpus 2-3] [--warm-up 1] [--seed 1] [--perf PREFIX]

Playing is the fire key and the left arrow held: the ship turns and fires, rocks break, the
field is redrawn every tick. Each game starts from the same seed (--seed, 1 by default), so
that both sizes play much the same game: how far a game goes (how many fragments there are
to draw) moves the figure more than anything else. CPU is the program's user and system
time over the seconds of play (from /proc) as a share of one core, and the X server's over
the same seconds, measured after --warm-up seconds of play (1 by default: a turning rock
comes back to a heading it has shown after up to 11 s); the program's resident memory is
read at the end. --compare measures another build the same way, taking turns (each round
plays both sizes with one build, then with the other; the launches alternate), so that both
see the same machine. --cpus pins the X server and the programs to those cores (taskset).
--perf profiles the first round of --program (perf record, DWARF call graphs), which costs
some CPU of its own. Start-up is from the launch to the window mapped on the screen (polled
every 5 ms). Each launch has a home of its own (HOME and the XDG folders in a scratch folder,
removed after): the machine's user's settings and scores are neither read nor written.
"""

import argparse
import contextlib
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SCREEN = "2400x1600"


def start_xvfb(cpus):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(pinned(["Xvfb"], cpus) + ["-displayfd", str(write_end), "-screen", "0", SCREEN + "x24", "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], 30)
        if not ready:
            sys.exit("cpu-and-startup: Xvfb did not start")
        number += os.read(read_end, 64)
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def environment(display):
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(DISPLAY=display, SDL_AUDIODRIVER="dummy")
    env.setdefault("XDG_RUNTIME_DIR", "/tmp")
    return env


@contextlib.contextmanager
def scratch_home(env):
    """The environment with a home of its own, removed afterwards: the machine's user's scores
    and settings (a window left large, a table that asks no name) are neither read nor written."""
    with tempfile.TemporaryDirectory(prefix="rockfield-home-") as home:
        yield dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))


def xdotool(env, *arguments):
    return subprocess.run(["xdotool", *arguments], env=env, capture_output=True, timeout=30).stdout.decode().strip()


def window_of(env, pid, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = xdotool(env, "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^Rockfield")
        if found:
            return found.split()[0]
        time.sleep(0.05)
    sys.exit("cpu-and-startup: no window")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def size(env, window):
    out = xdotool(env, "getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["WIDTH"]), int(values["HEIGHT"])


def pinned(command, cpus):
    return (["taskset", "-c", cpus] if cpus else []) + command


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as file:
        for line in file:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def play(env, program, field, seconds, xvfb, cpus, seed, warm_up, perf=None):
    """CPU shares of the program and of the X server while playing with the field's widget at
    `field` (width, height)."""
    with scratch_home(env) as env:
        return played(env, program, field, seconds, xvfb, cpus, seed, warm_up, perf)


def played(env, program, field, seconds, xvfb, cpus, seed, warm_up, perf):
    game = subprocess.Popen(pinned([program] + ([f"--seed={seed}"] if seed is not None else []), cpus), env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = window_of(env, game.pid)
        width, height = size(env, window)
        # The window at its first size holds the field at 640 by 480; the rest is the panel and the menu bar.
        xdotool(env, "windowsize", window, str(width - 640 + field[0]), str(height - 480 + field[1]))
        time.sleep(1.0)
        xdotool(env, "windowfocus", "--sync", window)
        xdotool(env, "key", "ctrl+n")
        xdotool(env, "keydown", "space", "keydown", "Left")
        time.sleep(warm_up)
        before, server_before, started = cpu_seconds(game.pid), cpu_seconds(xvfb.pid), time.monotonic()
        if perf:
            subprocess.run(["perf", "record", "-q", "--call-graph", "dwarf", "-F", "999", "-o", perf, "-p", str(game.pid), "--", "sleep", str(seconds)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=seconds + 60)
        else:
            time.sleep(seconds)
        used, server_used = cpu_seconds(game.pid) - before, cpu_seconds(xvfb.pid) - server_before
        spent = time.monotonic() - started
        resident = resident_mb(game.pid)
        xdotool(env, "keyup", "space", "keyup", "Left")
        return used / spent, server_used / spent, resident, size(env, window)
    finally:
        game.send_signal(signal.SIGTERM)
        game.wait(timeout=30)


def startup(env, program, cpus):
    with scratch_home(env) as env:
        return started_up(env, program, cpus)


def started_up(env, program, cpus):
    started = time.monotonic()
    game = subprocess.Popen(pinned([program], cpus), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while True:
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, timeout=30).stdout.decode()
            # Qt makes more than one window of that name; the one that counts is shown.
            for line in tree.splitlines():
                if '"Rockfield"' not in line:
                    continue
                state = subprocess.run(["xwininfo", "-id", line.split()[0]], env=env, capture_output=True, timeout=30).stdout.decode()
                if "IsViewable" in state:
                    return time.monotonic() - started
            if game.poll() is not None:
                sys.exit(f"cpu-and-startup: {program} ended with status {game.returncode}")
            time.sleep(0.005)
    finally:
        game.send_signal(signal.SIGTERM)
        game.wait(timeout=30)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--compare")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--launches", type=int, default=20)
    parser.add_argument("--warm-up", type=float, default=1.0,
                        help="seconds of play before the CPU is measured (a turning rock comes back to a heading after up to 11 s)")
    parser.add_argument("--seed", type=int, default=1,
                        help="the game's random draws start from this seed, so that both sizes play much the same game (-1: the clock)")
    parser.add_argument("--perf", metavar="PREFIX", help="profile the first round's play (perf record -g) into PREFIX-640.data and PREFIX-1920.data")
    parser.add_argument("--cpus", help="cores for the X server and the program, as taskset takes them (2-3)")
    args = parser.parse_args()
    if args.seed is not None and args.seed < 0:
        args.seed = None
    xvfb, display = start_xvfb(args.cpus)
    try:
        env = environment(display)
        programs = [args.program] + ([args.compare] if args.compare else [])
        ratios = {program: [] for program in programs}
        for round in range(args.rounds):
            for program in (programs if round % 2 == 0 else programs[::-1]):
                profiled = args.perf and round == 0 and program == args.program
                small, small_server, small_resident, small_window = play(env, program, (640, 480), args.seconds, xvfb, args.cpus, args.seed, args.warm_up,
                                                         profiled and f"{args.perf}-640.data")
                large, large_server, large_resident, large_window = play(env, program, (1920, 1440), args.seconds, xvfb, args.cpus, args.seed, args.warm_up,
                                                         profiled and f"{args.perf}-1920.data")
                ratios[program].append(large / small)
                print(f"{program}: CPU while playing, field 640x480 (window {small_window[0]}x{small_window[1]}): {small:.1%} of a core, "
                      f"X server {small_server:.1%}, resident {small_resident:.1f} MB", flush=True)
                print(f"{program}: CPU while playing, field 1920x1440 (window {large_window[0]}x{large_window[1]}): {large:.1%} of a core, "
                      f"X server {large_server:.1%}, resident {large_resident:.1f} MB", flush=True)
                print(f"{program}: ratio: {large / small:.2f}", flush=True)
        if args.rounds > 1:
            for program in programs:
                print(f"{program}: ratios {' '.join(f'{r:.2f}' for r in ratios[program])}, median {statistics.median(ratios[program]):.2f}")
        times = {program: [] for program in programs}
        for _ in range(args.launches):
            for program in programs:
                times[program].append(startup(env, program, args.cpus))
        for program in programs:
            values = times[program]
            if values:
                print(f"start-up to the window shown, {program}: median {statistics.median(values) * 1000:.0f} ms, "
                      f"fastest {min(values) * 1000:.0f} ms, slowest {max(values) * 1000:.0f} ms ({len(values)} launches)")
    finally:
        xvfb.terminate()
        xvfb.wait(timeout=30)


if __name__ == "__main__":
    main()
