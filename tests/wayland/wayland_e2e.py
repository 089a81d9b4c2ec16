#!/usr/bin/env python3
"""The real rockfield program on a headless Wayland compositor, natively (Qt's Wayland
window system, not XWayland), driven by real key events.

    wayland_e2e.py --program PATH --resources DIR [--screenshot PNG]

sway runs with its headless backend and draws in software, beside an Xvfb in XWayland's
place (DISPLAY is set, as on a Wayland desktop); keys come from wtype and
screenshots from grim. sway refuses to run as root, so as root the run makes (once) the
unprivileged user rockfield-wayland and runs sway, the game and the tools as that user.

Shown: tiled, the window fills the screen and the field is scaled up and centred in its
area; floating, at its own size: Ctrl+N starts a game, a held arrow turns the ship, space
fires and Pop is heard (SDL's disk driver), Ctrl+P pauses and the field stands still, an
arrow held long enough to repeat stops when let go, an arrow held while the focus goes to another workspace is let go there (the ship does not turn
on when the window has the focus again), F11 makes it full screen and back, Ctrl+Q ends the
program with status 0.
--screenshot keeps the window in play, with a shot in flight, as a PNG.
"""

import argparse
import json
import os
import pwd
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import e2e  # noqa: E402  (the X11 run's pictures, sounds and waits)
from e2e import CENTRE, FIELD_H, FIELD_W, WAIT, Failure, check, log, wait_for  # noqa: E402

USER = "rockfield-wayland"
# Each wtype run is a new keyboard: its first keys wait until the game has its key map.
SETTLE = ("-s", "200")
SCREEN = (1280, 800)


def run_as_user():
    """The user the compositor and its clients run as: this one, or a made one under root."""
    if os.geteuid() != 0:
        return None
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        pass
    result = subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                             "--shell", "/usr/sbin/nologin", USER], capture_output=True, text=True, timeout=WAIT)
    try:
        return pwd.getpwnam(USER)  # another run may have made it at the same moment
    except KeyError:
        raise Failure(f"cannot make the user {USER}: {result.stderr.strip()}")


class WaylandSession(e2e.Session):
    """sway of its own on a headless output, and the program on it; quit_and_wait is the X11
    session's."""

    def __init__(self, args, scratch):
        super().__init__(args, scratch)
        self.user = run_as_user()
        os.chmod(scratch, 0o755)
        self.runtime = os.path.join(scratch, "runtime")
        os.mkdir(self.runtime, 0o700)
        os.chmod(self.audio.path, 0o666)
        if self.user:
            os.chown(self.runtime, self.user.pw_uid, self.user.pw_gid)
        self.sway = None
        self.socket = self.ipc = None

    def command(self, *arguments, **extra):
        """A command line as the session's user, with only the session's environment."""
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        # Under LeakSanitizer only the system libraries' own leaks are let pass; whole stacks
        # (not the fast unwinder's two frames) show which library a leak is in.
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        env["LSAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"), f"suppressions={suppressions}",
                                                     "fast_unwind_on_malloc=0", "print_suppressions=0"]))
        if self.socket:
            env["WAYLAND_DISPLAY"] = self.socket
        if self.ipc:
            env["SWAYSOCK"] = self.ipc
        env.update(extra)
        prefix = ["runuser", "-u", self.user.pw_name, "--"] if self.user else []
        return prefix + ["env", "-i"] + [f"{key}={value}" for key, value in env.items()] + list(arguments)

    def start_sway(self):
        config = os.path.join(self.scratch, "sway.conf")
        with open(config, "w") as file:
            file.write(f"output HEADLESS-1 resolution {SCREEN[0]}x{SCREEN[1]}\n"
                       "default_border none\n"
                       "focus_follows_mouse no\n")
        os.chmod(config, 0o644)
        self.sway = e2e.start(self.command("sway", "-c", config, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                                           WLR_RENDERER="pixman"),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(self.scratch, "sway.log"), "w"))

        def sockets():
            check(self.sway.poll() is None, f"sway ended with status {self.sway.returncode}: {self.log('sway.log')}")
            names = os.listdir(self.runtime)
            wayland = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            return (wayland[0], os.path.join(self.runtime, ipc[0])) if wayland and ipc else None
        self.socket, self.ipc = wait_for("sway's sockets", sockets)
        log(f"sway {self.sway.pid} on {self.socket}")

    def log(self, name):
        with open(os.path.join(self.scratch, name), errors="replace") as file:
            return file.read()[-2000:]

    def tool(self, *arguments):
        result = subprocess.run(self.command(*arguments), capture_output=True, timeout=WAIT)
        check(result.returncode == 0, f"{' '.join(arguments)}: {result.stderr.decode(errors='replace').strip()}")
        return result.stdout

    def launch(self, arguments=(), **extra):
        self.program = e2e.start(
            self.command(self.args.program, *arguments, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio.path, **extra),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.scratch, "rockfield.err"), "w"))
        log(f"rockfield {self.program.pid}")

    def stderr(self):
        return self.log("rockfield.err")

    def window(self):
        """The game's window in sway's tree (its app id is the desktop entry's name), or None."""
        def walk(node):
            if node.get("app_id") == "rockfield":
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = walk(child)
                if found:
                    return found
            return None
        return walk(json.loads(self.tool("swaymsg", "-t", "get_tree")))

    def find_window(self):
        def probe():
            check(self.program.poll() is None, f"rockfield ended early with status {self.program.returncode}: {self.stderr()}")
            node = self.window()
            return node if node and node["rect"]["width"] > 0 and node.get("visible") else None
        node = wait_for("the Rockfield window", probe)
        check(node.get("shell") == "xdg_shell", f"the window is not a native Wayland one: shell {node.get('shell')}")
        return node

    def screenshot(self, rect=None):
        arguments = ["grim", "-t", "ppm"]
        if rect:
            arguments += ["-g", f"{rect['x']},{rect['y']} {rect['width']}x{rect['height']}"]
        return e2e.Picture(self.tool(*arguments, "-"))

    def keys(self, *steps):
        """wtype steps, one run: ("ctrl", "n") or "ctrl+n" is Ctrl+N, a plain name is a key
        pressed and let go."""
        arguments = list(SETTLE)
        for step in steps:
            if isinstance(step, str) and "+" in step:
                step = tuple(step.split("+", 1))
            if isinstance(step, tuple):
                modifier, key = step
                arguments += ["-M", modifier, "-k", key, "-m", modifier]
            else:
                arguments += ["-k", step]
        self.tool("wtype", *arguments)

    def hold_while_running(self, key, seconds):
        """From a paused game: resumes, holds the key for a while, pauses again, lets it go. The
        key stays down only while its wtype run lives; a key pressed after Ctrl+P in the same
        run is not seen, so the resume is a run of its own."""
        self.keys(("ctrl", "p"))
        self.tool("wtype", *SETTLE, "-P", key, "-s", str(int(seconds * 1000)), "-M", "ctrl", "-k", "p", "-m", "ctrl", "-p", key)

    def close(self):
        for process in (self.program, self.sway, self.xvfb):
            e2e.end(process)


def runs(values):
    """(start, end) of each run of true values."""
    found, start = [], None
    for i, value in enumerate(values + [False]):
        if value and start is None:
            start = i
        elif not value and start is not None:
            found.append((start, i))
            start = None
    return found


def tiled_field(session, intro):
    """Tiled, the window is the screen's size: the field fills the height or width it is
    given at 4:3, in the middle of its area, and is the intro picture scaled up."""
    node = wait_for("the window to fill the screen", lambda: (lambda n: n if n["rect"]["width"] == SCREEN[0] else None)(session.window()))
    rect = node["rect"]

    def located():
        shot = session.screenshot(rect)
        # Letterbox columns and rows are black from end to end; the menu bar is above the field.
        black = (0, 0, 0)
        middle = shot.height // 2
        columns = [all(shot.at(x, y) == black for y in range(middle - 100, middle + 100, 5)) for x in range(shot.width)]
        lit_columns = runs([not c for c in columns])
        if len(lit_columns) < 2:
            return None
        left, right = lit_columns[0]  # the field; the panel is the next lit run
        # The menu bar is a light band across the top of the window.
        menu = 0
        while menu < shot.height and min(shot.at(shot.width - 3, menu)) > 180:
            menu += 1
        rows = [all(shot.at(x, y) == black for x in range(left, right, 7)) for y in range(menu, shot.height)]
        body = [r for r in runs([not r for r in rows]) if r[1] - r[0] > 200]
        if not body:
            return None
        top, bottom = body[0][0] + menu, body[0][1] + menu
        return shot, left, right, top, bottom, lit_columns[1][0]
    shot, left, right, top, bottom, panel = wait_for("the scaled field", located)
    width, height = right - left, bottom - top
    log(f"tiled: window {rect['width']}x{rect['height']}, field {width}x{height} at ({left},{top}), panel from x={panel}")
    check(width > FIELD_W * 1.3 and height > FIELD_H * 1.3, f"the field is not scaled up in a {rect['width']}x{rect['height']} window: {width}x{height}")
    check(abs(width * 3 - height * 4) <= 8, f"the field is not 4:3: {width}x{height}")
    check(abs(left - (panel - right)) <= 2, f"the field is not in the middle of its area: {left} left of it, {panel - right} right")
    field = shot.crop(left, top, width, height)
    scratch = session.scratch
    field.save(os.path.join(scratch, "tiled-field.ppm"))
    shrunk = e2e.convert(os.path.join(scratch, "tiled-field.ppm"), "-resize", f"{FIELD_W}x{FIELD_H}!")
    difference = e2e.mean_difference(shrunk, intro, e2e.grid(16))
    check(difference < 20, f"the scaled field is not the intro picture (mean difference {difference:.1f})")
    log(f"tiled: the intro fills a {width}x{height} field in the middle of its area (difference {difference:.1f})")


def ship_turns(session, field, seconds=0.6):
    """How much the ship at the centre changes while the game runs for a moment, unpaused: the
    least of a few tries, since a rock may cross the centre or hit the ship in one of them,
    while a ship that turns by itself turns in every one."""
    changes = []
    for _ in range(3):
        session.keys(("ctrl", "p"))
        first = field.of(session.screenshot())
        time.sleep(seconds)
        second = field.of(session.screenshot())
        session.keys(("ctrl", "p"))
        changes.append(e2e.mean_difference(second, first, e2e.disc(19)))
        if changes[-1] < 3:
            break
        e2e.stable_field(session, field)
    return min(changes)


def amber_width(picture):
    """How wide the sign over the field is drawn: the widest connected run of its amber edge
    (the panel's amber labels are apart from it)."""
    left = {(x, y) for y in range(picture.height) for x in range(picture.width)
            if e2e.distance(picture.at(x, y), e2e.SIGN_EDGE) < 60}
    widest = 0
    while left:
        stack = [left.pop()]
        low = high = stack[0][0]
        count = 0
        while stack:
            x, y = stack.pop()
            count += 1
            low, high = min(low, x), max(high, x)
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    if (x + dx, y + dy) in left:
                        left.remove((x + dx, y + dy))
                        stack.append((x + dx, y + dy))
        if count > 200:
            widest = max(widest, high - low)
    return widest


def pause(session, field):
    """Ctrl+P on a running game until its Paused sign shows: keys sent just as the window
    gets the focus back may reach it before it takes them. A Ctrl+P that arrives draws the
    sign at once, so one is sent again only when none has shown for a long while."""
    for _ in range(3):
        session.keys(("ctrl", "p"))
        try:
            wait_for("the Paused sign", lambda: amber_width(field.of(session.screenshot())) > 100, limit=10)
            return e2e.stable_field(session, field)
        except Failure:
            log("Ctrl+P showed no Paused sign; again")
    raise Failure("Ctrl+P does not pause the game")


def full_screen(session, field):
    """F11 on a paused game: the window takes the whole screen with the field, and so its
    Paused sign, drawn larger; F11 again brings back the window and the same field."""
    before = e2e.stable_field(session, field)
    sign = amber_width(before)
    check(sign > 100, f"no Paused sign over the paused field (amber {sign} wide)")
    session.keys("F11")
    wait_for("full screen", lambda: session.window().get("fullscreen_mode") == 1 and session.window()["rect"]["width"] == SCREEN[0])
    grown = wait_for("the field drawn larger", lambda: (lambda w: w if w > 1.3 * sign else None)(amber_width(session.screenshot())))
    log(f"F11: full screen, the Paused sign {grown} wide instead of {sign}")
    session.keys("F11")
    wait_for("the window back at its own size", lambda: session.window().get("fullscreen_mode") == 0 and session.window()["rect"]["width"] < SCREEN[0])
    wait_for("the same field again", lambda: e2e.same_field(field.of(session.screenshot()), before))
    log("F11 again: the window and its field as before")


def play(args, scratch):
    resources = args.resources
    intro = e2e.convert(os.path.join(resources, "IntroScreen.tiff"), "-resize", e2e.FIELD_SIZE, "-background", "black", "-flatten")
    backdrop = e2e.convert(os.path.join(resources, "backdrop.tiff"), "-resize", e2e.FIELD_SIZE, "-background", "black", "-flatten")
    session = WaylandSession(args, scratch)
    try:
        # As on a Wayland desktop, an X server (XWayland's place) is there too: the game must
        # still open on Wayland.
        session.start_x()
        session.start_sway()
        session.launch(DISPLAY=session.display, XDG_SESSION_TYPE="wayland")
        session.find_window()
        tiled_field(session, intro)

        # Floating, the window takes its own size: the field is drawn point for point.
        session.tool("swaymsg", '[app_id="rockfield"] floating enable')
        node = wait_for("the window at its own size", lambda: (lambda n: n if n["rect"]["width"] < SCREEN[0] else None)(session.window()))
        rect = node["rect"]
        origin = wait_for("the intro picture, upright, 640 by 480", lambda: e2e.locate_field(session.screenshot(rect), intro))
        field = e2e.Field((rect["x"] + origin[0], rect["y"] + origin[1]))
        log(f"floating: window {rect['width']}x{rect['height']}, intro at {origin} of it")

        session.keys(("ctrl", "n"), ("ctrl", "p"))
        start = e2e.stable_field(session, field)
        start.save(os.path.join(scratch, "new-game.ppm"))
        check(e2e.mean_difference(start, intro, e2e.grid(16)) > 12, "the intro is still shown after Ctrl+N")
        coverage = e2e.ring_coverage(start)
        check(coverage >= 0.75, f"no yellow shield ring at the centre after Ctrl+N: {coverage:.0%} of it")
        headings = e2e.heading_errors(start, resources)
        check(min(headings, key=headings.get) == "up", f"the new ship does not point up: {headings}")
        log(f"Ctrl+N: a new ship pointing up inside its ring ({coverage:.0%} of the ring yellow)")

        time.sleep(0.5)
        check(e2e.same_field(field.of(session.screenshot()), start), "the field moves while paused")
        log("Ctrl+P: the field stands still")

        session.hold_while_running("Left", 0.4)
        turned = e2e.stable_field(session, field)
        change = e2e.mean_difference(turned, start, e2e.disc(19))
        check(change > 20, f"holding the left arrow did not turn the ship (change {change:.1f})")
        turned_headings = e2e.heading_errors(turned, resources)
        check(min(turned_headings, key=turned_headings.get) != "up", f"the ship still points up: {turned_headings}")
        log(f"left arrow held: the ship turned (change {change:.1f})")

        quiet_from = e2e.wait_for_quiet(session)
        for attempt in range(3):
            before = field.of(session.screenshot())
            session.hold_while_running("space", 0.25)
            fired = e2e.stable_field(session, field)
            glow = [(x, y) for x, y in e2e.grid(1)
                    if (x - CENTRE[0]) ** 2 + (y - CENTRE[1]) ** 2 > 27 * 27
                    and fired.at(x, y)[0] > 150 and fired.at(x, y)[1] > 100 and fired.at(x, y)[2] < fired.at(x, y)[0] - 50
                    and e2e.distance(fired.at(x, y), backdrop.at(x, y)) > 100 and e2e.distance(fired.at(x, y), before.at(x, y)) > 100]
            if glow:
                break
            log(f"no shot seen on attempt {attempt + 1}")
        check(glow, "space put no shot on the field")
        if args.screenshot:
            # In play, with no sign over the field: the shot is still in flight.
            session.keys(("ctrl", "p"))
            session.screenshot(rect).save(os.path.join(scratch, "window.ppm"))
            session.keys(("ctrl", "p"))
            e2e.stable_field(session, field)
            subprocess.run(["convert", os.path.join(scratch, "window.ppm"), args.screenshot], check=True, timeout=WAIT)
            log(f"the window in play kept as {args.screenshot}")

        def heard():
            samples = e2e.left_channel(session, quiet_from)
            return samples if e2e.loudest(samples) > 0 and len(samples) > e2e.AUDIO_RATE // 2 else None
        samples = wait_for("sound after the space bar", heard)
        likeness = e2e.matches_sound(samples, os.path.join(resources, "Pop.wav"))
        check(likeness > 0.9, f"what was heard after the space bar is not Pop (likeness {likeness:.2f})")
        log(f"space: a shot on the field ({len(glow)} glowing pixels), Pop heard (likeness {likeness:.3f})")

        # The arrow goes down with the window focused and comes up while another workspace has
        # the focus: the game must have let it go when the focus left. A new game first, so
        # that the rocks are far from the ship.
        session.keys(("ctrl", "n"), ("ctrl", "p"))
        e2e.stable_field(session, field)
        check(ship_turns(session, field) < 3, "the ship turns with no key held")
        # Held past sway's key repeat delay (600 ms), then let go: no repeat is left behind.
        session.hold_while_running("Right", 1.2)
        e2e.stable_field(session, field)
        repeat = ship_turns(session, field)
        check(repeat < 3, f"the ship turns on after the right arrow, held long enough to repeat, was let go (change {repeat:.1f})")
        log(f"an arrow held long enough to repeat, then let go: the ship stops (change {repeat:.1f})")
        resting = field.of(session.screenshot())
        session.keys(("ctrl", "p"))
        holder = e2e.start(session.command("wtype", *SETTLE, "-P", "Right", "-s", "8000", "-p", "Right"),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # The focus leaves once the ship is seen turning, so the game has the key down.
            wait_for("the ship to turn with the right arrow held",
                     lambda: e2e.mean_difference(field.of(session.screenshot()), resting, e2e.disc(19)) > 20, limit=7)
            session.tool("swaymsg", "workspace", "2")
            check(holder.wait(timeout=WAIT) == 0, "wtype failed holding the right arrow")
        finally:
            e2e.end(holder)
        session.tool("swaymsg", "workspace", "1")
        wait_for("the window focused again", lambda: session.window().get("focused"))
        pause(session, field)  # the game ran on unfocused
        drift = ship_turns(session, field)
        check(drift < 3, f"the right arrow let go while the window had no focus still turns the ship (change {drift:.1f})")
        log(f"focus away: the held arrow was let go (change {drift:.1f} with the focus back)")

        full_screen(session, field)

        session.quit_and_wait()
        check("rockfield:" not in session.stderr(), f"unexpected complaints: {session.stderr()}")

        # With only WAYLAND_DISPLAY to go by, the game chooses Wayland by itself.
        session.launch()
        session.find_window()
        log("with no DISPLAY and no session type: the window opens on Wayland")
        session.quit_and_wait()
    finally:
        session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.resources = os.path.abspath(args.resources)
    if args.screenshot:
        args.screenshot = os.path.abspath(args.screenshot)
    for tool in ("sway", "swaymsg", "wtype", "grim", "convert"):
        if not shutil.which(tool):
            print(f"wayland_e2e: {tool} is missing (scripts/install-deps run test installs it)", file=sys.stderr)
            return 1
    return e2e.run_mode("wayland", play, args, prefix="rockfield-wayland-")


if __name__ == "__main__":
    sys.exit(main())
