#!/usr/bin/env python3
"""The game sharing its scores with a real board on loopback, driven by real keys.

    sharing_e2e.py MODE --program PATH --sim PATH --board PATH --resources DIR

shared    a --seed game played with real keys ends with a name typed: the board lists it with
          the score the game reaches (the simulator's, the local table's); Game -> High Scores
          -> Board lists it, and its Watch plays the board's replay (the local replays gone);
          the same replay with one key changed is refused (422 and the tick), and one that
          claims a score (&score=999999) is kept with the score the game reaches
offline   the board down when a game ends: the game waits in the queue on disk; the board
          started later has it once, and the queue is empty

Under openbox on Xvfb. Every program runs with a scratch XDG_CONFIG_HOME and XDG_DATA_HOME;
only the processes started here are ended, by their own ids.
"""

import json
import os
import socket
import subprocess
import urllib.error
import urllib.request

import e2e
from e2e import SIGN_EDGE, WAIT, check, distance, log, run_script, wait_for
from replays_e2e import find_dialog, play_to_the_name_dialog, read_json, replays_in, sim, table_lines, type_name
from window_e2e import WindowSession


class Board:
    """rockfield-board on a loopback port of its own, with an SQLite file in the scratch folder."""

    def __init__(self, args, scratch):
        self.args = args
        self.database = os.path.join(scratch, "board.sqlite")
        self.log_path = os.path.join(scratch, "board.log")
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.address = f"127.0.0.1:{self.port}"
        self.process = None

    def start(self):
        self.process = subprocess.Popen([self.args.board, "--listen", self.address, "--database", "sqlite:" + self.database],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(self.log_path, "a"),
                                        start_new_session=True)
        def healthy():
            check(self.process.poll() is None, f"rockfield-board ended with status {self.process.returncode}: {open(self.log_path).read()}")
            try:
                return self.get("/healthz")[0] == 200
            except OSError:
                return False
        wait_for("the board to answer", healthy)
        log(f"rockfield-board {self.process.pid} on {self.address}")

    def stop(self):
        if self.process:
            e2e.end(self.process, grace=WAIT)
            self.process = None

    def request(self, method, path, body=None):
        request = urllib.request.Request(f"http://{self.address}{path}", data=body, method=method)
        try:
            with urllib.request.urlopen(request, timeout=WAIT) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as refusal:
            return refusal.code, refusal.read()

    def get(self, path):
        return self.request("GET", path)

    def top(self):
        status, body = self.get("/api/v1/top?limit=100")
        check(status == 200, f"the board's list: {status} {body}")
        return json.loads(body)["games"]


def share_with(session, board):
    """The player's choice in the settings file, as Preferences writes it."""
    folder = os.path.join(session.scratch, "config", "rockfield")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "rockfield.conf"), "w") as file:
        file.write(f"[board]\nshare=true\naddress={board.address}\n")


def queued(data):
    folder = os.path.join(data, "rockfield", "board-queue")
    return sorted(name for name in os.listdir(folder)) if os.path.isdir(folder) else []


def session_with_wm(args, scratch):
    session = WindowSession(args, scratch, screen="1024x768")
    session.start_x()
    session.start_wm()
    return session


def board_lines(session):
    return [line for line in session.stderr().splitlines() if line.startswith("rockfield:")]


def play_named_game(args, session, board, data, seed, name, extra=()):
    """With the board chosen in the settings: a --seed game played with real keys until one
    enters the table, named; its score, checked by the simulator, and its replay's path."""
    share_with(session, board)
    session.launch(["--seed", seed, *extra], XDG_DATA_HOME=data)
    session.find_window()
    type_name(session, play_to_the_name_dialog(session, data), name)
    entries = wait_for("the entry in the local table", lambda: table_lines(data))
    score = int(entries[0]["score"])
    replay = os.path.join(data, "rockfield", "replays", entries[0]["replay"])
    status, out, err = sim(args, "--verify", replay)
    check(status == 0 and f"score {score}," in out, f"the game's replay: {out}{err}")
    return score, replay


def shared_mode(args, scratch):
    data = os.path.join(scratch, "data")
    board = Board(args, scratch)
    try:
        shared_in_the_window(args, scratch, board, data)
        shared_on_the_board(board, scratch)
    finally:
        board.stop()


def shared_in_the_window(args, scratch, board, data):
    """The game's part: the game sent at its end, listed and watched from the Board tab."""
    session = session_with_wm(args, scratch)
    try:
        board.start()
        trace = os.path.join(scratch, "trace")
        os.makedirs(trace)
        score, _ = play_named_game(args, session, board, data, "7", "Ada", ["--trace", trace])
        listed = wait_for("the game on the board", lambda: [game for game in board.top() if game["name"] == "Ada"])
        check(len(listed) == 1 and listed[0]["score"] == score, f"the board lists {listed}, the game reached {score}")
        check(not queued(data), f"the queue still holds {queued(data)}")
        log(f"the game's end sent it to the board: listed as Ada with {score} points, as the game reaches")

        # Watch from the Board tab plays the board's copy: the local replays are gone.
        for path in replays_in(data) + [os.path.join(trace, "final-state.json")]:
            if os.path.exists(path):
                os.remove(path)
        session.keys("ctrl+h")
        dialog = wait_for("the High Scores window", find_dialog(session, "High Scores"))
        session.xdotool("windowfocus", "--sync", dialog, check_status=False)
        session.keys("alt+b")
        # Space on the best game's Watch once the board's list is in: the dialog closes.
        def watching():
            if not find_dialog(session, "High Scores")():
                return True
            session.xdotool("key", "space", check_status=False)
            return False
        wait_for("Watch on the Board tab", watching, interval=0.5)
        session.xdotool("windowfocus", "--sync", session.window, check_status=False)
        def replay_sign():
            shot = session.screenshot()
            return sum(1 for y in range(0, 160) for x in range(0, 200) if distance(shot.at(x, y), SIGN_EDGE) < 60) > 150
        wait_for("the Replay sign after the board's Watch", replay_sign)
        # Played in the window to its end, where the game the board keeps ends.
        final = os.path.join(trace, "final-state.json")
        ended = wait_for("the board's replay to its end", lambda: os.path.exists(final) and read_json(final),
                         limit=listed[0]["ticks"] * 0.03 + WAIT)
        check((ended["ticks"], ended["score"]) == (listed[0]["ticks"], score), f"the watched replay ended at {ended}, the board has {listed[0]}")
        said = board_lines(session)
        check(not said, f"the board's Watch said: {said}")
        log(f"Game -> High Scores -> Board listed the game; its Watch checked the board's replay and played it to its end "
            f"(tick {ended['ticks']}, {score} points)")
        session.keys("Escape")
        session.quit_and_wait()
    finally:
        session.close()


def shared_on_the_board(board, scratch):
    """The board's part: what it does with a replay changed and a score claimed."""
    listed = board.top()
    check(len([game for game in listed if game["name"] == "Ada"]) == 1, f"the board: {listed}")
    ada = next(game for game in listed if game["name"] == "Ada")
    score = ada["score"]
    with open(replay_text_path(board, ada["id"], scratch), "rb") as file:
        text = file.read()
    # One key changed: refused, with the tick where the game first disagrees.
    lines = text.split(b"\n")
    changed = next(i for i, line in enumerate(lines) if line.split(b" ")[-2:-1] == [b"down"] and line.endswith((b" 123", b" 124")))
    lines[changed] = lines[changed][:-3] + (b"124" if lines[changed].endswith(b"123") else b"123")
    status, body = board.request("POST", "/api/v1/games?name=Eve", b"\n".join(lines))
    answer = json.loads(body)
    check(status == 422 and isinstance(answer.get("tick"), int) and answer["tick"] > 0, f"one key changed: {status} {body}")
    log(f"the same replay with line {changed + 1} turned the other way: 422, first disagreeing at tick {answer['tick']}")

    # A score claimed beside the replay is not read.
    status, body = board.request("POST", "/api/v1/games?name=Mallory&score=999999&level=99", text)
    answer = json.loads(body)
    check(status in (200, 201) and answer["score"] == score, f"a claimed score: {status} {body}")
    top = board.top()
    check(all(game["score"] <= score for game in top) and len([g for g in top if g["score"] == score]) == 1,
          f"the board after a claimed score: {top}")
    log(f"a submission claiming 999999 points was kept with the game's {score}")


def replay_text_path(board, game_id, scratch):
    status, body = board.get(f"/api/v1/games/{game_id}/replay")
    check(status == 200, f"the board's replay of game {game_id}: {status}")
    path = os.path.join(scratch, f"board-{game_id}.replay")
    with open(path, "wb") as file:
        file.write(body)
    return path


def offline_mode(args, scratch):
    data = os.path.join(scratch, "data")
    board = Board(args, scratch)
    session = session_with_wm(args, scratch)
    try:
        score, replay = play_named_game(args, session, board, data, "11", "Bob")
        # Every game that ended is waiting (one that scored nothing, before, too).
        games = len(replays_in(data))
        waiting = wait_for("the games in the queue", lambda: len(queued(data)) == games and queued(data))
        check(games >= 1, f"the queue: {waiting}, the games: {games}")
        said = wait_for("the line about the board", lambda: [line for line in board_lines(session) if "cannot be reached" in line])
        check(len(said) == 1, f"said about the board: {board_lines(session)}")
        log(f"the board down at the game's end: the game ({score} points) waits in the queue, said once")

        board.start()
        listed = wait_for("the games on the board once it is up", lambda: len(board.top()) >= games and board.top(), limit=120)
        bob = [game for game in listed if game["name"] == "Bob"]
        check(len(listed) == games and len(bob) == 1 and bob[0]["score"] == score, f"the board lists {listed} after {games} games")
        wait_for("the queue to empty", lambda: not queued(data))
        status, body = board.get(f"/api/v1/games/{bob[0]['id']}/replay")
        check(status == 200 and body == open(replay, "rb").read(), "the board's replay is not the game's")
        session.quit_and_wait()
        check(len(board.top()) == games, f"the board after the game quit: {board.top()}")
        log("the board started later has the game once, with its score, and the queue is empty")
    finally:
        session.close()
        board.stop()


MODES = {
    "shared": shared_mode,
    "offline": offline_mode,
}


def main():
    return run_script(__doc__, MODES, ("Xvfb", "xdotool", "xprop", "import", "openbox"), prefix="rockfield-sharing-",
                      paths=("program", "sim", "board", "resources"))


if __name__ == "__main__":
    import sys
    sys.exit(main())
