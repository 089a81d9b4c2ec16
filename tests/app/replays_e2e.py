#!/usr/bin/env python3
"""Replays and high scores of the real program on a virtual X server, driven by real keys.

    replays_e2e.py MODE --program PATH --sim PATH --resources DIR

replay   a game played with real keys (turns, thrust, fire, a pause, a ship lost), then quit:
         its replay agrees with rockfield-sim --verify to the end, the simulator's last state
         is the window's, --replay shows the same frames at the same ticks under a "Replay"
         sign, and the replay with one key event more fails at the checkpoint it comes before

scores   a --seed game that scores enters the table with the typed name and survives a
         restart, where Game -> High Scores shows it and Watch plays its replay; the last
         name is offered next time; two copies finishing games at once both keep theirs; a
         writer of the table killed with SIGKILL at random moments, many times, leaves it
         whole; a corrupt table is set aside and reported; an unwritable data folder is said
         once and the game plays on

locked   the table's lock held by another copy while a name is entered: the window goes on
         (High Scores shows the table meanwhile), the entry is kept once the lock is free,
         the next game enters the table too, and no replay the table names is ever pruned

Every program runs with a scratch XDG_DATA_HOME. Uses the session helpers of e2e.py; only
the processes started here are ended, by their own ids.
"""

import fcntl
import glob
import json
import os
import re
import subprocess
import sys
import time

import e2e
from e2e import SIGN_EDGE, WAIT, Session, check, distance, log, run_script, wait_for

# What the window and the simulator both know of a game; the rest (sounds played, live
# objects, what the displays last showed) belongs to the program around it.
GAME_KEYS = ("ticks", "level", "score", "lives", "numRoids", "timer", "picture", "player", "roids", "shots")


def read_json(path):
    with open(path) as file:
        return json.load(file)


def game_part(state):
    return {key: state[key] for key in GAME_KEYS}


def sim(args, *arguments, stdin=None, timeout=120):
    result = e2e.run([args.sim, *arguments], input=stdin, capture_output=True, timeout=timeout,
                     env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")


def agrees_headless(args, replay, text, window_state):
    """rockfield-sim --verify agrees with the replay to its end, and the replay played as a
    script ends in the window's last state."""
    status, out, err = sim(args, "--verify", replay)
    check(status == 0 and ": agrees to the end: tick %d," % window_state["ticks"] in out, f"--verify: status {status}: {out}{err}")
    status, out, err = sim(args, stdin=(text + "state\n").encode())
    check(status == 0, f"the replay as a script: status {status}: {err}")
    sim_state = json.loads(out.strip().splitlines()[-1])
    check(game_part(sim_state) == game_part(window_state),
          f"the simulator's last state is not the window's:\n{game_part(sim_state)}\n{game_part(window_state)}")


def replays_in(data):
    return sorted(glob.glob(os.path.join(data, "rockfield", "replays", "*.replay")))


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
            wait_for("a ship lost", lambda: lives_now(trace) is not None and lives_now(trace) < 3, limit=180, interval=0.2)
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
        wait_for("the game to pass tick 1100 or end", far_enough, limit=240, interval=0.4)
        # A game over with points asks for a name, a moment after the game's end: no name is
        # given here.
        final = os.path.join(trace, "final-state.json")
        over = os.path.exists(final) and read_json(final)["lives"] == 0 and read_json(final)["score"] > 0
        dialog = wait_for("the name dialog", find_dialog(session, "High Score")) if over else None
        if dialog:
            session.xdotool("windowfocus", "--sync", dialog, check_status=False)
            session.xdotool("key", "Escape")
            wait_for("the name dialog to close", lambda: not find_dialog(session, "High Score")())
            session.xdotool("windowfocus", "--sync", session.window, check_status=False)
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

    agrees_headless(args, replay, text, window_state)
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
                 limit=window_state["ticks"] * 0.03 * 4 + 2 * WAIT, interval=0.3)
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


def table_lines(data):
    path = os.path.join(data, "rockfield", "scores.txt")
    if not os.path.exists(path):
        return []
    with open(path) as file:
        lines = file.read().splitlines()
    check(lines and lines[0] == "rockfield-scores 1", f"the table has no version line: {lines}")
    return [dict(zip(("score", "level", "date", "replay", "name"), line.split("\t"))) for line in lines[1:]]


def find_dialog(session, title):
    def search():
        check(session.program.poll() is None, f"rockfield ended early: {session.stderr()}")
        found = session.xdotool("search", "--all", "--pid", str(session.program.pid), "--onlyvisible", "--name", f"^{title}$",
                                check_status=False).split()
        return found[0] if found else None
    return search


def play_to_the_name_dialog(session, data, limit=480):
    """New games with thrust and a turn held and shots all the while, until one is over with
    a score that enters the table and the name dialog asks; the dialog's window. (A game that
    ends with no points asks nothing, and another game starts. The window's title tells the
    game's end: the count of replays does not, as a prune may take one for each one written.)"""
    session.keys("ctrl+n")
    session.xdotool("keydown", "Up")
    session.xdotool("keydown", "Left")
    dialog = find_dialog(session, "High Score")
    over_since = [None]
    try:
        def over():
            found = dialog()
            if found:
                return found
            title = session.xdotool("getwindowname", session.window, check_status=False).strip()
            if title.endswith("Game Over"):
                over_since[0] = over_since[0] or time.monotonic()
                # Longer than the name dialog waits after a game's end, on a loaded machine too.
                if time.monotonic() - over_since[0] > 3:
                    over_since[0] = None
                    session.xdotool("key", "ctrl+n", check_status=False)
            else:
                over_since[0] = None
            session.xdotool("key", "space", check_status=False)
            return None
        return wait_for("the name dialog at a game's end", over, limit=limit, interval=0.25)
    finally:
        session.xdotool("keyup", "Left", check_status=False)
        session.xdotool("keyup", "Up", check_status=False)


def type_name(session, dialog, name):
    session.xdotool("windowfocus", "--sync", dialog, check_status=False)
    if name is not None:
        session.xdotool("type", "--delay", "30", name)
    session.xdotool("key", "Return")
    wait_for("the name dialog to close", lambda: not find_dialog(session, "High Score")())
    session.xdotool("windowfocus", "--sync", session.window, check_status=False)


def press_in_high_scores(session, key):
    """Game -> High Scores, and the key pressed in it once it shows; back in the window."""
    session.keys("ctrl+h")
    table = wait_for("the High Scores window", find_dialog(session, "High Scores"))
    session.xdotool("windowfocus", "--sync", table, check_status=False)
    session.xdotool("key", key)
    wait_for("the High Scores window to close", lambda: not find_dialog(session, "High Scores")())
    session.xdotool("windowfocus", "--sync", session.window, check_status=False)


def scores_mode(args, scratch):
    data = os.path.join(scratch, "data")
    session = Session(args, scratch)
    try:
        session.start_x()
        session.launch(["--seed", "7"], XDG_DATA_HOME=data)
        session.find_window()
        type_name(session, play_to_the_name_dialog(session, data), "Ada")
        entries = wait_for("the entry in the table", lambda: table_lines(data))
        check(len(entries) == 1 and entries[0]["name"] == "Ada" and int(entries[0]["score"]) > 0, f"the table: {entries}")
        replay = os.path.join(data, "rockfield", "replays", entries[0]["replay"])
        check(os.path.exists(replay), f"the entry's replay {replay} is not kept")
        status, out, err = sim(args, "--verify", replay)
        check(status == 0 and f"score {entries[0]['score']}," in out, f"the entry's replay: {out}{err}")
        log(f"a --seed game entered the table as Ada with {entries[0]['score']} points; its replay agrees")
        session.quit_and_wait()

        # After a restart: the table is there, Watch plays the best game, the last name is offered.
        session.launch(["--seed", "8"], XDG_DATA_HOME=data)
        session.find_window()
        press_in_high_scores(session, "Return")
        def replay_sign():
            shot = session.screenshot()
            return sum(1 for y in range(0, 160) for x in range(0, 200) if distance(shot.at(x, y), SIGN_EDGE) < 60) > 150
        wait_for("the Replay sign after Watch", replay_sign)
        log("after a restart Game -> High Scores shows the table and Watch plays the entry's replay")
        session.keys("Escape")
        type_name(session, play_to_the_name_dialog(session, data), None)
        entries = wait_for("a second entry", lambda: len(table_lines(data)) == 2 and table_lines(data))
        check([e["name"] for e in entries] == ["Ada", "Ada"], f"the last name was not offered: {entries}")
        log("the next game's dialog offered the last name, kept with Return")
        session.quit_and_wait()

        # Two copies at once: both finish a game, both names are entered within a moment.
        first = session
        os.makedirs(os.path.join(scratch, "second"))
        second = Session(args, os.path.join(scratch, "second"))
        second.display = first.display
        copies = ((first, "9", "One"), (second, "10", "Two"))
        try:
            for copy, seed, _ in copies:
                copy.launch(["--seed", seed], XDG_DATA_HOME=data)
                copy.window = wait_for("its window", lambda: copy.xdotool("search", "--all", "--pid", str(copy.program.pid), "--onlyvisible",
                                                                           "--name", "^Rockfield$", check_status=False).split())[0]
            dialogs = []
            for copy, _, _ in copies:
                copy.xdotool("windowfocus", "--sync", copy.window, check_status=False)
                dialogs.append(play_to_the_name_dialog(copy, data))
            for (copy, _, name), dialog in zip(copies, dialogs):
                copy.xdotool("windowfocus", "--sync", dialog, check_status=False)
                copy.xdotool("type", "--delay", "30", name)
            for (copy, _, _), dialog in zip(copies, dialogs):
                copy.xdotool("windowfocus", "--sync", dialog, check_status=False)
                copy.xdotool("key", "Return")
            names = lambda: sorted(e["name"] for e in table_lines(data))
            wait_for("both copies' entries", lambda: names() == ["Ada", "Ada", "One", "Two"])
            for copy, _, _ in copies:
                copy.xdotool("windowfocus", "--sync", copy.window, check_status=False)
                copy.quit_and_wait()
        finally:
            second.close()
        log("two copies finishing at once both kept their entries")
    finally:
        session.close()

    # SIGKILL while the table is written, again and again: it is always whole.
    if args.score_writer:
        kill_folder = os.path.join(scratch, "killed")
        os.makedirs(kill_folder)
        table_file = os.path.join(kill_folder, "scores.txt")
        for round_number in range(60):
            writer = e2e.start([args.score_writer, kill_folder], stderr=subprocess.DEVNULL)
            try:
                # The writer does nothing but save: killed a few milliseconds after it starts
                # (the first one once it has written a table), it is mostly inside a save.
                if round_number == 0:
                    wait_for("the first table", lambda: os.path.exists(table_file), interval=0.002)
                time.sleep(0.005 + (round_number % 10) * 0.007)
                writer.send_signal(9)
                writer.wait(timeout=WAIT)
            finally:
                e2e.end(writer)
            result = subprocess.run([args.score_writer, "--check", kill_folder], capture_output=True, timeout=WAIT)
            check(result.returncode == 0, f"after SIGKILL {round_number + 1}: {result.stdout.decode()}{result.stderr.decode()}")
        entries = subprocess.run([args.score_writer, "--check", kill_folder], capture_output=True, timeout=WAIT).stdout.decode().strip()
        check(entries.startswith("10 entries"), f"the killed writer never filled the table: {entries}")
        leftovers = [name for name in os.listdir(kill_folder) if name not in ("scores.txt", "scores.lock")]
        check(not leftovers, f"a killed save left files behind: {leftovers}")
        log(f"60 writers killed with SIGKILL mid-save: the table stayed whole ({entries}), nothing left behind")

    # A corrupt table is set aside, said once, and a new one begins; no data folder to write in.
    corrupt = os.path.join(scratch, "corrupt")
    os.makedirs(os.path.join(corrupt, "rockfield"))
    with open(os.path.join(corrupt, "rockfield", "scores.txt"), "wb") as file:
        file.write(b"rockfield-scores 1\n900\t3\t2026-12-23T21:30:00Z\t-\tAda\n\x00\x01garbage")
    blocked = os.path.join(scratch, "blocked")
    with open(blocked, "w") as file:
        file.write("a file where the data folder should be\n")
    session = Session(args, scratch)
    try:
        session.start_x()
        for home, expected in ((corrupt, "is not one ("), (blocked, "high scores are not kept:")):
            session.launch([], XDG_DATA_HOME=home)
            session.find_window()
            session.keys("ctrl+n")
            time.sleep(1.0)
            session.quit_and_wait()
            said = [line for line in session.stderr().splitlines() if line.startswith("rockfield:")]
            check(len([line for line in said if expected in line]) == 1, f"with {home}: {said}")
        aside = glob.glob(os.path.join(corrupt, "rockfield", "scores.txt.bad-*"))
        check(len(aside) == 1 and open(aside[0], "rb").read().endswith(b"garbage"), f"the corrupt table was not set aside whole: {aside}")
        log("a corrupt table was set aside and reported in one line; an unwritable data folder was said once")
    finally:
        session.close()


def locked_mode(args, scratch):
    data = os.path.join(scratch, "data")
    folder = os.path.join(data, "rockfield")
    replays = os.path.join(folder, "replays")
    os.makedirs(replays)
    # A table of low scores, each naming an old replay, and ten newer replays it does not name:
    # a prune that forgot the table would take all ten it names.
    named = [f"20200101-000000-000-1-{n}.replay" for n in range(1, 11)]
    for n in range(1, 11):
        with open(os.path.join(replays, f"20300101-000000-000-1-{n}.replay"), "w") as file:
            file.write("replay 1\n")
    for name in named:
        with open(os.path.join(replays, name), "w") as file:
            file.write("replay 1\n")
    with open(os.path.join(folder, "scores.txt"), "w") as file:
        file.write("rockfield-scores 1\n" + "".join(f"{11 - n}\t1\t2020-01-01T00:00:0{n - 1}Z\t{named[n - 1]}\tOld {n}\n"
                                                for n in range(1, 11)))

    def named_missing():
        return [e["replay"] for e in table_lines(data) if not os.path.exists(os.path.join(replays, e["replay"]))]

    lock_path = os.path.join(folder, "scores.lock")
    session = Session(args, scratch)
    lock = os.open(lock_path, os.O_RDWR | os.O_CREAT, 0o600)
    try:
        # Another copy of the game is changing the table, for as long as this one needs.
        fcntl.flock(lock, fcntl.LOCK_EX)
        session.start_x()
        session.launch(["--seed", "7"], XDG_DATA_HOME=data)
        session.find_window()
        type_name(session, play_to_the_name_dialog(session, data), "Ada")
        press_in_high_scores(session, "Escape")
        check("Ada" not in [e["name"] for e in table_lines(data)], "the entry went in while the table was locked")
        os.unlink(lock_path)
        os.close(lock)
        lock = None
        wait_for("Ada's entry once the lock is free", lambda: "Ada" in [e["name"] for e in table_lines(data)])
        check(not named_missing(), f"replays the table names were pruned: {named_missing()}")
        log("with the table locked by another copy the window went on; the entry went in once it was free")

        # Scores are not off for the rest of the session, and the prune at this game's end
        # keeps every replay the table names.
        type_name(session, play_to_the_name_dialog(session, data), "Bo")
        wait_for("Bo's entry", lambda: "Bo" in [e["name"] for e in table_lines(data)])
        entries = table_lines(data)
        check(len(entries) == 10 and not named_missing(), f"the table {entries} names replays that are gone: {named_missing()}")
        session.quit_and_wait()
        said = [line for line in session.stderr().splitlines() if line.startswith("rockfield:")]
        check(not said, f"the program said: {said}")
        log("the next game entered the table too; every replay the table names is still there")
    finally:
        if lock is not None:
            os.close(lock)
        session.close()


MODES = {
    "replay": replay_mode,
    "scores": scores_mode,
    "locked": locked_mode,
}


def main():
    return run_script(__doc__, MODES, ("Xvfb", "xdotool", "import"), prefix="rockfield-replays-",
                      paths=("program", "sim", "resources"), options=("score-writer",))

if __name__ == "__main__":
    sys.exit(main())
