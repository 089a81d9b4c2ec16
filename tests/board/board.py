"""What the board's tests and its load run share: the real rockfield-board started in a process
group of its own, a throw-away PostgreSQL cluster, replays recorded by rockfield-sim, and a
small HTTP client. Everything started here is ended by its own id, also on failure."""

import http.client
import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import e2e  # noqa: E402
from e2e import Failure, check, log, wait_for  # noqa: E402,F401

WAIT = 30


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Answer:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    def json(self):
        return json.loads(self.body)

    def __repr__(self):
        return f"{self.status} {self.body[:300]!r}"


def request(port, method, path, body=None, headers=None, timeout=WAIT):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        return Answer(response.status, dict(response.getheaders()), response.read())
    finally:
        connection.close()


def submit(port, replay, name="Ann", extra=""):
    return request(port, "POST", f"/api/v1/games?name={name}{extra}", body=replay)


def top(port, limit=100):
    answer = request(port, "GET", f"/api/v1/top?limit={limit}")
    check(answer.status == 200, f"the top list: {answer}")
    return answer.json()["games"]


class Board:
    """One rockfield-board process; start() waits for its listening line."""

    def __init__(self, program, database, scratch, name="board", options=(), port=0):
        self.program = program
        self.database = database
        self.options = list(options)
        self.port = port
        self.log_path = os.path.join(scratch, f"{name}.log")
        self.process = None

    def start(self):
        out = open(self.log_path, "ab")
        self.process = subprocess.Popen(
            [self.program, "--listen", f"127.0.0.1:{self.port}", "--database", self.database, *self.options],
            stdout=subprocess.PIPE, stderr=out, stdin=subprocess.DEVNULL, start_new_session=True)
        out.close()
        try:
            line = self.process.stdout.readline().decode()
            check(line.startswith("rockfield-board: listening on "), f"the board did not start: {line!r}; see {self.log_path}")
            self.port = int(line.rsplit(":", 1)[1])
        except BaseException:
            self.stop()
            raise
        return self

    def kill(self, sig=signal.SIGKILL):
        """The board's whole group, also when the board itself has ended: its verifiers may not."""
        if self.process:
            try:
                os.killpg(self.process.pid, sig)
            except (ProcessLookupError, PermissionError):
                pass
            self.process.wait(timeout=WAIT)

    def stop(self):
        """Ends the board as its service manager would, then anything left in its group."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                pass
        self.kill()
        if self.process:
            self.process.stdout.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class Postgres:
    """A throw-away PostgreSQL cluster in a scratch folder, run as an unprivileged user (the
    server refuses to run as root); stop() always stops it."""

    def __init__(self, scratch):
        self.bin = self.binaries()
        self.folder = os.path.join(scratch, "postgres")
        self.port = free_port()
        self.user = None
        self.started = False

    @staticmethod
    def binaries():
        root = "/usr/lib/postgresql"
        if os.path.isdir(root):
            for version in sorted(os.listdir(root), reverse=True):
                folder = os.path.join(root, version, "bin")
                if os.path.exists(os.path.join(folder, "initdb")):
                    return folder
        return None

    def run(self, *command):
        if self.user:
            command = ("runuser", "-u", self.user, "--", *command)
        subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, timeout=120)

    def start(self):
        os.makedirs(self.folder)
        if os.geteuid() == 0:
            self.user = "nobody"
            os.chmod(os.path.dirname(self.folder), 0o755)
            nobody = pwd.getpwnam(self.user)
            os.chown(self.folder, nobody.pw_uid, nobody.pw_gid)
        data = os.path.join(self.folder, "data")
        self.run(os.path.join(self.bin, "initdb"), "-D", data, "-A", "trust", "-U", "board", "--no-sync")
        self.started = True
        try:
            self.resume()
            self.run(os.path.join(self.bin, "createdb"), "-h", "127.0.0.1", "-p", str(self.port), "-U", "board", "board")
        except BaseException:
            self.stop()
            raise
        return self

    def resume(self):
        data = os.path.join(self.folder, "data")
        options = f"-p {self.port} -k {self.folder} -c listen_addresses=127.0.0.1 -c fsync=off"
        self.run(os.path.join(self.bin, "pg_ctl"), "-D", data, "-o", options, "-l", os.path.join(self.folder, "log"), "-w", "start")

    def pause(self):
        self.run(os.path.join(self.bin, "pg_ctl"), "-D", os.path.join(self.folder, "data"), "-m", "immediate", "-w", "stop")

    def address(self):
        return f"postgresql://board@127.0.0.1:{self.port}/board"

    def stop(self):
        if self.started:
            subprocess.run(("runuser", "-u", self.user, "--") * bool(self.user) + (os.path.join(self.bin, "pg_ctl"), "-D",
                           os.path.join(self.folder, "data"), "-m", "immediate", "-w", "stop"),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
            self.started = False

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def spin_script(seed, turns=2500):
    """A player who holds left and fires three ticks in eight: a real game that ends in a few
    hundred ticks, different for every seed."""
    lines = [f"seed {seed}", "new", "down 123"]
    lines += ["down 49", "tick 3", "up 49", "tick 5"] * turns
    return "\n".join(lines) + "\n"


def record(sim, script, path):
    """The first game the script plays, recorded by rockfield-sim as a replay file."""
    run = e2e.run([sim, "--record", path, "-"], input=script.encode(), stdout=subprocess.DEVNULL,
                  stderr=subprocess.PIPE, timeout=120, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    check(run.returncode == 0, f"rockfield-sim --record: {run.stderr.decode()}")
    with open(path, "rb") as replay:
        return replay.read()


def simulated(sim, path):
    """(ticks, score, level) as rockfield-sim --verify finds them for the replay file."""
    run = e2e.run([sim, "--verify", path], capture_output=True, timeout=120,
                  env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    out = run.stdout.decode()
    check(run.returncode == 0 and "agrees to the end" in out, f"rockfield-sim --verify {path}: {out} {run.stderr.decode()}")
    words = out.replace(",", "").split()
    return int(words[words.index("tick") + 1]), int(words[words.index("score") + 1]), int(words[words.index("level") + 1])


def scratch_folder(prefix):
    folder = tempfile.mkdtemp(prefix=prefix)
    os.chmod(folder, 0o755)
    return folder


def remove(folder):
    shutil.rmtree(folder, ignore_errors=True)
