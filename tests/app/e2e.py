#!/usr/bin/env python3
"""The real rockfield program on a virtual X server, driven by real key events.

    e2e.py MODE --program PATH --resources DIR

play           intro, new game, turning, a shot and its sound, pause and resume, quit
no-display     no window system at all: one line on stderr, status 1; Qt's -platform and
               -display options are honoured
bad-display    DISPLAY names an X server that is not there: the same
bad-interface  the interface file missing, unreadable or spoilt: one line naming it, status 1
bad-assets     pictures and sounds missing or spoilt, then no audio device: the game plays on
no-session-bus no D-Bus session bus: the program never forks to start one

Needs Xvfb, xdotool and ImageMagick (scripts/install-deps). Every wait polls up to a
generous limit, so a loaded machine makes the run slower, not wrong. Only the processes
started here are ended, by their own ids.
"""

import argparse
import ctypes
import ctypes.util
import math
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import wave

FIELD_W, FIELD_H = 640, 480
# The field's pictures may have more pixels than the field has points (for dense screens).
FIELD_SIZE = f"{FIELD_W}x{FIELD_H}!"
CENTRE = (320, 240)  # the field's centre, the same in y-up and y-down rows
RING_RADIUS = 23  # the new ship's shield ring: 46 across
AUDIO_RATE, AUDIO_FRAME = 44100, 4  # the mixer's output: 16-bit stereo
WAIT = 30  # seconds: the longest any one thing may take


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def log(message):
    print(f"e2e: {message}", flush=True)


def wait_for(what, probe, limit=WAIT, interval=0.1):
    """Polls probe until it gives something true; that is returned."""
    deadline = time.monotonic() + limit
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"gave up waiting for {what} after {limit} s")
        time.sleep(interval)


# --- processes ------------------------------------------------------------------------

def start(command, **kwargs):
    """Popen in a process group of its own, so that end() reaches whatever it starts too."""
    return subprocess.Popen(command, start_new_session=True, **kwargs)


def end(process, grace=10):
    """Ends the process's whole group: SIGTERM, then SIGKILL after the grace. Also when the
    process itself has ended: what it started (a child it forked) may still run."""
    if process is None:
        return
    def signal_group(number):
        try:
            os.killpg(process.pid, number)
        except (ProcessLookupError, PermissionError):
            pass
    if process.poll() is None:
        signal_group(signal.SIGTERM)
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
    signal_group(signal.SIGKILL)
    process.wait()


def run(command, timeout=WAIT, input=None, capture_output=False, **kwargs):
    """subprocess.run in a group of its own, the whole group ended whatever happens."""
    if capture_output:
        kwargs.update(stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if input is not None:
        kwargs["stdin"] = subprocess.PIPE
    process = start(command, **kwargs)
    try:
        out, err = process.communicate(input, timeout=timeout)
    finally:
        end(process, grace=0)
    return subprocess.CompletedProcess(command, process.returncode, out, err)


# --- pictures -------------------------------------------------------------------------

class Picture:
    """Pixels as rows of RGB bytes, read from a binary PPM."""

    def __init__(self, data):
        fields, position = [], 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            if data[position:position + 1] == b"#":
                position = data.index(b"\n", position)
                continue
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        check(fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit binary PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[position + 1:position + 1 + self.width * self.height * 3]
        check(len(self.pixels) == self.width * self.height * 3, "PPM cut short")

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]

    def save(self, path):
        with open(path, "wb") as file:
            file.write(b"P6 %d %d 255\n" % (self.width, self.height) + self.pixels)

    def crop(self, x, y, width, height):
        rows = b"".join(self.pixels[((y + r) * self.width + x) * 3:((y + r) * self.width + x + width) * 3] for r in range(height))
        return Picture(b"P6 %d %d 255\n" % (width, height) + rows)


def convert(*arguments):
    """An image made by ImageMagick, as a Picture."""
    result = subprocess.run(["convert", *arguments, "-depth", "8", "ppm:-"], capture_output=True, timeout=WAIT)
    check(result.returncode == 0, f"convert {' '.join(arguments)}: {result.stderr.decode(errors='replace').strip()}")
    return Picture(result.stdout)


def distance(a, b):
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2])


# --- the virtual X server and the program ------------------------------------------------

class Session:
    """An Xvfb of its own (the display number it picks itself) and the program on it.

    screen is the X server's screen, WxH; reset lets the server start afresh when its last
    client leaves. cpus is a taskset CPU list the server and the program are pinned to. env is
    the session's own environment for all it starts, over the harness's (a value None takes a
    variable away). With audio False no sound is tapped and env chooses the audio driver;
    quiet leaves out the harness's log lines."""

    def __init__(self, args, scratch, screen="1024x768", reset=False, cpus=None, env=None, audio=True, quiet=False):
        self.args = args
        self.scratch = scratch
        self.screen = screen
        self.reset = reset
        self.cpus = cpus
        self.env = dict(env or {})
        self.quiet = quiet
        self.xvfb = None
        self.program = None
        self.display = None
        self.audio = AudioTap(scratch) if audio else None

    def note(self, message):
        if not self.quiet:
            log(message)

    def pinned(self, command):
        # taskset execs the command itself: the same process id.
        return ["taskset", "-c", self.cpus, *command] if self.cpus else command

    def start_x(self):
        read_end, write_end = os.pipe()
        options = ["-nolisten", "tcp"] + ([] if self.reset else ["-noreset"])
        self.xvfb = start(
            self.pinned(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen + "x24", *options]),
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.scratch, "xvfb.log"), "w"))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + WAIT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            check(ready, "Xvfb did not say which display it took")
            chunk = os.read(read_end, 64)
            check(chunk, "Xvfb ended before it took a display")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.note(f"Xvfb {self.xvfb.pid} on {self.display} ({self.screen})")

    def environment(self, **extra):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ROCKFIELD_RESOURCES", "XDG_SESSION_TYPE")}
        runtime = os.path.join(self.scratch, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
        # The player's settings, scores and replays of this run only: never the real ones,
        # never kept.
        env["XDG_CONFIG_HOME"] = os.path.join(self.scratch, "config")
        env["XDG_DATA_HOME"] = os.path.join(self.scratch, "data")
        if self.display:
            env["DISPLAY"] = self.display
        # Under LeakSanitizer only the system libraries' own leaks are let pass, silently: the
        # program's stderr is checked line by line.
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), f"suppressions={suppressions}", "print_suppressions=0"]))
        if self.audio:
            env["SDL_AUDIODRIVER"] = "disk"
            env["SDL_DISKAUDIOFILE"] = self.audio.path
        for key, value in {**self.env, **extra}.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def launch(self, arguments=(), **extra):
        self.stderr_path = os.path.join(self.scratch, "rockfield.err")
        self.program = start(self.pinned([self.args.program, *arguments]), env=self.environment(**extra), stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=open(self.stderr_path, "w"))
        self.note(f"rockfield {self.program.pid}")

    def stderr(self):
        with open(self.stderr_path, errors="replace") as file:
            return file.read()

    def xdotool(self, *arguments, check_status=True):
        result = subprocess.run(["xdotool", *arguments], env=self.environment(), capture_output=True, timeout=WAIT)
        if check_status:
            check(result.returncode == 0, f"xdotool {' '.join(arguments)}: {result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode()

    def find_window(self):
        def search():
            check(self.program.poll() is None, f"rockfield ended early with status {self.program.returncode}: {self.stderr()}")
            found = self.xdotool("search", "--onlyvisible", "--name", "^Rockfield$", check_status=False).split()
            return found[0] if found else None
        self.window = wait_for("the Rockfield window", search)
        self.xdotool("windowfocus", "--sync", self.window, check_status=False)
        self.note(f"window {self.window}")

    def screenshot(self):
        result = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"], env=self.environment(), capture_output=True, timeout=WAIT)
        check(result.returncode == 0, f"import: {result.stderr.decode(errors='replace').strip()}")
        return Picture(result.stdout)

    def keys(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def hold_while_running(self, key, seconds):
        """From a paused game: resumes, holds the key for a while, pauses again, lets it go."""
        self.keys("ctrl+p")
        self.xdotool("keydown", key)
        time.sleep(seconds)
        self.keys("ctrl+p")
        self.xdotool("keyup", key)

    def quit_and_wait(self):
        self.keys("ctrl+q")
        try:
            status = self.program.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("Ctrl+Q did not end the program")
        check(status == 0, f"rockfield ended with status {status} after Ctrl+Q: {self.stderr()}")
        log("Ctrl+Q ended the program with status 0")

    def close(self):
        for process in (self.program, self.xvfb):
            end(process)


class XDisplay:
    """Just enough of Xlib, through ctypes (no Python binding is needed): a listener for the
    windows mapped on the root window and a reader of a window's pixels."""

    SUBSTRUCTURE_NOTIFY = 1 << 19
    MAP_NOTIFY = 19
    Z_PIXMAP = 2

    def __init__(self, name):
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.lib.XPending.argtypes = [ctypes.c_void_p]
        self.lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.lib.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.lib.XGetImage.restype = ctypes.c_void_p
        self.lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.lib.XFree.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(name.encode())
        if not self.display:
            raise Failure(f"cannot open X display {name}")
        self.root = self.lib.XDefaultRootWindow(self.display)

    def watch_maps(self):
        self.lib.XSelectInput(self.display, self.root, self.SUBSTRUCTURE_NOTIFY)
        self.lib.XSync(self.display, 0)

    def next_map(self, limit):
        """(time, window) of the next MapNotify of a window that is not override-redirect."""
        event = (ctypes.c_long * 24)()
        deadline = time.monotonic() + limit
        fd = self.lib.XConnectionNumber(self.display)
        while True:
            while self.lib.XPending(self.display):
                self.lib.XNextEvent(self.display, event)
                if event[0] & 0xffffffff == self.MAP_NOTIFY:
                    # type, serial, send_event, display, event, window, override_redirect
                    window, override = event[5], event[6] & 0xffffffff
                    if not override:
                        return time.monotonic(), window
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return None, None
            select.select([fd], [], [], remaining)

    def pixels(self, window, width, height):
        image = self.lib.XGetImage(self.display, window, 0, 0, width, height, 0xffffffff, self.Z_PIXMAP)
        if not image:
            return None
        # XImage: width, height, xoffset, format (ints), then data
        data = ctypes.cast(image + 16, ctypes.POINTER(ctypes.c_void_p))[0]
        bytes_per_line = ctypes.cast(image + 44, ctypes.POINTER(ctypes.c_int))[0]
        copied = ctypes.string_at(data, bytes_per_line * height)
        self.lib.XFree(data)
        self.lib.XFree(image)
        return copied

    def close(self):
        self.lib.XCloseDisplay(self.display)


# --- what the field shows --------------------------------------------------------------

class Field:
    """The game area of a screenshot, found once by the intro picture it first shows."""

    def __init__(self, origin):
        self.x, self.y = origin

    def of(self, shot):
        return shot.crop(self.x, self.y, FIELD_W, FIELD_H)


def grid(step):
    return [(x, y) for y in range(step // 2, FIELD_H, step) for x in range(step // 2, FIELD_W, step)]


def mean_difference(picture, reference, points, dx=0, dy=0):
    return sum(distance(picture.at(x + dx, y + dy), reference.at(x, y)) for x, y in points) / len(points)


def locate_field(shot, intro):
    """Where in the window the intro picture lies, upright and unscaled, or None."""
    if shot.width < FIELD_W or shot.height < FIELD_H:
        return None
    coarse = grid(80)
    best = None
    for dy in range(shot.height - FIELD_H + 1):
        for dx in range(shot.width - FIELD_W + 1):
            error = mean_difference(shot, intro, coarse[:12], dx, dy)
            if best is None or error < best[0]:
                if error < 60:
                    error = mean_difference(shot, intro, coarse, dx, dy)
                if best is None or error < best[0]:
                    best = (error, dx, dy)
    if best is None or mean_difference(shot, intro, grid(16), best[1], best[2]) > 12:
        return None
    return best[1], best[2]


def locate_black_field(shot):
    """Where the field lies when it shows nothing yet: the run of black 640 wide and 480 high."""
    def black_run(points):
        run = start = 0
        for i, pixel in enumerate(points):
            run = run + 1 if pixel == (0, 0, 0) else 0
            if run == 1:
                start = i
            if run >= 480 and len(points) < 640 or run >= 640:
                return start
        return None
    row = shot.height // 2
    x = black_run([shot.at(x, row) for x in range(shot.width)])
    if x is None:
        return None
    y = black_run([shot.at(x + 320, y) for y in range(shot.height)])
    return None if y is None else (x, y)


def same_field(a, b):
    return a.pixels == b.pixels


def stable_field(session, field, settle=0.3):
    """The field once two screenshots a moment apart agree: the game is paused and painted."""
    def probe():
        first = field.of(session.screenshot())
        time.sleep(settle)
        second = field.of(session.screenshot())
        return second if same_field(first, second) else None
    return wait_for("the field to stand still", probe)


def is_yellow(pixel):
    # The ring is a thin antialiased stroke: half-covered pixels are a dim yellow.
    red, green, blue = pixel
    return red > 100 and green > 100 and abs(red - green) < 60 and blue < 0.6 * min(red, green)


def ring_coverage(picture):
    """The share of the shield ring's circle, in 5-degree steps, that shows yellow."""
    hits = 0
    for step in range(72):
        angle = math.radians(step * 5)
        for radius in (RING_RADIUS - 1, RING_RADIUS - 0.5, RING_RADIUS, RING_RADIUS + 0.5, RING_RADIUS + 1):
            x = int(round(CENTRE[0] + radius * math.cos(angle)))
            y = int(round(CENTRE[1] - radius * math.sin(angle)))
            if is_yellow(picture.at(x, y)):
                hits += 1
                break
    return hits / 72


def disc(radius):
    return [(x, y) for y in range(CENTRE[1] - radius, CENTRE[1] + radius + 1) for x in range(CENTRE[0] - radius, CENTRE[0] + radius + 1)
            if (x - CENTRE[0]) ** 2 + (y - CENTRE[1]) ** 2 <= radius * radius]


def heading_errors(picture, resources):
    """How far the ship at the centre is from the ship drawn pointing each way."""
    ship_disc = [(x - 295, y - 215) for x, y in disc(19)]
    errors = {}
    for name, rotation in (("up", "-90"), ("down", "90"), ("left", "180"), ("right", "0")):
        expected = convert(os.path.join(resources, "backdrop.tiff"), "-resize", FIELD_SIZE, "-crop", "50x50+295+215", "+repage",
                           "(", os.path.join(resources, "ship.tiff"), "-resize", "50x50!", "-rotate", rotation, ")",
                           "-gravity", "center", "-composite")
        errors[name] = sum(distance(picture.at(x + 295, y + 215), expected.at(x, y)) for x, y in ship_disc) / len(ship_disc)
    return errors


SIGN_EDGE = (255, 176, 64)  # the amber edge of a sign over the field


def sign_box(picture):
    """The box (left, top, right, bottom) of the largest sign over the field, or None."""
    edge = [(x, y) for y in range(FIELD_H) for x in range(FIELD_W) if distance(picture.at(x, y), SIGN_EDGE) < 60]
    best = max(groups(edge), key=len, default=None)
    if not best or len(best) < 400:
        return None
    xs, ys = [x for x, _ in best], [y for _, y in best]
    return min(xs), min(ys), max(xs), max(ys)


LEVEL_SIGN = (170, 318, 470, 382)  # the box of the "Level N" words a new level shows for two seconds


def is_amber_words(pixel):
    red, green, blue = pixel
    return red >= green and red - blue > 60


def rock_pixels(picture, backdrop):
    """Pixels that are not the backdrop, away from the ship at the centre, from a sign and
    from the level's words."""
    changed = set()
    box = sign_box(picture)
    for y in range(FIELD_H):
        for x in range(FIELD_W):
            if (x - CENTRE[0]) ** 2 + (y - CENTRE[1]) ** 2 <= 30 * 30:
                continue
            if box and box[0] - 2 <= x <= box[2] + 2 and box[1] - 2 <= y <= box[3] + 2:
                continue
            # The words are amber, faded or not; the rocks are grey.
            if LEVEL_SIGN[0] <= x <= LEVEL_SIGN[2] and LEVEL_SIGN[1] <= y <= LEVEL_SIGN[3] and is_amber_words(picture.at(x, y)):
                continue
            if distance(picture.at(x, y), backdrop.at(x, y)) > 60:
                changed.add((x, y))
    return changed


def groups(points):
    """Groups of touching points (8 neighbours), each as the list of its points."""
    left, found = set(points), []
    while left:
        stack, members = [left.pop()], []
        while stack:
            x, y = stack.pop()
            members.append((x, y))
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    neighbour = (x + dx, y + dy)
                    if neighbour in left:
                        left.remove(neighbour)
                        stack.append(neighbour)
        found.append(members)
    return found


def components(points):
    """Groups of touching points (8 neighbours), each as its size."""
    return [len(members) for members in groups(points)]


def rock_count(picture, backdrop, resources):
    """Rocks on the field, judged by area: rocks that overlap count by how much they cover."""
    rock = convert(os.path.join(resources, "roid.tiff"), "-resize", "60x60!", "-background", "black", "-flatten")
    one_rock = sum(1 for y in range(60) for x in range(60) if sum(rock.at(x, y)) > 60)
    sizes = [size for size in components(rock_pixels(picture, backdrop)) if size >= one_rock // 4]
    return sum(max(1, round(size / one_rock)) for size in sizes), sizes, one_rock


# --- sound -------------------------------------------------------------------------------

class AudioTap:
    """Everything the program played, end to end. The mixer opens the audio device only while
    something sounds, and SDL's disk driver starts its file afresh at every opening: the file
    is a named pipe, read opening after opening."""

    count = 0

    def __init__(self, scratch):
        AudioTap.count += 1
        self.path = os.path.join(scratch, f"audio-{AudioTap.count}.raw")
        os.mkfifo(self.path)
        self.data = bytearray()
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        while True:
            with open(self.path, "rb", buffering=0) as pipe:
                while chunk := pipe.read(1 << 16):
                    with self.lock:
                        self.data += chunk

    def bytes(self, start=0, end=None):
        with self.lock:
            return bytes(self.data[start:end])


def audio_size(session):
    with session.audio.lock:
        return len(session.audio.data) // AUDIO_FRAME * AUDIO_FRAME


def left_channel(session, start, end=None):
    data = session.audio.bytes(start, end)
    data = data[:len(data) // AUDIO_FRAME * AUDIO_FRAME]
    return struct.unpack("<%dh" % (len(data) // 2), data)[0::2]


def loudest(samples):
    return max((abs(s) for s in samples), default=0)


def wait_for_quiet(session):
    """Until the last 0.3 s of mixed output are silent: the new level's sound is over."""
    span = int(0.3 * AUDIO_RATE) * AUDIO_FRAME

    def probe():
        size = audio_size(session)
        return size if size > span and loudest(left_channel(session, size - span, size)) == 0 else None
    return wait_for("the sound to fall silent", probe)


def matches_sound(samples, path):
    """Whether the first sound in the samples is the one in the WAV file."""
    with wave.open(path) as file:
        check(file.getsampwidth() == 2 and file.getframerate() == AUDIO_RATE, f"{path}: not 16-bit at 44.1 kHz")
        channels = file.getnchannels()
        reference = struct.unpack("<%dh" % (file.getnframes() * channels), file.readframes(file.getnframes()))[0::channels]
    start = next((i for i, s in enumerate(samples) if s != 0), None)
    lead = next((i for i, s in enumerate(reference) if s != 0), None)
    if start is None or lead is None:
        return 0.0
    heard = samples[start:start + len(reference) - lead]
    wanted = reference[lead:lead + len(heard)]
    dot = sum(a * b for a, b in zip(heard, wanted))
    norm = math.sqrt(sum(a * a for a in heard) * sum(b * b for b in wanted))
    return dot / norm if norm else 0.0


# --- the runs ------------------------------------------------------------------------------

def play(args, scratch):
    resources = args.resources
    intro = convert(os.path.join(resources, "IntroScreen.tiff"), "-resize", FIELD_SIZE, "-background", "black", "-flatten")
    backdrop = convert(os.path.join(resources, "backdrop.tiff"), "-resize", FIELD_SIZE, "-background", "black", "-flatten")
    session = Session(args, scratch)
    try:
        session.start_x()
        session.launch()
        session.find_window()

        origin = wait_for("the intro picture, upright, 640 by 480", lambda: locate_field(session.screenshot(), intro))
        field = Field(origin)
        log(f"intro shown upright in a 640x480 field at {origin} of the window")

        # A new game, paused at once: the new ship still has its shield.
        session.keys("ctrl+n", "ctrl+p")
        start = stable_field(session, field)
        start.save(os.path.join(scratch, "new-game.ppm"))
        check(mean_difference(start, intro, grid(16)) > 12, "the intro is still shown after Ctrl+N")
        on_backdrop = sum(1 for x, y in grid(8) if distance(start.at(x, y), backdrop.at(x, y)) <= 24) / len(grid(8))
        check(on_backdrop > 0.8, f"the backdrop is not shown: {on_backdrop:.0%} of the field matches it")
        coverage = ring_coverage(start)
        check(coverage >= 0.75, f"no yellow shield ring of diameter 46 at the centre: {coverage:.0%} of it")
        headings = heading_errors(start, resources)
        best = min(headings, key=headings.get)
        check(best == "up" and headings["up"] < 0.7 * min(v for k, v in headings.items() if k != "up"),
              f"the new ship does not point up: {headings}")
        # Two rocks may start on top of each other (one game in fourteen starts with two within
        # 20 points); they drift apart. The rocks are counted again in the paused pictures that
        # follow, all well inside the shield's time, before any shot can reach a rock.
        rock_counts = [rock_count(start, backdrop, resources)]
        for _ in range(2):
            if rock_counts[-1][0] == 3:
                break
            session.keys("ctrl+p")
            time.sleep(0.15)
            session.keys("ctrl+p")
            start = stable_field(session, field)
            rock_counts.append(rock_count(start, backdrop, resources))
        log(f"Ctrl+N: backdrop, ship pointing up inside its ring ({coverage:.0%} of the ring yellow)")

        time.sleep(0.5)
        check(same_field(field.of(session.screenshot()), start), "the field moves while paused")
        log("Ctrl+P: the field stands still")

        # Turning: left held while the game runs.
        session.hold_while_running("Left", 0.4)
        turned = stable_field(session, field)
        turned.save(os.path.join(scratch, "turned.ppm"))
        ship_change = mean_difference(turned, start, disc(19))
        check(ship_change > 20, f"holding the left arrow did not turn the ship (change {ship_change:.1f})")
        turned_headings = heading_errors(turned, resources)
        check(min(turned_headings, key=turned_headings.get) != "up", f"the ship still points up: {turned_headings}")
        log(f"left arrow: the ship turned (change {ship_change:.1f} at the centre)")

        # A shot: the space bar held for a few ticks, then paused again.
        quiet_from = wait_for_quiet(session)
        for attempt in range(3):
            before = field.of(session.screenshot())
            session.hold_while_running("space", 0.25)
            fired = stable_field(session, field)
            fired.save(os.path.join(scratch, "fired.ppm"))
            glow = [(x, y) for x, y in grid(1)
                    if (x - CENTRE[0]) ** 2 + (y - CENTRE[1]) ** 2 > 27 * 27
                    and fired.at(x, y)[0] > 150 and fired.at(x, y)[1] > 100 and fired.at(x, y)[2] < fired.at(x, y)[0] - 50
                    and distance(fired.at(x, y), backdrop.at(x, y)) > 100 and distance(fired.at(x, y), before.at(x, y)) > 100]
            if glow:
                break
            log(f"no shot seen on attempt {attempt + 1}")
        check(glow, "space put no shot on the field")
        if rock_counts[-1][0] != 3:
            rock_counts += [rock_count(turned, backdrop, resources), rock_count(fired, backdrop, resources)]
        check(any(count == 3 for count, _, _ in rock_counts) and all(count <= 3 for count, _, _ in rock_counts),
              "not three rocks on the field: " + "; ".join(f"{c} (areas {sizes}, one rock {one})" for c, sizes, one in rock_counts))
        log(f"Ctrl+N: three rocks (counted in {len(rock_counts)} paused pictures)")
        log(f"space: a shot on the field ({len(glow)} glowing pixels)")

        def heard():
            samples = left_channel(session, quiet_from)
            return samples if loudest(samples) > 0 and len(samples) > AUDIO_RATE // 2 else None
        samples = wait_for("sound after the space bar", heard)
        likeness = matches_sound(samples, os.path.join(resources, "Pop.wav"))
        check(likeness > 0.9, f"what was heard after the space bar is not Pop (likeness {likeness:.2f})")
        log(f"space: Pop heard (likeness {likeness:.3f}, loudest sample {loudest(samples)})")

        # Resumed, the field moves again.
        session.keys("ctrl+p")
        first = field.of(session.screenshot())
        wait_for("the field to move after Ctrl+P again", lambda: not same_field(field.of(session.screenshot()), first), interval=0.5)
        log("Ctrl+P again: the field moves")

        session.quit_and_wait()
        check("rockfield:" not in session.stderr(), f"unexpected complaints: {session.stderr()}")
    finally:
        session.close()


def expect_refusal(args, scratch, what, expected, **env):
    """Runs the program in a given environment: one line on stderr, status 1, no signal."""
    session = Session(args, scratch)
    env.setdefault("DISPLAY", None)
    session.launch(**env)
    try:
        status = session.program.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        session.close()
        raise Failure(f"{what}: the program did not end")
    output = session.stderr()
    check(status == 1, f"{what}: status {status} (a negative status is a signal), stderr: {output!r}")
    lines = output.splitlines()
    check(len(lines) == 1, f"{what}: {len(lines)} lines on stderr, wanted one: {output!r}")
    check(lines[0].startswith("rockfield: ") and expected in lines[0], f"{what}: {lines[0]!r} does not say {expected!r}")
    log(f"{what}: {lines[0]}")


def no_display(args, scratch):
    message = "rockfield: cannot open a display (is DISPLAY set?)"
    expect_refusal(args, scratch, "no display", message)
    expect_refusal(args, scratch, "X asked for, no display", message, QT_QPA_PLATFORM="xcb")
    expect_refusal(args, scratch, "a window system Qt does not have", "Qt has no window system named nonsense",
                   QT_QPA_PLATFORM="nonsense")

    # Qt's own options choose the window system and the display as well as the environment does.
    session = Session(args, scratch)
    try:
        session.launch(["-platform", "offscreen"], DISPLAY=None)
        time.sleep(1.0)
        check(session.program.poll() is None,
              f"-platform offscreen with no DISPLAY: ended with status {session.program.returncode}: {session.stderr()}")
        log("-platform offscreen: the program runs with no DISPLAY")
    finally:
        session.close()
    session = Session(args, scratch)
    try:
        session.start_x()
        session.launch(["-display", session.display], DISPLAY=None)
        session.find_window()
        session.quit_and_wait()
        log(f"-display {session.display}: the window opened there with no DISPLAY")
    finally:
        session.close()


def bad_display(args, scratch):
    sockets = "/tmp/.X11-unix"
    number = next(n for n in range(4000, 5000) if not os.path.exists(f"{sockets}/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))
    expect_refusal(args, scratch, "display not there", f"cannot open the display :{number}", DISPLAY=f":{number}")


def no_session_bus(args, scratch):
    # With no session bus, D-Bus would start one by forking the program to run dbus-launch:
    # a dbus-launch first on the PATH says whether it ever was.
    spy = os.path.join(scratch, "bin")
    os.makedirs(spy)
    ran = os.path.join(scratch, "dbus-launch-ran")
    with open(os.path.join(spy, "dbus-launch"), "w") as file:
        file.write(f"#!/bin/sh\necho \"$@\" >> '{ran}'\nexit 1\n")
    os.chmod(os.path.join(spy, "dbus-launch"), 0o755)
    session = Session(args, scratch)
    try:
        session.start_x()
        session.launch(DBUS_SESSION_BUS_ADDRESS=None, PATH=spy + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
        session.find_window()
        session.keys("ctrl+n")
        session.keys("ctrl+p")
        session.quit_and_wait()
    finally:
        session.close()
    if os.path.exists(ran):
        with open(ran) as file:
            raise Failure(f"the program forked to start a session bus: dbus-launch {file.read().strip()}")
    log("no session bus: the program played and quit without forking to start one")


def make_resources(scratch, args, name, keep=()):
    folder = os.path.join(scratch, name)
    os.makedirs(folder)
    os.chmod(folder, 0o755)
    for file in keep:
        shutil.copy(os.path.join(args.resources, file), folder)
    return folder


def bad_interface(args, scratch):
    offscreen = {"QT_QPA_PLATFORM": "offscreen"}
    os.chmod(scratch, 0o755)

    missing = make_resources(scratch, args, "missing", ["IntroScreen.tiff"])
    expect_refusal(args, scratch, "interface file missing", f"cannot find the interface file MainWindow.ui in {missing}",
                   ROCKFIELD_RESOURCES=missing, **offscreen)

    spoilt = make_resources(scratch, args, "spoilt")
    with open(os.path.join(args.resources, "MainWindow.ui"), "rb") as file:
        text = file.read()
    with open(os.path.join(spoilt, "MainWindow.ui"), "wb") as file:
        file.write(text[:len(text) // 2])
    # With no XDG_RUNTIME_DIR (root, ssh, CI) Qt has a note of its own at start-up: it must not
    # come before the one line.
    expect_refusal(args, scratch, "interface file cut short", os.path.join(spoilt, "MainWindow.ui"),
                   ROCKFIELD_RESOURCES=spoilt, XDG_RUNTIME_DIR=None, **offscreen)

    wrong = make_resources(scratch, args, "wrong")
    with open(os.path.join(wrong, "MainWindow.ui"), "wb") as file:
        file.write(text.replace(b"<string>newGame:</string>", b"<string>newGame</string>"))
    expect_refusal(args, scratch, "command the game does not know", '"newGame"', ROCKFIELD_RESOURCES=wrong, **offscreen)

    # Root reads any file, so the unreadable one is tried as nobody when this runs as root.
    unreadable = make_resources(scratch, args, "unreadable", ["MainWindow.ui"])
    path = os.path.join(unreadable, "MainWindow.ui")
    os.chmod(path, 0)
    env = dict(ROCKFIELD_RESOURCES=unreadable, **offscreen)
    if os.geteuid() == 0:
        check(shutil.which("setpriv"), "setpriv (util-linux) is needed to read as another user")
        runtime = os.path.join(scratch, "nobody-runtime")
        os.makedirs(runtime, mode=0o700)
        os.chown(runtime, 65534, 65534)
        session_program = args.program
        args.program = shutil.which("setpriv")
        try:
            # setpriv runs the program as nobody; its arguments follow.
            wrapper = os.path.join(scratch, "as-nobody")
            with open(wrapper, "w") as file:
                file.write(f"#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups -- {session_program}\n")
            os.chmod(wrapper, 0o755)
            args.program = wrapper
            expect_refusal(args, scratch, "interface file unreadable", f"cannot open the interface file {path}: Permission denied",
                           XDG_RUNTIME_DIR=runtime, **env)
        finally:
            args.program = session_program
    else:
        expect_refusal(args, scratch, "interface file unreadable", f"cannot open the interface file {path}: Permission denied", **env)


def bad_assets(args, scratch):
    folder = make_resources(scratch, args, "assets", ["MainWindow.ui", "Glass.wav"])
    # Spoilt: a picture that is not one, a picture cut short, a sound that is noise.
    with open(os.path.join(folder, "IntroScreen.tiff"), "wb") as file:
        file.write(b"II*\x00" + b"\xff" * 200)
    with open(os.path.join(args.resources, "roid.tiff"), "rb") as file:
        roid = file.read()
    with open(os.path.join(folder, "roid.tiff"), "wb") as file:
        file.write(roid[:len(roid) // 3])
    with open(os.path.join(folder, "Pop.wav"), "wb") as file:
        file.write(b"RIFF\x10\x00\x00\x00WAVEjunk" + os.urandom(64))

    session = Session(args, scratch)
    try:
        session.start_x()
        session.launch(ROCKFIELD_RESOURCES=folder)
        session.find_window()
        # No intro picture: the field starts black.
        field = Field(wait_for("a black field", lambda: locate_black_field(session.screenshot())))
        session.keys("ctrl+n")
        # No backdrop: the sprites are outlined in white on black, the ship's ring in yellow.
        def outlined():
            picture = field.of(session.screenshot())
            # Thin antialiased white lines: grey pixels, all three channels alike.
            lines = sum(1 for x, y in grid(1) if min(picture.at(x, y)) > 90 and max(picture.at(x, y)) - min(picture.at(x, y)) < 20)
            return picture if lines > 400 and ring_coverage(picture) >= 0.75 else None
        first = wait_for("outlined sprites", outlined)
        wait_for("the outlined game to move", lambda: not same_field(field.of(session.screenshot()), first), interval=0.5)
        log("spoilt pictures: the game shows outlines and plays")

        quiet_from = wait_for_quiet(session)
        session.xdotool("keydown", "space")
        time.sleep(0.3)
        session.xdotool("keyup", "space")
        time.sleep(1.0)
        # Nothing to play: the audio device may not even wake.
        after = left_channel(session, quiet_from)
        check(loudest(after) == 0, "a spoilt Pop.wav made a sound")
        log("spoilt sound: silence, and the game plays on")
        session.quit_and_wait()
        complaints = [line for line in session.stderr().splitlines() if line.startswith("rockfield:")]
        check(not complaints, f"complaints about spoilt pictures or sounds: {complaints}")

        # No audio device at all: one line, and the game plays silently.
        session.program = None
        session.launch(SDL_AUDIODRIVER="no-such-driver")
        session.find_window()
        session.keys("ctrl+n")
        first = session.screenshot()
        wait_for("the game to move without sound", lambda: not same_field(session.screenshot(), first), interval=0.5)
        session.quit_and_wait()
        lines = session.stderr().splitlines()
        check(any(line.startswith("rockfield: no audio device") and "playing silently" in line for line in lines),
              f"no word of the missing audio device: {lines}")
        log("no audio device: said so once and played silently")
    finally:
        session.close()


MODES = {
    "play": play,
    "no-display": no_display,
    "bad-display": bad_display,
    "bad-interface": bad_interface,
    "bad-assets": bad_assets,
    "no-session-bus": no_session_bus,
}


def main():
    return run_script(__doc__, MODES, ("Xvfb", "xdotool", "import", "convert"))


def run_script(description, modes, tools, prefix="rockfield-e2e-", paths=("program", "resources"), options=()):
    """The command line of every end-to-end script: a mode, the paths it must be given (made
    absolute) and the options it may be; the tools it needs are looked for first."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=sorted(modes))
    for name in paths:
        parser.add_argument("--" + name, required=True)
    for name in options:
        parser.add_argument("--" + name)
    args = parser.parse_args()
    for name in paths:
        setattr(args, name, os.path.abspath(getattr(args, name)))
    for tool in tools:
        if not shutil.which(tool):
            print(f"e2e: {tool} is missing (scripts/install-deps installs it)", file=sys.stderr)
            return 1
    return run_mode(args.mode, modes[args.mode], args, prefix=prefix)


def end_on_signals():
    """A run ended from outside (a timeout, Ctrl+C) still ends what it started, on its way out:
    the signal becomes a Failure where the run is, and its finally blocks end the processes."""
    def stopped(number, frame):
        raise Failure(f"stopped by signal {number}")
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, stopped)


def run_mode(name, mode, args, prefix="rockfield-e2e-"):
    """Runs one mode in a scratch folder of its own: status 0, or 1 with the folder kept."""
    scratch = tempfile.mkdtemp(prefix=prefix)
    os.chmod(scratch, 0o755)
    started = time.monotonic()
    end_on_signals()
    try:
        mode(args, scratch)
    except Failure as failure:
        print(f"e2e: FAILED ({name}): {failure}", file=sys.stderr)
        print(f"e2e: scratch files kept in {scratch}", file=sys.stderr)
        return 1
    log(f"{name} passed in {time.monotonic() - started:.1f} s")
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
