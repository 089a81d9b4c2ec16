#!/usr/bin/env python3
"""What players expect of the window, in the real program on a virtual X server with openbox.

    conventions_e2e.py MODE --program PATH --resources DIR

keys      P, Pause and Escape pause (P and Pause resume too), F1 opens Help -> Keys, Return
          starts a game from the title; High Scores opened in play pauses the game and
          closing it resumes it, while a game paused before stays paused; the same over the
          game's replay
keycard   with Thrust bound to W in the settings, the title's key card shows W where the
          picture says the up arrow, and the rest of the title as the picture has it
name      the name dialog opens about a second after Game Over, and with Space and Left held
          through the game's end it keeps the offered name when Return is pressed
dense     Preferences at QT_SCALE_FACTOR=2 laid out as at 1, twice as large, every line in it

Needs what window_e2e.py needs, and openbox. The screenshots are kept in the scratch folder
when a check fails.
"""

import glob
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import FIELD_H, FIELD_W, WAIT, check, convert, distance, log, run_script, wait_for  # noqa: E402
from window_e2e import WindowSession, find_field  # noqa: E402

# The title picture's key card, in field points, and its thrust row's key.
CARD = (130, 212, 510, 448)
THRUST_KEY = (150, 270, 256, 297)
FIRE_ROW = (150, 318, 480, 346)
# Longer than the name dialog waits after Game Over, on a loaded machine too.
NAME_DIALOG_WAIT = 3.0


def session_for(args, scratch, arguments=(), **env):
    session = WindowSession(args, scratch)
    session.start_x()
    session.start_wm()
    session.launch(arguments, **env)
    session.find_window()
    return session


def visible_windows(session, title):
    found = session.xdotool("search", "--all", "--pid", str(session.program.pid), "--onlyvisible", "--name", f"^{title}$", check_status=False)
    return found.split()


def main_title(session):
    return session.xdotool("getwindowname", session.window).strip()


def geometry_of(session, window):
    """A window's (x, y, width, height) on the screen."""
    main = session.window
    session.window = window
    try:
        return session.geometry()
    finally:
        session.window = main


def focus_main(session):
    session.xdotool("windowactivate", "--sync", session.window, check_status=False)
    session.xdotool("windowfocus", "--sync", session.window, check_status=False)


def wait_title(session, wanted, what):
    wait_for(what, lambda: main_title(session) == wanted)


def field_moves(session):
    """Whether the field changes between two screenshots a moment apart; not yet while the
    window has not drawn its field (a window just found may not have painted)."""
    locate = lambda shot: find_field(shot, session.geometry()[1] + session.geometry()[3] // 2)
    try:
        first = session.root_shot()
        first_field = first.crop(*locate(first)).pixels
        time.sleep(0.4)
        second = session.root_shot()
        return first_field != second.crop(*locate(second)).pixels
    except e2e.Failure:
        return False


def keys_mode(args, scratch):
    session = session_for(args, scratch)
    try:
        wait_title(session, "Rockfield", "the title")
        session.keys("Return")
        wait_for("a game started by Return", lambda: field_moves(session))
        log("Return at the title: a game runs")
        for key in ("p", "Pause"):
            session.keys(key)
            wait_title(session, "Rockfield \u2014 Paused", f"{key} to pause")
            session.keys(key)
            wait_title(session, "Rockfield", f"{key} to resume")
            log(f"{key}: paused, then resumed")
        # Held, P pauses once: its repeats do not resume and pause again.
        session.xdotool("keydown", "p")
        time.sleep(1.0)
        session.xdotool("keyup", "p")
        time.sleep(0.3)
        check(main_title(session).endswith("Paused"), f"P held for a second left the game {main_title(session)!r}")
        session.keys("p")
        wait_title(session, "Rockfield", "P to resume")
        log("P held for a second: paused once")
        session.keys("Escape")
        wait_title(session, "Rockfield \u2014 Paused", "Escape to pause")
        session.keys("Escape")
        time.sleep(0.5)
        check(main_title(session).endswith("Paused"), "Escape resumed the game")
        log("Escape: paused, and a second Escape leaves it paused")

        session.keys("F1")
        keys_window = wait_for("Help -> Keys after F1", lambda: visible_windows(session, "Rockfield Keys"))[0]
        session.xdotool("windowfocus", "--sync", keys_window, check_status=False)
        session.keys("Escape")
        wait_for("the Keys window to close", lambda: not visible_windows(session, "Rockfield Keys"))
        check(main_title(session).endswith("Paused"), "closing Keys resumed a game paused before it opened")
        log("F1: Help -> Keys; closed, the game paused before stays paused")

        focus_main(session)
        session.keys("p")
        wait_title(session, "Rockfield", "P to resume")
        session.keys("ctrl+h")
        table = wait_for("the High Scores window", lambda: visible_windows(session, "High Scores"))[0]
        wait_title(session, "Rockfield \u2014 Paused", "High Scores to pause the game")
        check(not field_moves(session), "the field moves behind High Scores")
        shot = session.root_shot()
        shot.save(os.path.join(scratch, "high-scores-in-play.ppm"))
        log("High Scores opened in play: the game paused, the field stands still")
        session.xdotool("windowfocus", "--sync", table, check_status=False)
        session.keys("Escape")
        wait_for("High Scores to close", lambda: not visible_windows(session, "High Scores"))
        wait_title(session, "Rockfield", "the game to resume once High Scores closed")
        wait_for("the field to move again", lambda: field_moves(session))
        log("High Scores closed: the game plays on")
        # Played on for a while, so that its replay runs long enough to open a dialog in it.
        time.sleep(6)
        focus_main(session)
        session.quit_and_wait()

        replays = sorted(glob.glob(os.path.join(scratch, "data", "rockfield", "replays", "*.replay")))
        check(replays, "the game left no replay")
        session.launch(["--replay", replays[-1]])
        session.find_window()
        wait_for("the replay to play", lambda: field_moves(session))
        session.keys("ctrl+h")
        table = wait_for("the High Scores window over the replay", lambda: visible_windows(session, "High Scores"))[0]
        wait_title(session, "Rockfield \u2014 Paused", "High Scores to pause the replay")
        check(not field_moves(session), "the replay moves behind High Scores")
        session.xdotool("windowfocus", "--sync", table, check_status=False)
        session.keys("Escape")
        wait_for("High Scores to close", lambda: not visible_windows(session, "High Scores"))
        wait_title(session, "Rockfield", "the replay to play on once High Scores closed")
        # At its end the replay stops the game where it was recorded to end.
        wait_for("the replay's end", lambda: main_title(session).endswith("Paused") or main_title(session).endswith("Game Over"), limit=120)
        log("High Scores over a replay: the replay paused, played on once it closed, and agreed to its end")
        focus_main(session)
        session.quit_and_wait()
        check("went otherwise" not in session.stderr(), f"the replay paused by a dialog went otherwise: {session.stderr()}")
    finally:
        session.close()


def keycard_mode(args, scratch):
    config = os.path.join(scratch, "config")
    os.makedirs(os.path.join(config, "rockfield"))
    with open(os.path.join(config, "rockfield", "rockfield.conf"), "w") as file:
        file.write("[keys]\nthrust=W\n")
    intro = convert(os.path.join(args.resources, "IntroScreen.tiff"), "-resize", f"{FIELD_W}x{FIELD_H}!", "-background", "black", "-flatten")
    session = session_for(args, scratch, XDG_CONFIG_HOME=config)
    try:
        origin = wait_for("the title picture in the window", lambda: e2e.locate_field(session.screenshot(), intro))
        field = e2e.Field(origin).of(session.screenshot())
        field.save(os.path.join(scratch, "keycard.ppm"))

        def mean(box, inside=True):
            left, top, right, bottom = box
            points = [(x, y) for y in range(0, FIELD_H, 2) for x in range(0, FIELD_W, 2)
                      if (left <= x < right and top <= y < bottom) == inside]
            return e2e.mean_difference(field, intro, points)
        outside = mean(CARD, inside=False)
        thrust = mean(THRUST_KEY)
        fire = mean(FIRE_ROW)
        check(outside < 6, f"the title outside its key card is not the picture's ({outside:.1f})")
        check(fire < 25, f"the card's fire row is not as the picture has it ({fire:.1f})")
        check(thrust > 3 * max(fire, 4), f"the thrust key looks as the picture has it ({thrust:.1f}, fire row {fire:.1f})")
        # W is bright blue-white letters where the arrow was: wider than the arrow's stem.
        blue = [(x, y) for y in range(THRUST_KEY[1], THRUST_KEY[3]) for x in range(THRUST_KEY[0], THRUST_KEY[2])
                if field.at(x, y)[2] > 200 and field.at(x, y)[1] > 160]
        xs = [x for x, _ in blue]
        check(blue and max(xs) - min(xs) >= 20, f"no wide key in the thrust row: {len(blue)} key-coloured pixels")
        log(f"Thrust bound to W: the card's thrust key differs from the picture's ({thrust:.1f}; fire row {fire:.1f}, "
            f"the rest {outside:.1f}), a key {max(xs) - min(xs) + 1} pixels wide")
        session.quit_and_wait()
    finally:
        session.close()


def name_mode(args, scratch):
    data = os.path.join(scratch, "data")
    trace = os.path.join(scratch, "trace")
    os.makedirs(os.path.join(data, "rockfield"))
    os.makedirs(trace)
    with open(os.path.join(data, "rockfield", "last-name"), "w") as file:
        file.write("Ada")
    session = session_for(args, scratch, ["--seed", "11", "--trace", trace], XDG_DATA_HOME=data)
    state = os.path.join(trace, "state.json")

    def last_ship_with_points():
        try:
            now = e2e_json(state)
        except (OSError, ValueError):
            now = None
        if main_title(session).endswith("Game Over"):
            # Over before fire was held (the state is looked at every 100 ticks): no name for
            # that one, and another game.
            time.sleep(NAME_DIALOG_WAIT)
            for dialog in visible_windows(session, "High Score"):
                session.xdotool("windowfocus", "--sync", dialog, check_status=False)
                session.keys("Escape")
                wait_for("the name dialog to close", lambda: not visible_windows(session, "High Score"))
            focus_main(session)
            session.keys("ctrl+n")
            return None
        if now and now["lives"] <= 1 and now["score"] > 0:
            return True
        session.keys("space")
        return None
    try:
        try:
            # Thrust and a turn held, shots now and then, until the last ship has points to enter.
            session.keys("ctrl+n")
            for key in ("Left", "Up"):
                session.xdotool("keydown", key)
            wait_for("the last ship, with points", last_ship_with_points, limit=300, interval=0.25)
            # Then fire held as well, through the game's end and after it.
            session.xdotool("keydown", "space")
            wait_for("Game Over", lambda: main_title(session).endswith("Game Over"), limit=120, interval=0.05)
            over = time.monotonic()
            dialog = wait_for("the name dialog", lambda: visible_windows(session, "High Score"), limit=WAIT, interval=0.05)[0]
            delay = time.monotonic() - over
            # Held on while the dialog is open: the repeats must not reach it.
            time.sleep(1.0)
        finally:
            for key in ("space", "Left", "Up"):
                session.xdotool("keyup", key, check_status=False)
        check(0.7 <= delay <= 3.0, f"the name dialog opened {delay:.2f} s after Game Over, not about a second")
        session.root_shot().save(os.path.join(scratch, "name-dialog.ppm"))
        session.xdotool("windowfocus", "--sync", dialog, check_status=False)
        session.keys("Return")
        wait_for("the name dialog to close", lambda: not visible_windows(session, "High Score"))
        table = os.path.join(data, "rockfield", "scores.txt")
        lines = wait_for("the entry in the table", lambda: os.path.exists(table) and open(table).read().splitlines()[1:])
        names = [line.split("\t")[-1] for line in lines]
        check(names == ["Ada"], f"the table holds {names}, not the offered name")
        log(f"name dialog {delay:.2f} s after Game Over; Space and Left held through it; Return kept \"Ada\"")
        focus_main(session)
        session.quit_and_wait()
    finally:
        session.close()


def e2e_json(path):
    with open(path) as file:
        return json.load(file)


def dense_mode(args, scratch):
    sizes = {}
    for factor in ("1", "2"):
        session = WindowSession(args, scratch, screen="2400x1600")
        session.start_x()
        session.start_wm()
        try:
            session.launch(QT_SCALE_FACTOR=factor)
            session.find_window()
            session.keys("ctrl+comma")
            dialog = wait_for("Preferences", lambda: visible_windows(session, "Rockfield Preferences"))[0]
            time.sleep(0.5)
            geometry = geometry_of(session, dialog)
            sizes[factor] = geometry[2:]
            shot = session.root_shot()
            shot.crop(*geometry).save(os.path.join(scratch, f"preferences-{factor}.ppm"))
            # The last line, the Close button's row, is inside the window: its bottom rows are
            # the dialog's plain face, nothing cut off at the edge.
            x, y, width, height = geometry
            bottom = [shot.at(px, y + height - 2) for px in range(x + 4, x + width - 4, 3)]
            face = bottom[len(bottom) // 2]
            check(all(distance(pixel, face) < 30 for pixel in bottom), f"at ratio {factor} something is cut at the dialog's bottom edge")
            session.xdotool("windowfocus", "--sync", dialog, check_status=False)
            session.keys("Escape")
            wait_for("Preferences to close", lambda: not visible_windows(session, "Rockfield Preferences"))
            focus_main(session)
            session.quit_and_wait()
        finally:
            session.close()
    (w1, h1), (w2, h2) = sizes["1"], sizes["2"]
    check(abs(w2 - 2 * w1) <= 4 and abs(h2 - 2 * h1) <= 4, f"Preferences is {w1}x{h1} at ratio 1 and {w2}x{h2} at 2: not laid out alike")
    log(f"Preferences: {w1}x{h1} at ratio 1, {w2}x{h2} at ratio 2, the bottom edge clear at both")


MODES = {"keys": keys_mode, "keycard": keycard_mode, "name": name_mode, "dense": dense_mode}


def main():
    return run_script(__doc__, MODES, ("Xvfb", "xdotool", "xprop", "xwininfo", "import", "convert", "openbox"),
                      prefix="rockfield-conventions-")


if __name__ == "__main__":
    sys.exit(main())
