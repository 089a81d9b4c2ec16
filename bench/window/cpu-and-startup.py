#!/usr/bin/env python3
"""The real program under Xvfb: CPU while playing with the field at 640 by 480 and at 1920 by
1440 (both in one run), and the time from start to the window shown.

    bench/window/cpu-and-startup.py --program build/rockfield [--seconds 10] [--launches 20]
                                    [--compare OTHER_PROGRAM]

Playing is the fire key and the left arrow held: the ship turns and fires, rocks break, the
field is redrawn every tick. CPU is the program's user and system time over the seconds of
play (from /proc), as a share of one core. Start-up is from the launch to the window mapped
on the screen (polled every 5 ms); --compare times another build the same way, the launches
taking turns, so that both see the same machine.
"""

import argparse
import os
import select
import signal
import statistics
import subprocess
import sys
import time

SCREEN = "2400x1600"


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN + "x24", "-nolisten", "tcp", "-noreset"],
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


def play(env, program, field, seconds):
    """CPU share while playing with the field's widget at `field` (width, height)."""
    game = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = window_of(env, game.pid)
        width, height = size(env, window)
        # The window at its first size holds the field at 640 by 480; the rest is the panel and the menu bar.
        xdotool(env, "windowsize", window, str(width - 640 + field[0]), str(height - 480 + field[1]))
        time.sleep(1.0)
        xdotool(env, "windowfocus", "--sync", window)
        xdotool(env, "key", "ctrl+n")
        xdotool(env, "keydown", "space", "keydown", "Left")
        time.sleep(1.0)
        before, started = cpu_seconds(game.pid), time.monotonic()
        time.sleep(seconds)
        used, spent = cpu_seconds(game.pid) - before, time.monotonic() - started
        xdotool(env, "keyup", "space", "keyup", "Left")
        return used / spent, size(env, window)
    finally:
        game.send_signal(signal.SIGTERM)
        game.wait(timeout=30)


def startup(env, program):
    started = time.monotonic()
    game = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
    parser.add_argument("--launches", type=int, default=20)
    args = parser.parse_args()
    xvfb, display = start_xvfb()
    try:
        env = environment(display)
        small, small_window = play(env, args.program, (640, 480), args.seconds)
        large, large_window = play(env, args.program, (1920, 1440), args.seconds)
        print(f"CPU while playing, field 640x480 (window {small_window[0]}x{small_window[1]}): {small:.1%} of a core", flush=True)
        print(f"CPU while playing, field 1920x1440 (window {large_window[0]}x{large_window[1]}): {large:.1%} of a core", flush=True)
        print(f"ratio: {large / small:.2f}", flush=True)
        programs = [args.program] + ([args.compare] if args.compare else [])
        times = {program: [] for program in programs}
        for _ in range(args.launches):
            for program in programs:
                times[program].append(startup(env, program))
        for program in programs:
            values = times[program]
            print(f"start-up to the window shown, {program}: median {statistics.median(values) * 1000:.0f} ms, "
                  f"fastest {min(values) * 1000:.0f} ms, slowest {max(values) * 1000:.0f} ms ({len(values)} launches)")
    finally:
        xvfb.terminate()
        xvfb.wait(timeout=30)


if __name__ == "__main__":
    main()
