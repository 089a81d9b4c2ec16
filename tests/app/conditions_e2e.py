#!/usr/bin/env python3
"""One game recorded in the real window under each of the conditions a player meets, checked
headless and played back in the window under the same condition.

    conditions_e2e.py CONDITION --program PATH --sim PATH --resources DIR

disk       SDL's disk driver, as the other runs have it
pulse      a PulseAudio server of the run's own (a null sink) and SDL's own choice of driver,
           as on a desktop: what the sink played, recorded from its monitor with parec, has no
           clipped sample and holds each of the five sounds
no-audio   no audio device at all, and no XDG_RUNTIME_DIR (the sound server's client library
           then draws a folder name from the C library's generator)
muted      Mute kept in the settings file: nothing is heard
ratio-2    the window at twice its pixels (QT_SCALE_FACTOR=2)
wayland    natively on a headless sway (tests/wayland), keys from wtype

The game is started with --seed and played with real keys: an arrow pressed at once after
New Game (the game's first tick), a key pressed in the same tick as a pause, another at once
after the resume, then thrust, turns and shots until a ship is lost and the game is past a
checkpoint (or over). Its replay agrees with rockfield-sim --verify to the end, where the simulator's
state is the window's; rockfield --replay plays it to the same last state. On X11 the replay
is also read: the three keys lie in the ticks they were meant for (a run where the machine
was too slow for that is played again).
"""

import math
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wayland"))
import e2e  # noqa: E402
from e2e import AUDIO_RATE, WAIT, Session, check, left_channel, log, loudest, run_script, wait_for  # noqa: E402
import wayland_e2e  # noqa: E402
from replays_e2e import agrees_headless, find_dialog, game_part, read_json, replays_in  # noqa: E402

SINK = "rockfield"
SOUNDS = ("Glass", "Ping", "Bonk", "Basso", "Pop")
NOBODY = 65534
# Each of the three keys in the tick it was meant for, in the replay's text.
PLACED_KEYS = {
    "an arrow on the game's first tick": r"^new\ndown 123\n",
    "a shot pressed in the tick of a pause": r"^(\+\d+ )?pause\ndown 49\n",
    "an arrow pressed at once after the resume": r"^(\+\d+ )?pause\ndown 124\n",
}


# --- a sound server of the run's own -----------------------------------------------------

class SoundServer:
    """Debian's pulseaudio on a null sink, its socket in the scratch folder and open to every
    user (no cookie), so that the game, run as root in CI, reaches a server run as nobody."""

    def __init__(self, scratch):
        self.folder = os.path.join(scratch, "pulse")
        home = os.path.join(self.folder, "home")
        os.makedirs(home, mode=0o700)
        os.chmod(self.folder, 0o700)
        prefix = []
        if os.geteuid() == 0:
            for folder in (self.folder, home):
                os.chown(folder, NOBODY, NOBODY)
            prefix = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--"]
        self.socket = os.path.join(self.folder, "native")
        self.address = "unix:" + self.socket
        self.log_path = os.path.join(scratch, "pulseaudio.log")
        self.process = e2e.start(
            prefix + ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr",
                      f"--load=module-null-sink sink_name={SINK} rate={AUDIO_RATE} channels=2",
                      f"--load=module-native-protocol-unix socket={self.socket} auth-anonymous=1"],
            env={"PATH": "/usr/bin:/bin", "HOME": home, "XDG_RUNTIME_DIR": self.folder},
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(self.log_path, "w"))

        def up():
            check(self.process.poll() is None, f"pulseaudio ended with status {self.process.returncode}: {self.log()}")
            return os.path.exists(self.socket)
        try:
            wait_for("the sound server's socket", up)
        except BaseException:
            e2e.end(self.process)
            raise
        log(f"pulseaudio {self.process.pid} on {self.address}")

    def log(self):
        with open(self.log_path, errors="replace") as file:
            return file.read()[-1500:]

    def close(self):
        e2e.end(self.process)


class MonitorTap:
    """What the sink plays, as parec records it from the sink's monitor into a file (kept with
    the scratch files): 16-bit stereo."""

    def __init__(self, server, scratch, env):
        self.path = os.path.join(scratch, "sink.raw")
        self.process = e2e.start(
            ["parec", "--server", server.address, "--device", SINK + ".monitor", "--format=s16le", f"--rate={AUDIO_RATE}",
             "--channels=2", "--raw", "--latency-msec=20"],
            env=env, stdin=subprocess.DEVNULL, stdout=open(self.path, "wb"), stderr=subprocess.DEVNULL)

    def samples(self):
        """Every sample of both channels so far."""
        with open(self.path, "rb") as file:
            data = file.read()
        data = data[:len(data) // 4 * 4]
        return struct.unpack("<%dh" % (len(data) // 2), data)

    def close(self):
        e2e.end(self.process)


class SoundFinder:
    """Which of the game's sounds start out of a moment of silence in what was heard, each
    known by its likeness to its file (the mix scales a sound but does not change its shape)."""

    def __init__(self, resources):
        self.references = {}
        for name in SOUNDS:
            with wave.open(os.path.join(resources, f"{name}.wav")) as file:
                channels = file.getnchannels()
                frames = struct.unpack("<%dh" % (file.getnframes() * channels), file.readframes(file.getnframes()))[0::channels]
            lead = next(i for i, s in enumerate(frames) if s != 0)
            self.references[name] = frames[lead:]
        self.heard = {}
        self.scanned = 0
        self.silent_run = AUDIO_RATE

    def likeness(self, samples, start, reference):
        # The sound's first 50 ms: another sound may well start later in a long one.
        reference = reference[:int(0.05 * AUDIO_RATE)]
        heard = samples[start:start + len(reference)]
        wanted = reference[:len(heard)]
        dot = sum(a * b for a, b in zip(heard, wanted))
        norm = math.sqrt(sum(a * a for a in heard) * sum(b * b for b in wanted))
        return dot / norm if norm else 0.0

    def update(self, left):
        """Looks at the samples not yet looked at (the longest sound's length is kept back)."""
        longest = max(len(r) for r in self.references.values())
        quiet = int(0.02 * AUDIO_RATE)
        end = len(left) - longest
        for i in range(self.scanned, max(self.scanned, end)):
            if left[i] == 0:
                self.silent_run += 1
                continue
            if self.silent_run >= quiet:
                for name, reference in self.references.items():
                    value = self.likeness(left, i, reference)
                    if value > 0.95 and value > self.heard.get(name, 0):
                        self.heard[name] = value
            self.silent_run = 0
        self.scanned = max(self.scanned, end)
        return self.heard


# --- the keys, on X11 and on Wayland -----------------------------------------------------

class XKeys:
    def __init__(self, session):
        self.session = session

    def chain(self, *steps):
        self.session.xdotool("key", "--clearmodifiers", *steps)

    def start_with(self, key, seconds):
        # One xdotool run: the arrow follows Ctrl+N within milliseconds, before the first tick.
        self.chain("ctrl+n", "keydown", key)
        time.sleep(seconds)
        self.session.xdotool("keyup", key)

    def hold(self, key, seconds):
        self.session.xdotool("keydown", key)
        time.sleep(seconds)
        self.session.xdotool("keyup", key)

    def tap(self, key):
        self.session.xdotool("key", key)

    def pause_press_resume_press(self, during, after, seconds):
        self.chain("ctrl+p", "keydown", during)
        time.sleep(0.3)
        self.session.xdotool("keyup", during)
        time.sleep(0.3)
        self.chain("ctrl+p", "keydown", after)
        time.sleep(seconds)
        self.session.xdotool("keyup", after)

    def steer(self, thrust):
        """A turn held for two seconds with shots all round, after a touch of thrust."""
        self.session.xdotool("keydown", "Left")
        try:
            if thrust:
                self.hold("Up", 0.15)
            # The thrust's sound first, on its own.
            time.sleep(0.4)
            for _ in range(4):
                self.tap("space")
                time.sleep(0.4)
        finally:
            self.session.xdotool("keyup", "Left", check_status=False)

    def quit(self):
        self.session.quit_and_wait()


class WaylandKeys:
    """The same on sway: each wtype run is a keyboard of its own whose keys are down only
    while it runs, and a key after Ctrl+P in the same run is not seen, so the keys that follow
    a command come in a run of their own, a little later."""

    def __init__(self, session):
        self.session = session

    def run(self, *arguments):
        self.session.tool("wtype", "-s", "200", *arguments)

    def start_with(self, key, seconds):
        self.session.keys(("ctrl", "n"))
        self.hold(key, seconds)

    def hold(self, key, seconds):
        self.run("-P", key, "-s", str(int(seconds * 1000)), "-p", key)

    def tap(self, key):
        self.run("-k", key)

    def pause_press_resume_press(self, during, after, seconds):
        self.session.keys(("ctrl", "p"))
        self.hold(during, 0.3)
        self.session.keys(("ctrl", "p"))
        self.hold(after, seconds)

    def steer(self, thrust):
        if thrust:
            self.run("-P", "Left", "-P", "Up", "-s", "150", "-p", "Up", "-s", "400", "-p", "Left")
        for _ in range(4):
            self.run("-P", "Left", "-s", "400", "-p", "Left", "-k", "space")

    def quit(self):
        self.session.quit_and_wait()


# --- the conditions ------------------------------------------------------------------------

class Condition:
    """Where the game runs: its session, its keys and its environment, and what it checks of
    a run besides the replay."""

    wayland = False
    placed_keys = True

    def __init__(self, args, scratch):
        self.args = args
        self.scratch = scratch

    def env(self):
        return {}

    def session(self, scratch):
        session = Session(self.args, scratch)
        session.start_x()
        return session, XKeys(session)

    def folder(self, session, name):
        path = os.path.join(self.scratch, name)
        os.makedirs(path, exist_ok=True)
        return path

    def before_game(self, session):
        """Anything done in the window before the recorded game; gives the games it started."""
        return 0

    def during(self, session):
        """Called now and then while the game is played; true once it has seen enough."""
        return True

    def after(self, session, recording):
        pass

    def close(self):
        pass


class Disk(Condition):
    pass


def no_sound_device(scratch):
    """What there is without a device: ALSA with no configuration, no sound server, and the
    sound server's client never starting one of its own."""
    folder = os.path.join(scratch, "no-device")
    os.makedirs(os.path.join(folder, "home"), exist_ok=True)
    os.makedirs(os.path.join(folder, "tmp"), exist_ok=True)
    alsa = os.path.join(folder, "alsa.conf")
    client = os.path.join(folder, "client.conf")
    with open(alsa, "w"):
        pass
    with open(client, "w") as file:
        file.write("autospawn = no\n")
    return {"SDL_AUDIODRIVER": None, "SDL_DISKAUDIOFILE": None, "ALSA_CONFIG_PATH": alsa, "PULSE_CLIENTCONFIG": client,
            "PULSE_SERVER": None}


class Pulse(Condition):
    def __init__(self, args, scratch):
        super().__init__(args, scratch)
        self.server = SoundServer(scratch)
        self.base = no_sound_device(scratch)
        self.tap = None
        self.finder = SoundFinder(args.resources)

    def env(self):
        # SDL chooses its driver as on a desktop; only the sound server is there to find.
        return {**self.base, "PULSE_SERVER": self.server.address}

    def session(self, scratch):
        session, keys = super().session(scratch)
        if not self.tap:
            self.tap = MonitorTap(self.server, self.scratch, {"PATH": "/usr/bin:/bin", "HOME": os.path.join(self.scratch, "no-device", "home"),
                                                "PULSE_CLIENTCONFIG": self.base["PULSE_CLIENTCONFIG"]})
        return session, keys

    def before_game(self, session):
        # Opening the device is a round trip to the server: the first sounds asked for meanwhile
        # start together once it is open. A game before the recorded one opens it, and the
        # recorded one starts once its sound has been heard to its end.
        heard = len(self.tap.samples())
        session.keys("ctrl+n")

        def over():
            left = self.tap.samples()[heard:][0::2]
            return loudest(left) > 0 and loudest(left[-int(0.2 * AUDIO_RATE):]) == 0
        wait_for("the first game's sound to be heard to its end", over)
        return 1

    def during(self, session):
        return len(self.finder.update(self.tap.samples()[0::2])) == len(SOUNDS)

    def after(self, session, recording):
        if not recording:
            return
        samples = self.tap.samples()
        check(loudest(samples) > 0, "nothing reached the sound server's sink")
        clipped = sum(1 for s in samples if s in (32767, -32768))
        check(clipped == 0, f"{clipped} clipped samples in what the sink played")
        heard = self.finder.update(samples[0::2] + (0,) * AUDIO_RATE)
        missing = [name for name in SOUNDS if name not in heard]
        check(not missing, f"not heard from the sink: {missing} (heard {heard})")
        log(f"the sink played {len(samples) // 2 / AUDIO_RATE:.1f} s, loudest sample {loudest(samples)}, none clipped; heard "
            + ", ".join(f"{name} ({value:.3f})" for name, value in heard.items()))

    def close(self):
        if self.tap:
            self.tap.close()
        self.server.close()


class NoAudio(Condition):
    def env(self):
        # No XDG_RUNTIME_DIR: the sound server's client makes a folder of a random name (in TMPDIR).
        folder = os.path.join(self.scratch, "no-device")
        return {**no_sound_device(self.scratch), "XDG_RUNTIME_DIR": None, "HOME": os.path.join(folder, "home"),
                "TMPDIR": os.path.join(folder, "tmp")}

    def after(self, session, recording):
        said = [line for line in session.stderr().splitlines() if line.startswith("rockfield: no audio device")]
        check(len(said) == 1, f"not one line for the missing audio device: {session.stderr()}")


class Muted(Condition):
    def env(self):
        config = os.path.join(self.scratch, "config")
        os.makedirs(os.path.join(config, "rockfield"), exist_ok=True)
        with open(os.path.join(config, "rockfield", "rockfield.conf"), "w") as file:
            file.write("[sound]\nmuted=true\n")
        return {"XDG_CONFIG_HOME": config}

    def after(self, session, recording):
        check(loudest(left_channel(session, 0)) == 0, "muted, yet a sound was played")


class RatioTwo(Condition):
    def env(self):
        return {"QT_SCALE_FACTOR": "2"}


class Wayland(Condition):
    wayland = True
    placed_keys = False

    def session(self, scratch):
        session = wayland_e2e.WaylandSession(self.args, scratch)
        session.start_sway()
        return session, WaylandKeys(session)

    def folder(self, session, name):
        path = super().folder(session, name)
        if session.user:
            os.chown(path, session.user.pw_uid, session.user.pw_gid)
        return path

    def fill_table(self, session, data):
        """A table no game here can enter: no name dialog comes after Game Over, where the keys
        sent on Wayland could not dismiss it and would reach it in place of the game."""
        folder = os.path.join(data, "rockfield")
        os.makedirs(folder, exist_ok=True)
        table = os.path.join(folder, "scores.txt")
        with open(table, "w") as file:
            file.write("rockfield-scores 1\n" + "".join(f"2147483647\t1\t2026-12-23T21:30:0{i}Z\t-\tBest\n" for i in range(10)))
        if session.user:
            for path in (folder, table):
                os.chown(path, session.user.pw_uid, session.user.pw_gid)


CONDITIONS = {
    "disk": Disk,
    "pulse": Pulse,
    "no-audio": NoAudio,
    "muted": Muted,
    "ratio-2": RatioTwo,
    "wayland": Wayland,
}


# --- the run ---------------------------------------------------------------------------------

def state_now(trace):
    path = os.path.join(trace, "state.json")
    return read_json(path) if os.path.exists(path) else None


def dismiss_name_dialog(condition, session, trace):
    """A game over with points asks for a name, a moment after Game Over: none is given."""
    if condition.wayland:
        return
    final = os.path.join(trace, "final-state.json")
    over_with_points = os.path.exists(final) and read_json(final)["lives"] == 0 and read_json(final)["score"] > 0
    if over_with_points:
        wait_for("the name dialog", find_dialog(session, "High Score"))
    if find_dialog(session, "High Score")():
        session.xdotool("key", "Escape")
        wait_for("the name dialog to close", lambda: not find_dialog(session, "High Score")())
        session.xdotool("windowfocus", "--sync", session.window, check_status=False)


def play_recorded(condition, attempt):
    """A seeded game with real keys, then quit; its replay's text and the window's last state."""
    scratch = os.path.join(condition.scratch, f"record-{attempt}")
    os.makedirs(scratch)
    os.chmod(scratch, 0o755)
    session, keys = condition.session(scratch)
    try:
        data = condition.folder(session, f"data-{attempt}")
        if condition.wayland:
            condition.fill_table(session, data)
        trace = condition.folder(session, f"recorded-{attempt}")
        session.launch(["--seed", "11", "--trace", trace], XDG_DATA_HOME=data, **condition.env())
        session.find_window()
        final = os.path.join(trace, "final-state.json")

        def opening(after_a_game):
            keys.start_with("Left", 0.3)
            if after_a_game:
                # The game before ended at this New Game: its states are not this one's.
                wait_for("the game before's last state", lambda: os.path.exists(final))
                for name in ("final-state.json", "state.json"):
                    if os.path.exists(os.path.join(trace, name)):
                        os.remove(os.path.join(trace, name))
            time.sleep(1.0)
            keys.hold("Up", 0.4)
            time.sleep(0.5)
            keys.tap("space")
            time.sleep(0.5)
            keys.pause_press_resume_press("space", "Right", 0.3)

        before = condition.before_game(session)
        opening(before > 0)
        # Until a ship is lost and the game is past its first checkpoint, or is over (a game
        # over may come before it). A game over before the condition has seen all it needs is
        # followed by another, which is recorded too.
        steered = []
        games = [before + 1]

        def far_enough():
            over = os.path.exists(final)
            state = state_now(trace)
            played = over or (state is not None and state["ticks"] >= 600 and state["lives"] < 3)
            if condition.during(session) and played:
                return True
            if over:
                dismiss_name_dialog(condition, session, trace)
                opening(True)
                games[0] += 1
                return False
            keys.steer(thrust=len(steered) % 3 == 0)
            steered.append(True)
            return False
        wait_for("a ship lost and tick 600", far_enough, limit=300, interval=0.2)
        dismiss_name_dialog(condition, session, trace)
        keys.quit()
        condition.after(session, True)
    finally:
        session.close()
    files = replays_in(data)
    check(len(files) == games[0], f"{games[0]} replays should have been written, not {files}")
    with open(files[-1]) as file:
        text = file.read()
    return files[-1], text, read_json(os.path.join(trace, "final-state.json"))


def played_back(condition, replay, recorded):
    scratch = os.path.join(condition.scratch, "replay")
    os.makedirs(scratch)
    os.chmod(scratch, 0o755)
    session, keys = condition.session(scratch)
    try:
        data = condition.folder(session, "data-replay")
        trace = condition.folder(session, "replayed")
        readable = os.path.join(trace, "game.replay")
        shutil.copy(replay, readable)
        os.chmod(readable, 0o644)
        session.launch(["--replay", readable, "--trace", trace], XDG_DATA_HOME=data, **condition.env())
        session.find_window()
        wait_for("the replay's end", lambda: os.path.exists(os.path.join(trace, "final-state.json")),
                 limit=recorded["ticks"] * 0.03 * 4 + 2 * WAIT, interval=0.3)
        keys.quit()
        condition.after(session, False)
        err = session.stderr()
    finally:
        session.close()
    check("went otherwise" not in err, f"the replay went otherwise in the window: {err}")
    return read_json(os.path.join(trace, "final-state.json"))


def run_condition(name):
    def mode(args, scratch):
        condition = CONDITIONS[name](args, scratch)
        try:
            for attempt in range(1, 4):
                replay, text, recorded = play_recorded(condition, attempt)
                misplaced = [what for what, pattern in PLACED_KEYS.items() if not re.search(pattern, text, re.M)]
                if not condition.placed_keys or not misplaced:
                    break
                check(attempt < 3, f"three times the keys did not land in their ticks: {misplaced}\n{text[:500]}")
                log(f"attempt {attempt}: not in its tick: {misplaced}; played again")
            check(recorded["lives"] < 3, f"no ship was lost: {recorded['lives']} left")
            log(f"{name}: recorded {recorded['ticks']} ticks, score {recorded['score']}, {recorded['lives']} ships left"
                + ("; the three keys in their ticks" if condition.placed_keys else ""))

            agrees_headless(args, replay, text, recorded)
            log(f"{name}: rockfield-sim --verify agrees to the end; its last state is the window's")

            replayed = played_back(condition, replay, recorded)
            check(game_part(replayed) == game_part(recorded), f"--replay ends elsewhere:\n{game_part(replayed)}\n{game_part(recorded)}")
            log(f"{name}: rockfield --replay ends in the same state")
        finally:
            condition.close()
    return mode


MODES = {name: run_condition(name) for name in CONDITIONS}


def main():
    tools = ["Xvfb", "xdotool", "import"]
    if len(sys.argv) > 1 and sys.argv[1] == "pulse":
        tools += ["pulseaudio", "parec"]
    if len(sys.argv) > 1 and sys.argv[1] == "wayland":
        tools = ["sway", "swaymsg", "wtype"]
    return run_script(__doc__, MODES, tools, prefix="rockfield-conditions-", paths=("program", "sim", "resources"))


if __name__ == "__main__":
    sys.exit(main())
