#!/usr/bin/env python3
"""The window around the field, as a player meets it, on a virtual X server.

    window_e2e.py MODE [--wm] --program PATH --resources DIR

keys      a tap of Alt, a menu opened and closed with Escape (by keys, by the mouse), a dialog
          closed: the arrows still steer afterwards
states    the Paused sign, the Resume button and the title; Game Over with its sign, until a
          new game
sizes     too small (it comes back), maximised and full screen (F11, Escape leaves): the
          field centred at 4:3 on black bars, and the keys still steer
dense     QT_SCALE_FACTOR=2 and 1.5: the field drawn at the screen's own pixels, sharp
launches  the program started again and again on a server that starts afresh whenever its
          last client leaves: every launch opens its window, none aborts
first     the window's first picture is the whole window as it stays, and the window neither
          moves nor changes size once mapped: on a first run, and at a place and size the
          player left it at

--wm runs openbox on the server first. Needs what e2e.py needs, and openbox and wmctrl
(scripts/install-deps test).
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import FIELD_H, FIELD_W, WAIT, Failure, Picture, Session, check, convert, distance, log, wait_for  # noqa: E402

BLACK = (0, 0, 0)
PANEL = (11, 13, 28)  # the panel's own colour
LAUNCHES = 75  # per lane, two lanes: about half a minute here


class WindowSession(Session):
    """A session on a screen of a given size, perhaps with a window manager."""

    def __init__(self, args, scratch, screen="1600x1200", noreset=True):
        super().__init__(args, scratch, screen=screen, reset=not noreset)
        self.wm = None

    def start_wm(self):
        self.wm = e2e.start(["openbox", "--sm-disable"], env=self.environment(), stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(self.scratch, "openbox.log"), "w"))

        def running():
            check(self.wm.poll() is None, "openbox ended")
            result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.environment(), capture_output=True, timeout=WAIT)
            return b"window id" in result.stdout
        wait_for("openbox to manage the screen", running)
        log(f"openbox {self.wm.pid}")

    def title(self):
        return self.xdotool("getwindowname", self.window).strip()

    def geometry(self):
        """The window's (x, y, width, height) on the screen, inside a window manager's frame."""
        result = subprocess.run(["xwininfo", "-id", self.window], env=self.environment(), capture_output=True, timeout=WAIT)
        check(result.returncode == 0, f"xwininfo: {result.stderr.decode(errors='replace').strip()}")
        values = {}
        for line in result.stdout.decode().splitlines():
            name, _, value = line.strip().partition(":")
            values[name] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def root_shot(self):
        result = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.environment(), capture_output=True, timeout=WAIT)
        check(result.returncode == 0, f"import: {result.stderr.decode(errors='replace').strip()}")
        return Picture(result.stdout)

    def close(self):
        e2e.end(self.wm)
        super().close()


def session_for(args, scratch, **options):
    session = WindowSession(args, scratch, **options)
    session.start_x()
    if args.wm:
        session.start_wm()
    return session


# --- where the field is -----------------------------------------------------------------

def run_of(pixels, inside):
    """The longest run of pixels that are inside (gaps of up to 3 bridged): (start, length)."""
    best, start, gap, last = (0, 0), None, 0, None
    for i, pixel in enumerate(pixels):
        if inside(pixel):
            if start is None:
                start = i
            last, gap = i, 0
        elif start is not None:
            gap += 1
            if gap > 3:
                best = max(best, (start, last - start + 1), key=lambda run: run[1])
                start = None
    if start is not None:
        best = max(best, (start, last - start + 1), key=lambda run: run[1])
    return best


def in_field(pixel):
    return pixel != BLACK and pixel != PANEL


def light_grey(pixel):
    return min(pixel) > 200 and max(pixel) - min(pixel) < 12


def find_field(shot, row=None):
    """The field's rectangle (x, y, width, height) in a screenshot: the run of picture between
    black bars and the panel along a row through it, then the run of rows that are mostly
    picture (not black bars, not the light menu bar)."""
    row = shot.height // 2 if row is None else row
    x, width = run_of([shot.at(x, row) for x in range(shot.width)], in_field)
    check(width > 100, f"no field along row {row}")
    columns = range(x, x + width, 8)

    def picture_row(y):
        pixels = [shot.at(column, y) for column in columns]
        return sum(1 for pixel in pixels if in_field(pixel) and not light_grey(pixel)) > 0.5 * len(pixels)
    y, height = run_of(list(range(shot.height)), picture_row)
    return x, y, width, height


def field_picture(shot, rect, scratch):
    """The field of a screenshot at its own 640 by 480."""
    x, y, width, height = rect
    path = os.path.join(scratch, "field.ppm")
    shot.crop(x, y, width, height).save(path)
    return convert(path, "-resize", f"{FIELD_W}x{FIELD_H}!")


def check_centred_on_black(shot, field, area, what):
    """The field at 4:3 as large as fits in the area (x, y, width, height), centred, with black
    bars on the two sides it does not fill."""
    x, y, width, height = field
    ax, ay, aw, ah = area
    check(abs(width * 3 - height * 4) <= 4, f"{what}: the field is {width} by {height}, not 4:3")
    check(min(aw - width, ah - height) <= 2, f"{what}: a {width} by {height} field does not fill the {aw} by {ah} area")
    for before, after, name in ((x - ax, ax + aw - (x + width), "left and right"), (y - ay, ay + ah - (y + height), "above and below")):
        check(abs(before - after) <= 1, f"{what}: bars {before} and {after} pixels {name}: not centred")
    bars = []
    if x - ax > 2:
        bars += [(ax + (x - ax) // 2, yy) for yy in range(ay, ay + ah, 7)]
        bars += [(x + width + (ax + aw - x - width) // 2, yy) for yy in range(ay, ay + ah, 7)]
    if y - ay > 2:
        bars += [(xx, ay + (y - ay) // 2) for xx in range(ax, ax + aw, 7)]
        bars += [(xx, y + height + (ay + ah - y - height) // 2) for xx in range(ax, ax + aw, 7)]
    check(bars, f"{what}: no bars at all in a {aw} by {ah} area for a {width} by {height} field")
    not_black = [point for point in bars if shot.at(*point) != BLACK]
    check(not not_black, f"{what}: the bars are not black at {not_black[:5]}")
    log(f"{what}: field {width}x{height} at ({x}, {y}), centred in {aw}x{ah} on black bars")


# --- steering ------------------------------------------------------------------------------

def paused_field(session, locate, scratch):
    """The field (at 640 by 480) once it stands still."""
    def probe():
        first = session.root_shot()
        time.sleep(0.3)
        second = session.root_shot()
        if first.pixels != second.pixels:
            return None
        return field_picture(second, locate(second), scratch)
    return wait_for("the field to stand still", probe)


def check_steers(session, locate, scratch, what):
    """From a paused game: Left held while it runs turns the ship at the centre."""
    before = paused_field(session, locate, scratch)
    for attempt in range(3):
        session.hold_while_running("Left", 0.4)
        after = paused_field(session, locate, scratch)
        change = e2e.mean_difference(after, before, e2e.disc(19))
        if change > 20:
            log(f"{what}: the left arrow turned the ship (change {change:.1f})")
            return
        log(f"{what}: no turn seen on attempt {attempt + 1} (change {change:.1f})")
    raise Failure(f"{what}: the left arrow did not turn the ship")


def start_paused_game(session, **env):
    session.launch(**env)
    session.find_window()
    session.keys("ctrl+n", "ctrl+p")
    wait_for("the Paused title", lambda: session.title().endswith("Paused"))


def window_locator(session):
    """Finds the field in a root screenshot, inside the window."""
    def locate(shot):
        x, y, width, height = session.geometry()
        return find_field(shot, y + height // 2)
    return locate


# --- the runs ------------------------------------------------------------------------------

def keys(args, scratch):
    session = session_for(args, scratch)
    try:
        start_paused_game(session)
        locate = window_locator(session)
        check_steers(session, locate, scratch, "at the start")

        session.keys("alt")
        time.sleep(0.3)
        check_steers(session, locate, scratch, "after a tap of Alt")

        # The Game menu by its letter, closed with Escape.
        closed = session.root_shot()
        session.keys("alt+g")
        wx, wy, ww, wh = session.geometry()
        menu_area = lambda shot: [shot.at(x, y) for y in range(wy + 30, wy + 90, 3) for x in range(wx + 4, wx + 120, 3)]
        wait_for("the Game menu to open", lambda: menu_area(session.root_shot()) != menu_area(closed))
        session.keys("Escape")
        wait_for("the Game menu to close", lambda: menu_area(session.root_shot()) == menu_area(closed))
        check_steers(session, locate, scratch, "after the Game menu opened by Alt+G and closed with Escape")

        # The same by the mouse; the paused field has changed since, with the ship's turn.
        closed = session.root_shot()
        session.xdotool("mousemove", "--window", session.window, "20", "8", "click", "1")
        wait_for("the Game menu to open under the mouse", lambda: menu_area(session.root_shot()) != menu_area(closed))
        session.keys("Escape")
        wait_for("the Game menu to close", lambda: menu_area(session.root_shot()) == menu_area(closed))
        session.xdotool("mousemove", "--window", session.window, "300", "300")
        check_steers(session, locate, scratch, "after the Game menu opened by the mouse and closed with Escape")

        # A dialog of the game's own: Help, Keys, closed with Escape.
        windows = lambda: set(session.xdotool("search", "--onlyvisible", "--pid", str(session.program.pid), "", check_status=False).split())
        before = windows()
        session.keys("alt+h")
        time.sleep(0.3)
        session.keys("k")
        wait_for("the Keys window", lambda: len(windows() - before) > 0)
        session.keys("Escape")
        wait_for("the Keys window to close", lambda: not (windows() - before))
        check_steers(session, locate, scratch, "after Help, Keys closed with Escape")
        session.quit_and_wait()
    finally:
        session.close()


def panel_bottom(shot, geometry):
    """The lower part of the panel, where the New Game and Pause buttons are."""
    x, y, width, height = geometry
    return shot.crop(x + width - 180, y + height - 70, 170, 64).pixels


def keep_playing(session, seconds):
    """Flies about, thrusting with a turn now and then, the way a ship soon meets a rock."""
    session.xdotool("keydown", "Up")
    session.xdotool("keydown", "Left")
    time.sleep(0.2)
    session.xdotool("keyup", "Left")
    time.sleep(seconds)
    session.xdotool("keyup", "Up")


def states(args, scratch):
    # A table no game here can enter: no name dialog comes over the field after Game Over.
    table = os.path.join(scratch, "data", "rockfield", "scores.txt")
    os.makedirs(os.path.dirname(table))
    with open(table, "w") as file:
        file.write("rockfield-scores 1\n" + "".join(f"2147483647\t1\t2026-12-23T21:30:0{i}Z\t-\tBest\n" for i in range(10)))
    session = session_for(args, scratch)
    try:
        session.launch()
        session.find_window()
        check(session.title() == "Rockfield", f"the title before a game is {session.title()!r}")
        locate = window_locator(session)
        session.keys("ctrl+n")
        running_panel = panel_bottom(session.root_shot(), session.geometry())
        session.keys("ctrl+p")
        wait_for("the Paused title", lambda: session.title() == "Rockfield \u2014 Paused")
        paused = paused_field(session, locate, scratch)
        check(e2e.sign_box(paused), "no sign over the paused field")
        check(panel_bottom(session.root_shot(), session.geometry()) != running_panel, "the Pause button reads the same while paused")
        log(f"paused: title {session.title()!r}, a sign over the field at {e2e.sign_box(paused)}, the button changed")

        session.keys("ctrl+p")
        wait_for("the title without Paused", lambda: session.title() == "Rockfield")
        wait_for("the sign to go", lambda: not e2e.sign_box(field_picture(session.root_shot(), locate(session.root_shot()), scratch)))
        log("resumed: the title and the field without the sign")

        # Playing on until the last ship is lost.
        deadline = time.monotonic() + 240
        while not session.title().endswith("Game Over"):
            check(time.monotonic() < deadline, "no game over after four minutes of flying about")
            keep_playing(session, 1.0)
        over = paused_field(session, locate, scratch)
        check(e2e.sign_box(over), "no sign over the field at game over")
        time.sleep(0.5)
        check(paused_field(session, locate, scratch).pixels == over.pixels, "the field moves after game over")
        log(f"game over: title {session.title()!r}, the sign at {e2e.sign_box(over)}, the field frozen")

        session.keys("ctrl+n")
        wait_for("the title after a new game", lambda: session.title() == "Rockfield")
        session.keys("ctrl+p")
        wait_for("the Paused title", lambda: session.title().endswith("Paused"))
        check_steers(session, locate, scratch, "in the new game")
        session.quit_and_wait()
    finally:
        session.close()


def host_area(session, shot, menu_bar):
    """The part of the window left of the panel and under the menu bar: where the field goes."""
    x, y, width, height = session.geometry()
    row = y + height // 2
    panel_left = next(px for px in range(x + width - 1, x, -1) if shot.at(px, row) != PANEL and shot.at(px - 1, row) != PANEL)
    top = y
    if menu_bar:
        # The menu bar is light grey, and empty away from its titles.
        column = (x + panel_left) // 2
        while min(shot.at(column, top)) > 150:
            top += 1
        check(0 < top - y < 60, f"no menu bar at the top of the window (found {top - y} rows)")
    return x, top, panel_left - x + 1, y + height - top


def kept(shot, scratch, name):
    """The screenshot, kept among the scratch files for a look after a failure."""
    shot.save(os.path.join(scratch, name + ".ppm"))
    return shot


def until_it_holds(attempt, limit=WAIT):
    """Runs a check on fresh screenshots until it passes: on a loaded machine the picture
    follows the window's new size or state a while later. The last failure is the one told."""
    deadline = time.monotonic() + limit
    while True:
        try:
            return attempt()
        except Failure:
            if time.monotonic() > deadline:
                raise
        time.sleep(0.2)


def sizes(args, scratch):
    session = session_for(args, scratch)
    try:
        start_paused_game(session)
        locate = window_locator(session)
        first = session.geometry()

        # Another client makes the window too small for the field and the panel: it comes back.
        session.xdotool("windowsize", session.window, "500", "400")
        wait_for("the window back at its least size", lambda: session.geometry()[2:] == first[2:])
        log(f"sized to 500x400, the window came back to {first[2]}x{first[3]}")

        if args.wm:
            session.xdotool("windowactivate", "--sync", session.window, check_status=False)
            result = subprocess.run(["wmctrl", "-i", "-r", session.window, "-b", "add,maximized_vert,maximized_horz"],
                                    env=session.environment(), capture_output=True, timeout=WAIT)
            check(result.returncode == 0, f"wmctrl: {result.stderr.decode(errors='replace')}")
        else:
            session.xdotool("windowsize", session.window, "1600", "1170")
        wait_for("a larger window", lambda: session.geometry()[2] > 1200)

        def maximised():
            shot = kept(session.root_shot(), scratch, "maximised")
            check_centred_on_black(shot, locate(shot), host_area(session, shot, menu_bar=True), "maximised")
        until_it_holds(maximised)
        check_steers(session, locate, scratch, "maximised")

        session.keys("F11")
        screen_w, screen_h = (int(n) for n in session.screen.split("x"))
        wait_for("full screen", lambda: session.geometry()[2:] == (screen_w, screen_h))

        def full_screen():
            shot = kept(session.root_shot(), scratch, "full-screen")
            check_centred_on_black(shot, locate(shot), host_area(session, shot, menu_bar=False), "full screen")
        until_it_holds(full_screen)
        check_steers(session, locate, scratch, "full screen")
        # Menu shortcuts still work with the menu bar hidden: Ctrl+P pauses and resumes above.
        session.keys("Escape")
        wait_for("the window to leave full screen", lambda: session.geometry()[2:] != (screen_w, screen_h))
        log(f"Escape: the window left full screen ({session.geometry()[2]}x{session.geometry()[3]})")
        check_steers(session, locate, scratch, "after full screen")
        session.quit_and_wait()
    finally:
        session.close()


def dense(args, scratch):
    """At ratio 2 the field shows the intro picture's own pixels; at 1.5 it is the picture
    filtered down once to the field's pixels, not drawn at one pixel a point and enlarged."""
    intro = os.path.join(args.resources, "IntroScreen.tiff")
    for factor, scale in (("2", 2), ("1.5", 1.5)):
        width, height = round(FIELD_W * scale), round(FIELD_H * scale)
        wanted = convert(intro, "-resize", f"{width}x{height}!", "-background", "black", "-flatten")
        blurred = convert(intro, "-resize", f"{FIELD_W}x{FIELD_H}!", "-resize", f"{width}x{height}!", "-background", "black", "-flatten")
        session = session_for(args, scratch, screen="2400x1400")
        try:
            session.launch(QT_SCALE_FACTOR=factor)
            session.find_window()
            locate = window_locator(session)

            def field_now():
                shot = kept(session.root_shot(), scratch, "dense-" + factor)
                rect = locate(shot)
                check(rect[2:] == (width, height), f"the intro is in a field of {rect[2]}x{rect[3]} pixels, not {width}x{height}")
                return shot, rect
            shot, (x, y, _, _) = until_it_holds(field_now)
            field = shot.crop(x, y, width, height)
            points = [(px, py) for py in range(1, height, 3) for px in range(1, width, 3)]
            sharp = e2e.mean_difference(field, wanted, points)
            soft = e2e.mean_difference(blurred, wanted, points)
            check(sharp < 0.5 * soft, f"the field at ratio {factor} is not sharp: {sharp:.2f} from the picture at the field's pixels, "
                                      f"{soft:.2f} for the picture drawn at one pixel a point and enlarged")
            log(f"QT_SCALE_FACTOR={factor}: field {width}x{height} device pixels, {sharp:.2f} from the picture at that size "
                f"(drawn at one pixel a point and enlarged: {soft:.2f})")
            session.keys("ctrl+n", "ctrl+p")
            wait_for("the Paused title", lambda: session.title().endswith("Paused"))
            check_steers(session, locate, scratch, f"at QT_SCALE_FACTOR={factor}")
            session.quit_and_wait()
        finally:
            session.close()


def pictures_after_map(session, seconds=1.5):
    """The window's geometry and pixels from its mapping on, each time either changes."""
    x = e2e.XDisplay(session.display)
    try:
        x.watch_maps()
        session.launch()
        mapped, _ = x.next_map(WAIT)
        check(mapped is not None, "no window was mapped")
        session.find_window()
        window = int(session.window)
        seen, last = [], None
        while time.monotonic() - mapped < seconds:
            geometry = session.geometry()
            pixels = x.pixels(window, geometry[2], geometry[3])
            if (geometry, pixels) != last:
                seen.append((geometry, pixels))
                last = (geometry, pixels)
        return seen
    finally:
        x.close()


def first(args, scratch):
    kept_place = None
    for run in ("a first run", "the place kept"):
        session = session_for(args, scratch)
        try:
            seen = pictures_after_map(session)
            final_geometry, final_pixels = seen[-1]
            painted = [(geometry, pixels) for geometry, pixels in seen if pixels and any(pixels)]
            check(painted, "nothing was painted in the window")
            for geometry, pixels in painted:
                check(pixels == final_pixels, f"{run}: a picture before the last was painted in the window ({len(painted)} pictures)")
            # A first run may take the size its fonts lay it out at before its first picture; a
            # window with a place kept is mapped there.
            for geometry, _ in (seen if kept_place else painted):
                check(geometry == final_geometry, f"{run}: the window was at {geometry} once mapped, then at {final_geometry}")
            if kept_place:
                check(final_geometry == kept_place, f"{run}: the window is at {final_geometry}, not at the {kept_place} it was left at")
            log(f"{run}: {len(seen)} states after the mapping, one picture painted; the window at {seen[0][0]}, then {final_geometry}")
            if not kept_place:
                session.xdotool("windowsize", session.window, "1000", "700")
                wait_for("the window resized", lambda: session.geometry()[2:] == (1000, 700))
                session.xdotool("windowmove", session.window, "120", "90")
                time.sleep(0.3)
                kept_place = session.geometry()
            session.quit_and_wait()
        finally:
            session.close()


def launches(args, scratch):
    """Two lanes of launches on one server that starts afresh when its last client leaves."""
    session = session_for(args, scratch, screen="1024x768", noreset=False)
    failures, counts = [], [0, 0]
    try:
        env = session.environment(SDL_AUDIODRIVER="dummy")

        def lane(number):
            for i in range(LAUNCHES):
                err = os.path.join(scratch, f"launch-{number}.err")
                program = e2e.start([args.program], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(err, "w"))
                try:
                    deadline = time.monotonic() + WAIT
                    shown = False
                    while time.monotonic() < deadline and program.poll() is None:
                        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(program.pid), "--name", "^Rockfield$"],
                                               env=env, capture_output=True, timeout=WAIT)
                        if found.stdout.strip():
                            shown = True
                            break
                        time.sleep(0.02)
                    if program.poll() is None:
                        program.send_signal(signal.SIGTERM)
                    status = program.wait(timeout=WAIT)
                finally:
                    e2e.end(program)
                if not shown:
                    with open(err, errors="replace") as file:
                        failures.append(f"lane {number} launch {i}: status {status}: {file.read().strip()!r}")
                counts[number] += 1

        lanes = [threading.Thread(target=lane, args=(n,)) for n in range(2)]
        started = time.monotonic()
        for thread in lanes:
            thread.start()
        for thread in lanes:
            thread.join()
        check(not failures, f"{len(failures)} of {sum(counts)} launches did not open the window: " + "; ".join(failures[:5]))
        log(f"{sum(counts)} launches in {time.monotonic() - started:.1f} s, two at a time, each opened its window")
    finally:
        session.close()


MODES = {"keys": keys, "states": states, "sizes": sizes, "dense": dense, "launches": launches, "first": first}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=sorted(MODES))
    parser.add_argument("--wm", action="store_true", help="run openbox on the server first")
    parser.add_argument("--program", required=True)
    parser.add_argument("--resources", required=True)
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.resources = os.path.abspath(args.resources)
    tools = ["Xvfb", "xdotool", "xprop", "import", "convert"] + (["openbox", "wmctrl"] if args.wm else [])
    for tool in tools:
        if not shutil.which(tool):
            print(f"window_e2e: {tool} is missing (scripts/install-deps test installs it)", file=sys.stderr)
            return 1
    name = args.mode + (" with openbox" if args.wm else "")
    return e2e.run_mode(name, MODES[args.mode], args, prefix="rockfield-window-")


if __name__ == "__main__":
    sys.exit(main())
