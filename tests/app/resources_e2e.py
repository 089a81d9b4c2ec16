#!/usr/bin/env python3
"""The real program and the simulator against spoilt resources and lost outputs.

Modes:
  hostile-interface  interface files written to do harm: one line, status 1, never a hang
  huge-resources     a 100 GB sparse picture and a 4 GiB sound: refused at once, the game plays
  window-destroyed   another X client destroys the window: the program ends with status 0
  trace-fifo         --trace into a folder where a frame's name is a FIFO: that frame is said
                     in one line, the game plays on, Ctrl+Q quits
  style-sheet        Qt's -stylesheet option, with an empty sheet and a real one: plays, and
                     Ctrl+Q ends the program with status 0
  sim-output         the simulator with its output full, closed, a FIFO or a device: status 2;
                     --verify with its output full the same

Uses the session helpers of e2e.py (Xvfb, xdotool, ImageMagick). Only the processes started
here are ended, by their own ids.
"""

import ctypes
import os
import stat
import subprocess
import sys
import time

import e2e
from e2e import WAIT, Failure, Session, check, log, make_resources, wait_for

OFFSCREEN = {"QT_QPA_PLATFORM": "offscreen"}


def interface_text(args):
    with open(os.path.join(args.resources, "MainWindow.ui"), "rb") as file:
        return file.read()


def refusal_with_file(args, scratch, what, name, contents, expected, folder_name=None):
    folder = make_resources(scratch, args, folder_name or name)
    path = os.path.join(folder, "MainWindow.ui")
    if callable(contents):
        contents(path)
    else:
        with open(path, "wb") as file:
            file.write(contents)
    e2e.expect_refusal(args, scratch, what, expected, ROCKFIELD_RESOURCES=folder, **OFFSCREEN)


def hostile_interface(args, scratch):
    text = interface_text(args)
    connection = (b"<connections><connection><sender>actionNewGame</sender><signal>triggered()</signal>"
                  b"<receiver>MainWindow</receiver><slot>deleteLater()</slot></connection></connections>")
    refusal_with_file(args, scratch, "connection that frees the window", "connection",
                      text.replace(b"<connections/>", connection), "no connection from")
    fifo_picture = (b'<widget class="QLabel" name="scoreLabel"><property name="pixmap"><pixmap>'
                    + os.path.join(scratch, "picture-fifo").encode() + b"</pixmap></property>")
    os.mkfifo(os.path.join(scratch, "picture-fifo"))
    refusal_with_file(args, scratch, "picture from a FIFO", "fifo",
                      text.replace(b'<widget class="QLabel" name="scoreLabel">', fifo_picture), "names a file")
    inner = b'<widget class="GameViewHost" name="gameView"/>'
    refusal_with_file(args, scratch, "10000 nested layouts", "nested",
                      b'<ui version="4.0"><widget class="QWidget" name="top">' + b'<layout class="QVBoxLayout"><item>' * 10000
                      + inner + b"</item></layout>" * 10000 + b"</widget></ui>", "nests elements more than")

    def sparse(path):
        with open(path, "wb") as file:
            file.truncate(100 << 30)
    refusal_with_file(args, scratch, "100 GB sparse interface file", "sparse", sparse, "is larger than the 1 MB")
    # A folder whose name has a newline: the message stays on one line, the newline escaped.
    refusal_with_file(args, scratch, "folder with a newline", "newline", text[:len(text) // 2], "new\\x0aline",
                      folder_name="new\nline")
    missing = make_resources(scratch, args, "missing\nfile")
    e2e.expect_refusal(args, scratch, "no interface file in a folder with a newline", "missing\\x0afile",
                       ROCKFIELD_RESOURCES=missing, **OFFSCREEN)


def peak_memory_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def huge_resources(args, scratch):
    keep = [name for name in os.listdir(args.resources)
            if name not in ("roid.tiff", "Glass.wav", "rockfield.png") and os.path.isfile(os.path.join(args.resources, name))]
    folder = make_resources(scratch, args, "huge", keep)
    for name in ("roid.tiff", "rockfield.png"):
        with open(os.path.join(folder, name), "wb") as file:
            file.truncate(100 << 30)
    with open(os.path.join(folder, "Glass.wav"), "wb") as file:
        file.write(b"RIFF\xf8\xff\xff\xffWAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00"
                   b"data\xd4\xff\xff\xff")
        file.truncate(4 << 30)

    session = Session(args, scratch)
    try:
        session.start_x()
        session.launch(ROCKFIELD_RESOURCES=folder)
        session.find_window()
        first = session.screenshot()
        started = time.monotonic()
        session.keys("ctrl+n")
        moved = wait_for("the game to move", lambda: not e2e.same_field(session.screenshot(), first), interval=0.2)
        log(f"New Game to a moving field in {time.monotonic() - started:.2f} s (screenshots included)")
        check(moved, "the game did not play")
        peak = peak_memory_kb(session.program.pid)
        log(f"peak memory {peak / 1024:.0f} MB with a 100 GB picture, a 100 GB icon and a 4 GiB sound")
        session.quit_and_wait()
        complaints = [line for line in session.stderr().splitlines() if line.startswith("rockfield:")]
        check(any("roid.tiff" in line and "larger than the 16 MB" in line for line in complaints),
              f"no line about the picture: {complaints}")
        check(any("Glass.wav" in line and "larger than the 16 MB" in line for line in complaints),
              f"no line about the sound: {complaints}")
        check(any("rockfield.png" in line and "larger than the 16 MB" in line for line in complaints),
              f"no line about the icon: {complaints}")
        check(len(complaints) == 3, f"each refused file is said once: {complaints}")
    finally:
        session.close()


def destroy_window(display, window):
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    check(connection, f"cannot open {display}")
    x11.XDestroyWindow(connection, int(window))
    x11.XSync(connection, 0)
    x11.XCloseDisplay(connection)


def window_destroyed(args, scratch):
    session = Session(args, scratch)
    try:
        session.start_x()
        session.launch()
        session.find_window()
        # Another client sizes the window far past its largest size: it comes back within it.
        session.xdotool("windowsize", session.window, "32767", "32767")

        def bounded():
            geometry = subprocess.run(["xdotool", "getwindowgeometry", session.window], env=session.environment(),
                                      capture_output=True, text=True, timeout=WAIT).stdout
            size = [line.split()[-1] for line in geometry.splitlines() if "Geometry:" in line]
            width, height = (int(n) for n in size[0].split("x")) if size else (0, 0)
            return (width, height) if 0 < width <= 8192 and 0 < height <= 8192 else None
        log(f"window sized to 32767 by 32767 came back to {wait_for('the window back within bounds', bounded)}")
        session.keys("ctrl+n")
        destroy_window(session.display, session.window)
        try:
            status = session.program.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("the program ran on with its window destroyed")
        check(status == 0, f"status {status} once the window was destroyed: {session.stderr()}")
        lines = [line for line in session.stderr().splitlines() if line.startswith("rockfield:")]
        check(any("destroyed" in line for line in lines), f"no word of the destroyed window: {lines}")
        log(f"window destroyed: status 0, {lines[-1]}")
    finally:
        session.close()


def in_play(args, scratch, arguments):
    """A session whose program, started with the arguments, has begun a game."""
    session = Session(args, scratch)
    try:
        session.start_x()
        session.launch(arguments)
        session.find_window()
        session.keys("ctrl+n")
    except BaseException:
        session.close()
        raise
    return session


def style_sheet(args, scratch):
    # Qt's own options go to Qt: a style sheet, even an empty one, plays and quits cleanly.
    sheets = {"empty": b"", "coloured": b"QMenu { background: #203040; } QLabel { color: #e0e0e0; }"}
    for name, text in sheets.items():
        path = os.path.join(scratch, f"{name}.qss")
        with open(path, "wb") as file:
            file.write(text)
        session = in_play(args, scratch, ["-stylesheet", path])
        try:
            session.quit_and_wait()
            log(f"-stylesheet with the {name} sheet: quit with status 0")
        finally:
            session.close()


def trace_fifo(args, scratch):
    trace = os.path.join(scratch, "trace")
    os.makedirs(trace)
    os.mkfifo(os.path.join(trace, "frame-000100.png"))
    # The state is replaced whole each time, never written through what is there.
    os.mkfifo(os.path.join(trace, "state.json"))
    session = in_play(args, scratch, ["--trace", trace])
    try:
        # The frame after the FIFO's is written: the game never waited on it.
        wait_for("frame-000200.png", lambda: os.path.isfile(os.path.join(trace, "frame-000200.png")))
        session.quit_and_wait()
        check(stat.S_ISFIFO(os.lstat(os.path.join(trace, "frame-000100.png")).st_mode), "the FIFO was replaced")
        check(stat.S_ISREG(os.lstat(os.path.join(trace, "state.json")).st_mode), "state.json is not a regular file")
        complaints = [line for line in session.stderr().splitlines() if line.startswith("rockfield:")]
        check(len(complaints) == 1 and "frame-000100.png" in complaints[0] and "not a regular file" in complaints[0],
              f"not one line about the FIFO: {complaints}")
        log(f"--trace past a FIFO: {complaints[0]}")
    finally:
        session.close()


def run_sim(args, script, what, stdout=subprocess.DEVNULL, preexec=None, arguments=("-",)):
    try:
        result = e2e.run([args.sim, *arguments], input=script.encode(), stdout=stdout, stderr=subprocess.PIPE, timeout=WAIT,
                         preexec_fn=preexec, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    except subprocess.TimeoutExpired:
        raise Failure(f"{what}: the simulator did not end")
    lines = [line for line in result.stderr.decode(errors="replace").splitlines() if line.startswith("rockfield-sim:")]
    return result.returncode, lines


def expect_sim_failure(args, what, script, expected, **kwargs):
    status, lines = run_sim(args, script, what, **kwargs)
    check(status == 2, f"{what}: status {status}, {lines}")
    check(len(lines) == 1 and expected in lines[0], f"{what}: {lines} does not say {expected!r}")
    log(f"{what}: {lines[0]}")


def sim_output(args, scratch):
    state = "new\ntick 2\nstate\n"
    with open("/dev/full", "wb") as full:
        expect_sim_failure(args, "output on /dev/full", state, "cannot write the output: No space left on device", stdout=full)
        # A verdict lost on the way out is no verdict.
        replay = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sim", "scripts", "game.replay")
        expect_sim_failure(args, "--verify on /dev/full", "", "cannot write the output: No space left on device", stdout=full,
                           arguments=("--verify", replay))
    expect_sim_failure(args, "output closed", state, "standard output is closed", preexec=lambda: os.close(1))
    fifo = os.path.join(scratch, "picture.png")
    os.mkfifo(fifo)
    expect_sim_failure(args, "render to a FIFO", f"new\nrender {fifo}\n", "is not a regular file")
    expect_sim_failure(args, "render to a device", "new\nrender /dev/null\n", "is not a regular file")
    picture = os.path.join(scratch, "field.png")
    status, lines = run_sim(args, f"new\nrender {picture}\n", "render to a file")
    check(status == 0 and not lines and os.path.getsize(picture) > 1000, f"render to a file: status {status}, {lines}")
    missing = os.path.join(scratch, "no\nscript")
    result = e2e.run([args.sim, missing], capture_output=True, timeout=WAIT)
    lines = result.stderr.decode().splitlines()
    check(result.returncode == 2 and len(lines) == 1 and "no\\x0ascript" in lines[0], f"script with a newline: {lines}")
    log(f"missing script with a newline: {lines[0]}")


MODES = {
    "hostile-interface": hostile_interface,
    "huge-resources": huge_resources,
    "window-destroyed": window_destroyed,
    "sim-output": sim_output,
    "trace-fifo": trace_fifo,
    "style-sheet": style_sheet,
}


def main():
    return e2e.run_script(__doc__, MODES, ("Xvfb", "xdotool", "import"), prefix="rockfield-resources-", paths=("program", "sim", "resources"))


if __name__ == "__main__":
    sys.exit(main())
