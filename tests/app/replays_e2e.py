#!/usr/bin/env python3
"""Replays and high scores of the real program on a virtual X server, driven by real keys.

    replays_e2e.py MODE --program PATH --sim PATH --resources DIR

replay   a game played with real keys (turns, thrust, fire, a pause, a ship lost), then quit:
         its replay agrees with rockfield-sim --verify to the end, the simulator's last state
         is the window's, --replay shows the same frames at the same ticks under a "Replay"
         sign, and the replay with one key event more fails at the checkpoint it comes before

Every program runs with a scratch XDG_DATA_HOME. Uses the session helpers of e2e.py; only
the processes started here are ended, by their own ids.
"""

import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from e2e import SIGN_EDGE, WAIT, Failure, Session, check, distance, log, wait_for

# What the window and the simulator both know of a game; the rest (sounds played, live
# objects, what the displays last showed) belongs to the program around it.
GAME_KEYS = ("ticks", "level", "score", "lives", "numRoids", "timer", "picture", "player", "roids", "shots")


def read_json(path):
    with open(path) as file:
        return json.load(file)


def game_part(state):
    return {key: state[key] for key in GAME_KEYS}


def sim(args, *arguments, stdin=None):
    result = subprocess.run([args.sim, *arguments], input=stdin, capture_output=True, timeout=120,
                            env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")


def replays_in(data):
    return sorted(glob.glob(os.path.join(data, "Rockfield", "replays", "*.replay")))


def lives_now(trace):
    path = os.path.join(trace, "state.json")
    return read_json(path)["lives"] if os.path.exists(path) else None


def play_recorded(args, scratch, data, trace):
    """A game with real keys; gives the session's stderr once it has quit."""
    session = Session(args, scratch)
    try:
        session.start_x()
        session.launch(["--seed", "5", "--trace", trace], XDG_DATA_HOME=data)
        session.find_window()
        session.keys("ctrl+n")
        time.sleep(0.3)
        for key, seconds in (("Left", 0.4), ("Up", 0.5), ("Right", 0.3)):
            session.xdotool("keydown", key)
            time.sleep(seconds)
            session.xdotool("keyup", key)
        for _ in range(4):
            session.keys("space")
            time.sleep(0.15)
        session.keys("ctrl+p")
        time.sleep(0.5)
        session.keys("ctrl+p")
        # Thrust and turn until a ship is lost, then a few more shots.
        wait_for("the game's first state", lambda: lives_now(trace) is not None)
        session.xdotool("keydown", "Up")
        session.xdotool("keydown", "Left")
        try:
            wait_for("a ship lost", lambda: lives_now(trace) is not None and lives_now(trace) < 3, limit=90, interval=0.2)
        finally:
            session.xdotool("keyup", "Left")
            session.xdotool("keyup", "Up")
        # Shots now and then until the game has passed a checkpoint or two (or is over).
        def far_enough():
            # The game's end writes its last state.
            if os.path.exists(os.path.join(trace, "final-state.json")):
                return True
            if read_json(os.path.join(trace, "state.json"))["ticks"] >= 1100:
                return True
            session.keys("space")
            return False
        wait_for("the game to pass tick 1100 or end", far_enough, limit=120, interval=0.4)
        session.quit_and_wait()
        return session.stderr()
    finally:
        session.close()


def frames(trace):
    return {os.path.basename(path): open(path, "rb").read() for path in glob.glob(os.path.join(trace, "frame-*.png"))}


def replay_mode(args, scratch):
    data = os.path.join(scratch, "data")
    recorded_trace = os.path.join(scratch, "recorded")
    os.makedirs(recorded_trace)
    play_recorded(args, scratch, data, recorded_trace)
    files = replays_in(data)
    check(len(files) == 1, f"one replay should have been written, not {files}")
    replay = files[0]
    with open(replay) as file:
        text = file.read()
    window_state = read_json(os.path.join(recorded_trace, "final-state.json"))
    needed = ["replay 1", "seed 5", "down 123", "down 124", "down 126", "down 49", "pause"]
    if window_state["ticks"] >= 500:
        needed.append("check 500 ")
    for line in needed:
        check(re.search(rf"(^|\s){re.escape(line)}", text, re.M), f"the replay has no {line!r}:\n{text[:400]}")
    check(window_state["lives"] < 3, f"no ship was lost: {window_state['lives']} left")
    log(f"replay written: {len(text)} bytes, {window_state['ticks']} ticks, {window_state['lives']} ships left")

    status, out, err = sim(args, "--verify", replay)
    check(status == 0 and ": agrees to the end: tick %d," % window_state["ticks"] in out, f"--verify: status {status}: {out}{err}")
    status, out, err = sim(args, stdin=(text + "state\n").encode())
    check(status == 0, f"the replay as a script: status {status}: {err}")
    sim_state = json.loads(out.strip().splitlines()[-1])
    check(game_part(sim_state) == game_part(window_state),
          f"the simulator's last state is not the window's:\n{game_part(sim_state)}\n{game_part(window_state)}")
    log(f"rockfield-sim --verify agrees to the end; its last state is the window's")

    # The same game in the window again, from the file.
    replay_trace = os.path.join(scratch, "replayed")
    os.makedirs(replay_trace)
    session = Session(args, scratch)
    try:
        session.start_x()
        session.launch(["--replay", replay, "--trace", replay_trace], XDG_DATA_HOME=os.path.join(scratch, "data-replay"))
        session.find_window()
        # The Replay sign: a tag with an amber edge in the field's top left corner.
        def replay_sign():
            shot = session.screenshot()
            amber = sum(1 for y in range(0, 160) for x in range(0, 200) if distance(shot.at(x, y), SIGN_EDGE) < 60)
            return shot if amber > 150 else None
        wait_for("the Replay sign", replay_sign).save(os.path.join(scratch, "replay-window.ppm"))
        # The player's keys do not steer the replayed ship.
        session.xdotool("keydown", "Right")
        time.sleep(0.5)
        session.xdotool("keyup", "Right")
        session.keys("space")
        wait_for("the replay's end", lambda: os.path.exists(os.path.join(replay_trace, "final-state.json")),
                 limit=window_state["ticks"] * 0.03 + WAIT, interval=0.3)
        session.quit_and_wait()
        err = session.stderr()
    finally:
        session.close()
    check("went otherwise" not in err, f"the replay went otherwise in the window: {err}")
    replayed_state = read_json(os.path.join(replay_trace, "final-state.json"))
    check(game_part(replayed_state) == game_part(window_state), "the replayed game ends elsewhere than the recorded one")
    recorded_frames, replayed_frames = frames(recorded_trace), frames(replay_trace)
    check(len(recorded_frames) >= 3, f"too few frames recorded: {sorted(recorded_frames)}")
    check(sorted(recorded_frames) == sorted(replayed_frames), f"frames at other ticks: {sorted(recorded_frames)} / {sorted(replayed_frames)}")
    differing = [name for name in recorded_frames if recorded_frames[name] != replayed_frames[name]]
    check(not differing, f"frames that differ: {differing}")
    log(f"--replay shows the same {len(recorded_frames)} frames and ends in the same state")
    check(not replays_in(os.path.join(scratch, "data-replay")), "watching a replay recorded a game")

    # One key event more: a press of the right arrow (not held then) just before the last
    # checkpoint (or the end line when there is none), at its tick, so that no firing (and no ship lost) comes between. The game
    # agrees up to the checkpoint before and fails at that one.
    lines = text.splitlines()
    checks = [i for i, line in enumerate(lines) if re.search(r"(^|\s)(check|end) \d+ ", line)]
    last = checks[-2] if len(checks) > 1 else checks[-1]
    tick = int(re.search(r"(check|end) (\d+) ", lines[last]).group(2))
    ticks_before = re.match(r"\+(\d+) ", lines[last])
    if ticks_before:
        lines[last] = lines[last][ticks_before.end():]
    lines.insert(last, (ticks_before.group(0) if ticks_before else "") + "down 124")
    changed = os.path.join(scratch, "changed.replay")
    with open(changed, "w") as file:
        file.write("\n".join(lines) + "\n")
    status, out, err = sim(args, "--verify", changed)
    check(status == 1 and f"first disagrees at tick {tick} " in out, f"a key added at tick {tick}: status {status}: {out}{err}")
    log(f"a key added at tick {tick} fails --verify there; the checkpoints before it agree")


MODES = {
    "replay": replay_mode,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=sorted(MODES))
    parser.add_argument("--program", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--resources", required=True)
    args = parser.parse_args()
    args.program, args.sim, args.resources = map(os.path.abspath, (args.program, args.sim, args.resources))
    for tool in ("Xvfb", "xdotool", "import"):
        if not shutil.which(tool):
            print(f"e2e: {tool} is missing (scripts/install-deps installs it)", file=sys.stderr)
            return 1
    scratch = tempfile.mkdtemp(prefix="rockfield-replays-")
    started = time.monotonic()
    try:
        MODES[args.mode](args, scratch)
    except Failure as failure:
        print(f"e2e: FAILED ({args.mode}): {failure}", file=sys.stderr)
        print(f"e2e: scratch files kept in {scratch}", file=sys.stderr)
        return 1
    log(f"{args.mode} passed in {time.monotonic() - started:.1f} s")
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
