#!/usr/bin/env python3
"""The effects over the field and the signs, as a player sees them, under a window manager.

    effects_e2e.py MODE --program PATH --sim PATH --resources DIR

breaks     a replay that clears level 1 (tests/app/fixtures), played in the window: debris
           where rocks broke and an explosion where ships were lost (the effects' own colours,
           within a few points of the places the simulator gives), then "Level 2"; the same
           replay with View > Effects off (kept in the settings file): none of it. Both agree
           with the recording to the end.
flame      a game of one's own: the flame at the ship's tail while Up is held, none with the
           effects off; the game played with the effects on verifies with rockfield-sim
game-over  a replay that ends in a game over: the signs leave every letter of the title's name
           in sight, and cover neither each other nor the ship

Runs openbox on each server. Uses the session helpers of e2e.py and window_e2e.py; only the
processes started here are ended, by their own ids.
"""

import glob
import json
import math
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import FIELD_H, FIELD_W, LEVEL_SIGN, WAIT, check, convert, distance, groups, log, run_script, wait_for  # noqa: E402
import replays_e2e  # noqa: E402
from window_e2e import WindowSession  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
# The effects' own colours: debris of rock and spark, the ship's hull in its explosion.
SPARK, EMBER, DUST, HULL = (255, 228, 150), (255, 132, 40), (172, 150, 126), (190, 212, 242)
FIREBALL = (255, 238, 180)
LEVEL_WORDS = (255, 204, 110)
LEVEL_AREA = LEVEL_SIGN  # left, top, right, bottom in the field's points
# Points: how far debris flies from where its rock broke, and from where the ship was lost.
NEAR, FAR = 60, 100


def sim(args, *arguments, stdin=None):
    # Long fixtures, played again under the sanitizers too.
    return replays_e2e.sim(args, *arguments, stdin=stdin, timeout=300)


def settings(config, effects):
    folder = os.path.join(config, "rockfield")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "rockfield.conf"), "w") as file:
        file.write(f"[window]\neffects={'true' if effects else 'false'}\n")


def session_for(args, scratch, name, effects):
    """A server with openbox, and the program on it with the effects on or off."""
    session = WindowSession(args, scratch, screen="1024x768")
    session.start_x()
    session.start_wm()
    config = os.path.join(scratch, f"config-{name}")
    settings(config, effects)
    session.config = config
    session.data = os.path.join(scratch, f"data-{name}")
    return session


def field_of(session):
    """The field in a screenshot of the window: 640 by 480 at its top left, under the menu bar."""
    shot = session.screenshot()
    # The menu bar is light; the field starts where the dark begins.
    top = next(y for y in range(shot.height) if sum(shot.at(5, y)) < 200)
    return shot.crop(0, top, FIELD_W, FIELD_H)


def squares(picture, colours, tolerance=12):
    """Points where a solid 2 by 2 square of one of the colours lies: the effects' debris."""
    pixels, width = picture.pixels, picture.width
    # Only pixels whose red is near a colour's are looked at closely: a pass in C over them all.
    table = bytes(1 if any(abs(value - red) <= tolerance for red, _, _ in colours) else 0 for value in range(256))
    near_red = pixels[0::3].translate(table)
    matching = {}
    for found in re.finditer(b"\x01", near_red):
        i = found.start()
        pixel = (pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2])
        for colour in colours:
            if distance(pixel, colour) <= tolerance:
                matching[(i % width, i // width)] = colour
                break
    return [(x, y) for (x, y), colour in matching.items()
            if all(matching.get((x + dx, y + dy)) == colour for dx, dy in ((1, 0), (0, 1), (1, 1)))]


def events(args, replay):
    """Where rocks broke and ships were lost, in the field's points (y down), and the tick
    level 2 began, from the simulator's state after every tick of the replay."""
    lines = []
    for line in open(replay).read().splitlines():
        ticks = re.match(r"\+(\d+) (.*)", line)
        if ticks:
            lines += ["tick\nstate"] * int(ticks.group(1))
            line = ticks.group(2)
        if line.startswith(("end", "check")):
            continue
        lines.append(line)
    status, out, err = sim(args, stdin=("\n".join(lines) + "\n").encode())
    check(status == 0, f"the replay as a script: status {status}: {err}")
    states = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
    breaks, losses, level_two = [], [], None
    for before, after in zip(states, states[1:]):
        if after["level"] == 2 and level_two is None:
            level_two = after["ticks"]
        if "Bonk" in after["sounds"]:
            # A rock of the same size where it would have moved to is the same rock; its
            # fragments start there too, one size smaller.
            moved = [(r["loc"][0] + r["speed"][0], r["loc"][1] + r["speed"][1], r["size"]) for r in before["roids"]]
            for x, y, size in moved:
                if not any(r["size"] == size and abs(r["loc"][0] - x) < 0.01 and abs(r["loc"][1] - y) < 0.01 for r in after["roids"]):
                    breaks.append((x, FIELD_H - y))
        if "Ping" in after["sounds"]:
            ship = before["player"]
            losses.append((ship["loc"][0] + ship["speed"][0], FIELD_H - (ship["loc"][1] + ship["speed"][1])))
    return breaks, losses, level_two, states[-1]


def near(point, places, reach):
    return any(math.hypot(point[0] - x, point[1] - y) <= reach for x, y in places)


def level_words(picture):
    left, top, right, bottom = LEVEL_AREA
    return [(x, y) for y in range(top, bottom) for x in range(left, right) if distance(picture.at(x, y), LEVEL_WORDS) < 40]


def last_glyph(points):
    """The last glyph of a line of words: the points right of the widest gap in columns."""
    columns = sorted({x for x, _ in points})
    gaps = [(b - a, b) for a, b in zip(columns, columns[1:]) if b - a > 4]
    start = gaps[-1][1] if gaps else columns[0]
    return [(x, y) for x, y in points if x >= start]


def glyph_mask(points, size=16):
    xs, ys = [x for x, _ in points], [y for _, y in points]
    left, top, width, height = min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
    return {(int((x - left) * size / width), int((y - top) * size / height)) for x, y in points}


def digit_templates(scratch):
    """The digits 1 and 2 as the sign's font draws them, by ImageMagick in this run."""
    masks = {}
    for digit in "12":
        picture = convert("-size", "200x80", "xc:black", "-font", "DejaVu-Sans-Bold", "-pointsize", "40", "-fill", "white",
                          "-gravity", "center", "-annotate", "+0+0", f"Level {digit}")
        points = [(x, y) for y in range(picture.height) for x in range(picture.width) if picture.at(x, y)[0] > 128]
        masks[digit] = glyph_mask(last_glyph(points))
    return masks


def which_digit(points, templates):
    mask = glyph_mask(last_glyph(points))
    scores = {digit: len(mask & template) / len(mask | template) for digit, template in templates.items()}
    return max(scores, key=scores.get), scores


def watch(args, scratch, name, effects, replay, ticks, inspect):
    """The replay played in the window, each screenshot's field inspected as it comes, until
    its end; the number of screenshots, and stderr."""
    session = session_for(args, scratch, name, effects)
    trace = os.path.join(scratch, f"trace-{name}")
    os.makedirs(trace)
    count = 0
    try:
        session.launch(["--replay", replay, "--trace", trace], XDG_CONFIG_HOME=session.config, XDG_DATA_HOME=session.data)
        session.find_window()
        deadline = time.monotonic() + ticks * 0.03 * 4 + 2 * WAIT
        while not os.path.exists(os.path.join(trace, "final-state.json")):
            check(time.monotonic() < deadline, f"the replay did not end ({name})")
            inspect(field_of(session), count)
            count += 1
        session.quit_and_wait()
        return count, session.stderr()
    finally:
        session.close()


def breaks_mode(args, scratch):
    replay = os.path.join(FIXTURES, "clears-level-one.replay")
    status, out, err = sim(args, "--verify", replay)
    check(status == 0, f"the fixture does not verify: {out}{err}")
    breaks, losses, level_two, last = events(args, replay)
    check(breaks and losses and level_two, f"the fixture has {len(breaks)} breaks, {len(losses)} losses, level 2 at {level_two}")
    log(f"the fixture: {len(breaks)} rocks broken, {len(losses)} ships lost, level 2 from tick {level_two}")
    templates = digit_templates(scratch)

    seen = {"debris": 0, "explosion": 0, "signs": []}

    def inspect_on(picture, number):
        debris = squares(picture, (SPARK, EMBER))
        stray = [point for point in debris if not near(point, breaks, NEAR) and not near(point, losses, FAR)]
        if stray:
            picture.save(os.path.join(scratch, f"stray-{number}.ppm"))
        check(not stray, f"effect colours away from every break and loss: {stray[:5]} (screenshot {number})")
        if len(debris) >= 8:
            seen["debris"] += 1
            picture.save(os.path.join(scratch, "debris.ppm"))
        hull = squares(picture, (HULL, FIREBALL))
        if hull and all(near(point, losses, FAR) for point in hull):
            seen["explosion"] += 1
            picture.save(os.path.join(scratch, "explosion.ppm"))
        words = level_words(picture)
        if len(words) > 300:
            digit, _ = which_digit(words, templates)
            seen["signs"].append(digit)
            if digit == "2":
                picture.save(os.path.join(scratch, "level-2.ppm"))
    count, err = watch(args, scratch, "on", True, replay, last["ticks"], inspect_on)
    check("went otherwise" not in err, f"the replay went otherwise with the effects on: {err}")
    check(seen["debris"] >= 3, f"debris in only {seen['debris']} of {count} screenshots")
    check(seen["explosion"] >= 1, f"no explosion where a ship was lost in {count} screenshots")
    digits = seen["signs"]
    check("2" in digits and ("1" not in digits or digits.index("2") > digits.index("1")), f"no \"Level 2\" after level 1: {digits}")
    log(f"effects on: debris in {seen['debris']}, an explosion in {seen['explosion']} of {count} screenshots, "
        f"the level's sign read as {digits.count('1')} times 1 then {digits.count('2')} times 2; the replay agreed to its end")

    def inspect_off(picture, number):
        check(len(squares(picture, (SPARK, EMBER, HULL, FIREBALL))) <= 2, f"effect colours with the effects off (screenshot {number})")
        check(len(level_words(picture)) < 40, f"a level sign with the effects off (screenshot {number})")
    count, err = watch(args, scratch, "off", False, replay, last["ticks"], inspect_off)
    check("went otherwise" not in err, f"the replay went otherwise with the effects off: {err}")
    log(f"effects off: none of them in {count} screenshots; the replay agreed to its end")


def flame_pixels(picture, top, bottom):
    """The flame's bright core, in the ship's column (it starts pointing up, in the middle)."""
    return [(x, y) for y in range(top, bottom) for x in range(310, 331) if distance(picture.at(x, y), (255, 236, 170)) < 30]


def thrust_once(args, scratch, name, effects):
    session = session_for(args, scratch, name, effects)
    try:
        session.launch(["--seed", "11"], XDG_CONFIG_HOME=session.config, XDG_DATA_HOME=session.data)
        session.find_window()
        session.keys("ctrl+n", "ctrl+p")
        time.sleep(0.5)
        # Up held while the game runs a little, then paused with it still held: the picture stands still.
        session.keys("ctrl+p")
        session.xdotool("keydown", "Up")
        time.sleep(0.25)
        session.keys("ctrl+p")
        first = field_of(session)
        picture = wait_for("the paused field", lambda: (lambda shot: shot if shot.pixels == first.pixels else None)(field_of(session)))
        picture.save(os.path.join(scratch, f"thrust-{name}.ppm"))
        session.xdotool("keyup", "Up")
        # Then a while of turning and firing, rocks broken with the effects on or off.
        session.keys("ctrl+p")
        session.xdotool("keydown", "Left")
        session.xdotool("keydown", "space")
        time.sleep(6)
        session.xdotool("keyup", "space")
        session.xdotool("keyup", "Left")
        session.quit_and_wait()
        return picture
    finally:
        session.close()


def flame_mode(args, scratch):
    on = thrust_once(args, scratch, "on", True)
    core = flame_pixels(on, 0, FIELD_H)
    check(len(core) >= 8, f"no flame in the ship's column while Up is held ({len(core)} pixels)")
    # The ship points up, so the flame is below its middle: the lowest of the ship's bright parts.
    ship_rows = [y for y in range(FIELD_H) for x in range(300, 341) if distance(on.at(x, y), (190, 212, 242)) < 60]
    log(f"effects on: the flame's core {len(core)} pixels, rows {min(y for _, y in core)}-{max(y for _, y in core)}")
    if ship_rows:
        check(sum(y for _, y in core) / len(core) > sum(ship_rows) / len(ship_rows), "the flame is not behind the ship")
    off = thrust_once(args, scratch, "off", False)
    check(len(flame_pixels(off, 0, FIELD_H)) < 3, "a flame with the effects off")
    log("effects off: no flame")

    replays = glob.glob(os.path.join(scratch, "data-on", "rockfield", "replays", "*.replay"))
    check(len(replays) == 1, f"one replay should have been recorded with the effects on, not {replays}")
    status, out, err = sim(args, "--verify", replays[0])
    check(status == 0 and "agrees to the end" in out, f"the game played with the effects on does not verify: {out}{err}")
    score = int(re.search(r"score (\d+)", out).group(1))
    check(score > 0, f"no rock was broken in the game played with the effects on: {out}")
    log(f"the game played with the effects on verifies: {out.strip()}")


def title_letters(resources):
    """The gold pixels of the title's name on the title picture."""
    intro = convert(os.path.join(resources, "IntroScreen.tiff"), "-resize", f"{FIELD_W}x{FIELD_H}!")
    points = [(x, y) for y in range(0, 212) for x in range(FIELD_W)
              if (lambda r, g, b: r > 150 and g > 60 and b < 0.6 * r and r - b > 80)(*intro.at(x, y))]
    return intro, points


def amber(pixel):
    """The signs' amber, also where a thin edge covers only part of a pixel."""
    red, green, blue = pixel
    return red >= 120 and 0.55 * red <= green <= 0.8 * red and blue <= 0.4 * red


def amber_boxes(picture, under):
    """The boxes of every sign's amber edge: amber that the picture under it has not."""
    edge = [(x, y) for y in range(FIELD_H) for x in range(FIELD_W) if amber(picture.at(x, y)) and not amber(under.at(x, y))]
    boxes = []
    for members in groups(edge):
        xs, ys = [x for x, _ in members], [y for _, y in members]
        # A board's outline, not the amber words on it.
        if len(members) >= 100 and max(xs) - min(xs) >= 60 and max(ys) - min(ys) >= 30:
            boxes.append((min(xs), min(ys), max(xs), max(ys)))
    return boxes


def game_over_mode(args, scratch):
    replay = os.path.join(FIXTURES, "ends-in-game-over.replay")
    status, out, err = sim(args, "--verify", replay)
    check(status == 0, f"the fixture does not verify: {out}{err}")
    intro, letters = title_letters(args.resources)
    session = session_for(args, scratch, "over", True)
    trace = os.path.join(scratch, "trace")
    os.makedirs(trace)
    try:
        session.launch(["--replay", replay, "--trace", trace], XDG_CONFIG_HOME=session.config, XDG_DATA_HOME=session.data)
        session.find_window()
        wait_for("the replay's end", lambda: os.path.exists(os.path.join(trace, "final-state.json")), limit=4 * WAIT)
        with open(os.path.join(trace, "final-state.json")) as file:
            last = json.load(file)
        check(last["lives"] == 0, "the fixture does not end in a game over")

        # Once the explosion is over, the field stands still.
        def settled():
            first = field_of(session)
            time.sleep(0.3)
            picture = field_of(session)
            return picture if picture.pixels == first.pixels and len(amber_boxes(picture, intro)) >= 2 else None
        picture = wait_for("the Game Over and Replay signs", settled)
        picture.save(os.path.join(scratch, "game-over.ppm"))
        session.quit_and_wait()
    finally:
        session.close()
    boxes = amber_boxes(picture, intro)
    xs, ys = [x for x, _ in letters], [y for _, y in letters]
    name_box = (min(xs), min(ys), max(xs), max(ys))
    ship = last["player"]["frame"]
    ship_box = (ship[0], FIELD_H - ship[1] - ship[3], ship[0] + ship[2], FIELD_H - ship[1])

    def overlap(a, b):
        return a[0] <= b[2] and b[0] <= a[2] and a[1] <= b[3] and b[1] <= a[3]
    for box in boxes:
        check(not overlap(box, name_box), f"a sign at {box} covers the title's name at {name_box}")
        check(not overlap(box, ship_box), f"a sign at {box} covers the ship at {ship_box}")
    check(not any(overlap(a, b) for i, a in enumerate(boxes) for b in boxes[i + 1:]), f"signs over each other: {boxes}")
    # Every letter as the title picture has it, but where a rock of the frozen game lies on it.
    rocks = [(r["loc"][0], FIELD_H - r["loc"][1], r["frame"][2] / 2) for r in last["roids"]]
    shown = [p for p in letters if not any(math.hypot(p[0] - x, p[1] - y) <= radius + 2 for x, y, radius in rocks)]
    same = sum(1 for x, y in shown if distance(picture.at(x, y), intro.at(x, y)) < 60)
    check(same >= 0.98 * len(shown), f"only {same} of the title's {len(shown)} letter pixels in sight")
    log(f"game over: signs at {boxes}, the title's name at {name_box} whole ({same} of {len(shown)} letter pixels as drawn), "
        f"the ship at {ship_box} clear")


MODES = {"breaks": breaks_mode, "flame": flame_mode, "game-over": game_over_mode}


def main():
    return run_script(__doc__, MODES, ("Xvfb", "xdotool", "xprop", "import", "convert", "openbox"),
                      prefix="rockfield-effects-", paths=("program", "sim", "resources"))


if __name__ == "__main__":
    sys.exit(main())
