#!/usr/bin/env python3
"""The real rockfield-board on a loopback port, fed replays that rockfield-sim records.

    board_e2e.py MODE --board PATH --sim PATH

submit     a game kept with the score the game reaches (a claimed score ignored), its rank, the
           top list, its replay downloaded and verified; the same replay again is one entry
lying      replays that lie (a key, a checkpoint, the end, the draws), that are cut short, one
           line of 1 MB, over 1 MB, never ending: 422 with the tick, 400, 413, nothing kept
names      names with control characters, right-to-left overrides, 10 KB, or nothing at all
requests   bad methods, paths with .., huge headers, compressed bodies, 429 past the share,
           slow clients that hold no verifier and are let go
kill       SIGKILL during a burst of submissions (once eight are answered), then restarted: every 2xx
           answered is there
postgres   a throw-away PostgreSQL cluster: two servers share it (one entry for one replay sent
           to both); the database stopped: 503, started again: the board recovers by itself

Every wait polls up to a generous limit; only the processes started here are ended.
"""

import concurrent.futures
import gzip
import http.client
import os
import signal
import socket
import sys
import threading

from board import (WAIT, Board, Failure, Postgres, check, log, record, remove, request, simulated, spin_script,
                   submit, top, wait_for)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from e2e import run_script  # noqa: E402

SIM_SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sim", "scripts")


def recorded(args, scratch, seed):
    path = os.path.join(scratch, f"seed-{seed}.replay")
    return path, record(args.sim, spin_script(seed), path)


def sqlite_board(args, scratch, name="board", options=()):
    return Board(args.board, "sqlite:" + os.path.join(scratch, "board.sqlite"), scratch, name, options)


def submit_mode(args, scratch):
    path, replay = recorded(args, scratch, 5)
    ticks, score, level = simulated(args.sim, path)
    check(score > 0, f"the recorded game scores nothing: {score}")
    with sqlite_board(args, scratch) as board:
        kept = submit(board.port, replay, "Ann", "&score=999999&level=99&ticks=1&rank=0")
        check(kept.status == 201, f"the first submission: {kept}")
        entry = kept.json()
        check((entry["score"], entry["level"], entry["rank"]) == (score, level, 1), f"kept as {entry}, the game gives {score} at level {level}")
        listed = top(board.port)
        check(len(listed) == 1 and listed[0]["id"] == entry["id"] and listed[0]["name"] == "Ann"
              and (listed[0]["score"], listed[0]["level"], listed[0]["ticks"]) == (score, level, ticks), f"the top list: {listed}")

        # The same game with a comment and other spacing, under another name: one entry.
        again = submit(board.port, b"# sent again\n" + replay.replace(b"\n", b"\n\n"), "Bob")
        check(again.status == 200 and again.json()["id"] == entry["id"], f"the same replay again: {again}")
        check(len(top(board.port)) == 1 and top(board.port)[0]["name"] == "Ann", "the same replay made a second entry")

        # A better game ranks first; the first one goes to second place.
        better_path, better = recorded(args, scratch, 1)
        _, better_score, _ = simulated(args.sim, better_path)
        check(better_score > score, f"seed 1 scores {better_score}, not more than {score}")
        second = submit(board.port, better, "Cy")
        check(second.status == 201 and second.json()["rank"] == 1, f"the better game: {second}")
        check([game["name"] for game in top(board.port)] == ["Cy", "Ann"], f"the order: {top(board.port)}")
        check([game["name"] for game in top(board.port, 1)] == ["Cy"], "limit=1")
        for limit in ("0", "101", "x", "-1"):
            check(request(board.port, "GET", f"/api/v1/top?limit={limit}").status == 400, f"limit={limit} was taken")

        download = request(board.port, "GET", f"/api/v1/games/{entry['id']}/replay")
        check(download.status == 200, f"the replay: {download}")
        watched = os.path.join(scratch, "downloaded.replay")
        with open(watched, "wb") as out:
            out.write(download.body)
        check(simulated(args.sim, watched) == (ticks, score, level), "the downloaded replay plays another game")
        check(request(board.port, "GET", "/api/v1/games/999/replay").status == 404, "a replay for no game")
        health = request(board.port, "GET", "/healthz")
        check(health.status == 200 and health.json() == {"status": "ok"}, f"healthz: {health}")


def lying_mode(args, scratch):
    with open(os.path.join(SIM_SCRIPTS, "game.replay"), "rb") as original:
        honest = original.read()
    lines = honest.decode().splitlines()
    check_line = next(i for i, line in enumerate(lines) if "check 500 " in line)
    end_line = next(i for i, line in enumerate(lines) if " end " in line)
    # The ticks before a line stay; what follows them is changed.
    ticks_before = {index: lines[index].split(" ", 1)[0] + " " for index in (check_line, end_line)}

    def changed(index, text):
        edited = list(lines)
        edited[index] = ticks_before.get(index, "") + text
        return ("\n".join(edited) + "\n").encode()

    end_tick = int(lines[end_line].split()[2])
    with open(os.path.join(SIM_SCRIPTS, "game-one-key-changed.replay"), "rb") as changed_key:
        one_key = changed_key.read()
    draws_line = next(i for i, line in enumerate(lines) if line.startswith("draws "))
    cases = [
        # name, body, status, the tick a 422 names
        ("one key changed", one_key, 422, 500),
        ("a checkpoint's digest", changed(check_line, "check 500 0123456789abcdef"), 422, 500),
        ("the end's digest", changed(end_line, f"end {end_tick} 0123456789abcdef"), 422, end_tick),
        ("draws before the game (its ship lost sooner)", changed(draws_line, "draws 3"), 422, 229),
        ("the game played on past its end", changed(end_line, f"+5000 end {end_tick + 5000} 0123456789abcdef").replace(
            (ticks_before[end_line] + "+5000").encode(), b"+" + str(int(ticks_before[end_line][1:]) + 5000).encode()), 422, 1174),
        ("cut short", ("\n".join(lines[:end_line]) + "\n").encode(), 400, None),
        ("cut in a line", honest[:len(honest) - 10], 400, None),
        ("1 MB of one line", b"replay 1\nseed 1\ndraws 0\nnew\n+" + b"9" * (1024 * 1024 - 30) + b"\n", 400, None),
        ("over 1 MB", honest + b"#" * (1024 * 1024), 413, None),
        ("never ending", b"replay 1\nseed 1\ndraws 0\nnew\ntick 9000000\nend 9000000 0123456789abcdef\n", 400, None),
        ("past the reader's ticks", b"replay 1\nseed 1\ndraws 0\nnew\ntick 10000001\nend 10000001 0123456789abcdef\n", 400, None),
        ("draws by the hundred million", changed(draws_line, "draws 100000000"), 400, None),
        ("no replay at all", b"\x00\x01binary\xff", 400, None),
        ("empty", b"", 400, None),
    ]
    with sqlite_board(args, scratch) as board:
        for name, body, status, tick in cases:
            answer = submit(board.port, body)
            check(answer.status == status, f"{name}: {answer}, not {status}")
            check("error" in answer.json(), f"{name}: no error said: {answer}")
            if tick is not None:
                check(answer.json()["tick"] == tick, f"{name}: disagrees at {answer.json()['tick']}, not {tick}")
        check(top(board.port) == [], f"a lying replay was kept: {top(board.port)}")
        check(submit(board.port, honest).status == 201, "the honest replay after the liars")


def names_mode(args, scratch):
    cases = [
        ("plain", "Ann", "Ann"),
        ("control characters", "\x01A\x1bnn\x7f\t", "A nn"),
        ("right-to-left override", "\u202eevil\u202c", "evil"),
        ("isolates and zero-width marks", "A\u2066n\u200bn\u2069", "A n n"),
        ("C1 controls", "Ann\u0085\u009b", "Ann"),
        ("7 KB", "x" * 7000, "x" * 40),
        ("2 KB of two-byte letters", "é" * 1000, "é" * 40),
        ("not UTF-8", b"A\xffnn".decode("latin-1"), None),
    ]
    from urllib.parse import quote
    with sqlite_board(args, scratch) as board:
        for seed, (name, given, kept) in enumerate(cases, start=1):
            _, replay = recorded(args, scratch, seed)
            if name == "not UTF-8":
                given_query = "A%FFnn"
                kept = "Ann"
            else:
                given_query = quote(given)
            answer = submit(board.port, replay, given_query)
            check(answer.status == 201, f"{name}: {answer}")
            listed = {game["id"]: game["name"] for game in top(board.port)}
            check(listed[answer.json()["id"]] == kept, f"{name}: kept as {listed[answer.json()['id']]!r}, not {kept!r}")
        _, replay = recorded(args, scratch, 99)
        # 10 KB is more than a request's head holds: refused as that, nothing kept.
        too_long = raw(board.port, b"POST /api/v1/games?name=" + quote("é" * 5000).encode() + b" HTTP/1.1\r\n\r\n")
        check(status_of(too_long) == 431, f"a 10 KB name: {too_long[:100]!r}")
        for nothing in ("", "%20%01%E2%80%AE", None):
            answer = request(board.port, "POST", "/api/v1/games" + ("" if nothing is None else f"?name={nothing}"), body=replay)
            check(answer.status == 400, f"no name {nothing!r}: {answer}")


def answered(connection):
    """What the board sent on the connection before it closed it."""
    got = b""
    try:
        while chunk := connection.recv(65536):
            got += chunk
    except TimeoutError:
        # Still open, nothing said: the board is holding it.
        raise
    except OSError:
        pass
    return got


def raw(port, data, timeout=WAIT):
    """Sends the bytes as they are; what the board answered before it closed."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as connection:
        try:
            connection.sendall(data)
        except OSError:
            pass
        return answered(connection)


def status_of(reply):
    return int(reply.split(b" ", 2)[1]) if reply.startswith(b"HTTP/1.1 ") else None


def requests_mode(args, scratch):
    _, replay = recorded(args, scratch, 3)
    with sqlite_board(args, scratch, options=("--workers", "1", "--submissions-per-minute", "6", "--request-seconds", "3")) as board:
        port = board.port
        for method, path, status in [
            ("DELETE", "/healthz", 405),
            ("PUT", "/api/v1/games?name=Ann", 405),
            ("GET", "/api/v1/games", 405),
            ("POST", "/api/v1/top", 405),
            ("PATCH", "/api/v1/games/1/replay", 405),
            ("GET", "/api/v1/../healthz", 400),
            ("GET", "/api/v1/games/1/../../top", 400),
            ("GET", "/api/v1/%2e%2e/healthz", 400),
            ("GET", "/etc/passwd", 404),
            ("GET", "/api/v1/games/x/replay", 404),
        ]:
            answer = request(port, method, path)
            check(answer.status == status, f"{method} {path}: {answer}, not {status}")
        check(status_of(raw(port, b"BREW /healthz HTTP/1.1\r\nConnection: close\r\n\r\n")) == 400, "an unknown method")
        check(status_of(raw(port, b"GET /healthz HTTP/1.1\r\nX-Huge: " + b"a" * 100_000 + b"\r\n\r\n")) == 431,
              "a 100 KB header line was taken")
        check(status_of(raw(port, b"GET /" + b"a" * 100_000 + b" HTTP/1.1\r\n\r\n")) == 431, "a 100 KB path was taken")
        # Headers without end, each short: the head is cut at 16 KB, however it comes.
        many = b"".join(b"X-%d: %s\r\n" % (i, b"b" * 100) for i in range(200))
        check(status_of(raw(port, b"GET /healthz HTTP/1.1\r\n" + many + b"\r\n")) == 431, "200 headers of 100 bytes")
        few = b"".join(b"X-%d: %s\r\n" % (i, b"b" * 100) for i in range(50))
        check(status_of(raw(port, b"GET /healthz HTTP/1.1\r\nConnection: close\r\n" + few + b"\r\n")) == 200, "50 headers")
        compressed = request(port, "POST", "/api/v1/games?name=Ann", body=gzip.compress(replay), headers={"Content-Encoding": "gzip"})
        check(compressed.status == 415, f"a compressed body: {compressed}")
        check(request(port, "GET", "/healthz").status == 200, "the board stopped answering after hostile requests")

        # Slow clients, more of them than there are verifiers, each sending its body a byte a
        # second: an honest submission beside them is answered, and each of them is let go.
        slow = []
        for _ in range(3):
            connection = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
            connection.sendall(b"POST /api/v1/games?name=Slow HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % len(replay))
            slow.append(connection)
        stop = threading.Event()

        def trickle():
            sent = 0
            while not stop.is_set() and sent < len(replay):
                for connection in slow:
                    try:
                        connection.send(replay[sent:sent + 1])
                    except OSError:
                        pass
                sent += 1
                stop.wait(1)

        dripper = threading.Thread(target=trickle)
        dripper.start()
        try:
            honest = submit(port, replay, "Quick")
            check(honest.status == 201, f"beside slow clients: {honest}")
            for connection in slow:
                connection.settimeout(60)
                reply = answered(connection)
                check(status_of(reply) in (408, None), f"a slow client was kept: {reply[:200]!r}")
        finally:
            stop.set()
            dripper.join()
            for connection in slow:
                connection.close()

        # The address's share: six a minute here, every attempt counted once its headers are
        # in (the slow ones and the honest one above; the compressed one was refused first).
        answers = [submit(port, b"not a replay").status for _ in range(4)]
        check(answers == [400, 400, 429, 429], f"the share of six a minute: {answers}")
        limited = submit(port, replay)
        check(limited.status == 429 and int(limited.headers.get("Retry-After", "0")) >= 1, f"past the share: {limited}")
        check(request(port, "GET", "/api/v1/top").status == 200, "reads are limited too")


def burst(port, replays, names, kept=None, enough=0):
    """Submits every replay at once; the answers by replay index. kept is set once enough
    have been answered 2xx."""
    counted = []
    lock = threading.Lock()

    def one(index):
        try:
            answer = submit(port, replays[index], names[index], "")
        # A board killed in the middle of an answer cuts it short (IncompleteRead): unanswered.
        except (OSError, http.client.HTTPException) as failure:
            return index, failure
        if kept is not None and answer.status in (200, 201):
            with lock:
                counted.append(index)
                if len(counted) >= enough:
                    kept.set()
        return index, answer
    with concurrent.futures.ThreadPoolExecutor(max_workers=16) as pool:
        return dict(pool.map(one, range(len(replays))))


def kill_mode(args, scratch):
    replays = [recorded(args, scratch, seed)[1] for seed in range(1, 41)]
    names = [f"P{i}" for i in range(len(replays))]
    options = ("--submissions-per-minute", "1000")
    # Two verifiers, so that many submissions are still in play when the first is answered.
    board = sqlite_board(args, scratch, options=options + ("--workers", "2")).start()
    answered = {}
    try:
        some_kept = threading.Event()
        results = {}
        sender = threading.Thread(target=lambda: results.update(burst(board.port, replays, names, some_kept, 8)))
        sender.start()
        # Killed once eight games are kept, while the others are still being sent and played.
        check(some_kept.wait(WAIT), "eight submissions were not answered")
        board.kill(signal.SIGKILL)
        sender.join()
        answered = {index: answer.json()["id"] for index, answer in results.items()
                    if not isinstance(answer, Exception) and answer.status in (200, 201)}
        log(f"{len(answered)} of {len(replays)} answered 2xx before the kill")
        check(0 < len(answered) < len(replays), f"the kill came too late: {len(answered)}")
    finally:
        board.stop()
    with sqlite_board(args, scratch, name="board-again", options=options) as again:
        kept = {game["id"]: game["name"] for game in top(again.port)}
        for index, game_id in answered.items():
            check(kept.get(game_id) == names[index], f"game {game_id} ({names[index]}) answered 2xx is gone after the kill")
        # What was not answered can be sent again: each once.
        rest = burst(again.port, replays, names)
        check(all(answer.status in (200, 201) for answer in rest.values()), f"after the restart: {rest}")
        check(len(top(again.port)) == len(replays), f"{len(top(again.port))} entries for {len(replays)} replays")


def postgres_mode(args, scratch):
    if Postgres.binaries() is None:
        log("SKIPPED: no PostgreSQL server binaries (initdb, pg_ctl) in /usr/lib/postgresql; scripts/install-deps test installs them")
        return
    replays = [recorded(args, scratch, seed)[1] for seed in range(1, 9)]
    with Postgres(scratch) as postgres:
        options = ("--submissions-per-minute", "1000")
        with Board(args.board, postgres.address(), scratch, "first", options) as first, \
                Board(args.board, postgres.address(), scratch, "second", options) as second:
            kept = submit(first.port, replays[0])
            check(kept.status == 201, f"on PostgreSQL: {kept}")
            same = submit(second.port, replays[0], "Bob")
            check(same.status == 200 and same.json()["id"] == kept.json()["id"], f"the other server: {same}")
            for index, replay in enumerate(replays[1:4], start=1):
                check(submit((first, second)[index % 2].port, replay).status == 201, "a new game")
            check(top(first.port) == top(second.port) and len(top(first.port)) == 4, "the two servers list different games")

            postgres.pause()
            for port in (first.port, second.port):
                check(request(port, "GET", "/healthz").status == 503, "healthz with the database stopped")
                away = submit(port, replays[5])
                check(away.status == 503 and "Retry-After" in away.headers, f"a submission with the database stopped: {away}")
                check(request(port, "GET", "/api/v1/top").status == 503, "the top list with the database stopped")
            postgres.resume()
            for port in (first.port, second.port):
                wait_for("the board back", lambda: request(port, "GET", "/healthz").status == 200)
            check(submit(first.port, replays[5]).status == 201, "the submission sent again after the database came back")
            check(submit(second.port, replays[6]).status == 201, "on the other server after the database came back")
            check(len(top(second.port)) == 6, f"after the database came back: {top(second.port)}")


MODES = {
    "submit": submit_mode,
    "lying": lying_mode,
    "names": names_mode,
    "requests": requests_mode,
    "kill": kill_mode,
    "postgres": postgres_mode,
}


if __name__ == "__main__":
    sys.exit(run_script(__doc__, MODES, (), prefix="rockfield-board-", paths=("board", "sim")))
