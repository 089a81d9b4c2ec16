#!/usr/bin/env python3
"""What `make install` and `make uninstall` do, on a scratch prefix.

    check_install.py MODE --build DIR --source DIR --prefix DIR

layout         every file where it belongs, the programs stripped with their debug symbols
               beside them under lib/debug, the installed program reading its own data
               folder; then uninstall leaves the prefix as it was, other programs' files and
               all, and a second uninstall says there is nothing to remove
desktop-files  the installed desktop entry, AppStream metainfo and manual pages pass their
               validators, and the scalable icon draws the same picture as the 256 px one
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **options)


def snapshot(folder):
    """Every path below folder, with its kind and, for files, its bytes."""
    found = {}
    for base, folders, files in os.walk(folder):
        for name in folders:
            found[os.path.relpath(os.path.join(base, name), folder)] = "folder"
        for name in files:
            path = os.path.join(base, name)
            with open(path, "rb") as data:
                found[os.path.relpath(path, folder)] = data.read()
    return found


def record(args):
    # Its own record, so that the test never touches what a developer installed from the build.
    return dict(os.environ, ROCKFIELD_INSTALL_RECORD=args.prefix + ".record")


def install(args):
    result = run(os.path.join(args.source, "packaging", "install-tree"), args.build, args.prefix, env=record(args))
    check(result.returncode == 0, f"install-tree failed ({result.returncode}):\n{result.stderr}")


def uninstall(args):
    return run(os.path.join(args.source, "packaging", "uninstall-tree"), args.build, env=record(args))


def sections(path):
    listing = run("readelf", "-S", "-W", path).stdout
    return set(re.findall(r"\]\s+(\.\S+)", listing))


def build_id(path):
    found = re.search(r"Build ID:\s*([0-9a-f]+)", run("readelf", "-n", path).stdout)
    check(found, f"{path} has no build id")
    return found.group(1)


WANTED = [
    "games/rockfield", "games/rockfield-sim",
    "share/rockfield/MainWindow.ui", "share/rockfield/rockfield.png",
    "share/rockfield/backdrop.tiff", "share/rockfield/IntroScreen.tiff",
    "share/rockfield/ship.tiff", "share/rockfield/roid.tiff", "share/rockfield/shot.tiff",
    "share/rockfield/Glass.wav", "share/rockfield/Ping.wav", "share/rockfield/Bonk.wav",
    "share/rockfield/Basso.wav", "share/rockfield/Pop.wav",
    "share/applications/rockfield.desktop",
    "share/icons/hicolor/scalable/apps/rockfield.svg",
    "share/man/man6/rockfield.6.gz", "share/man/man6/rockfield-sim.6.gz",
    "share/doc/rockfield/copyright", "share/doc/rockfield/changelog.gz",
] + [f"share/icons/hicolor/{size}x{size}/apps/rockfield.png" for size in (16, 24, 32, 48, 64, 128, 256)]


def layout(args):
    # Another program's files already in the prefix, in folders the game also installs into.
    shutil.rmtree(args.prefix, ignore_errors=True)
    if os.path.exists(args.prefix + ".record"):
        os.remove(args.prefix + ".record")
    os.makedirs(os.path.join(args.prefix, "share", "applications"))
    with open(os.path.join(args.prefix, "share", "applications", "other.desktop"), "w") as other:
        other.write("[Desktop Entry]\n")
    os.makedirs(os.path.join(args.prefix, "share", "icons", "hicolor", "48x48", "apps"))
    before = snapshot(args.prefix)

    install(args)
    for path in WANTED:
        check(os.path.isfile(os.path.join(args.prefix, path)), f"make install left out {path}")
    metainfo = os.listdir(os.path.join(args.prefix, "share", "metainfo"))
    check(len(metainfo) == 1 and metainfo[0].endswith(".metainfo.xml"), f"share/metainfo holds {metainfo}")

    for program in ("rockfield", "rockfield-sim"):
        path = os.path.join(args.prefix, "games", program)
        left = sections(path) & {".debug_info", ".debug_line", ".symtab", ".comment"}
        check(not left, f"the installed {program} is not stripped: it has {sorted(left)}")
        identity = build_id(path)
        debug = os.path.join(args.prefix, "lib", "debug", ".build-id", identity[:2], identity[2:] + ".debug")
        check(os.path.isfile(debug), f"no debug symbols for {program} at {debug}")
        check(build_id(debug) == identity, f"{debug} belongs to another build")
        check({".debug_info", ".symtab"} <= sections(debug), f"{debug} holds no symbols")

    # A spoilt interface file in the installed data folder: the installed program names that
    # file when it refuses it, so it reads its data from there and not from the source tree.
    interface = os.path.join(args.prefix, "share", "rockfield", "MainWindow.ui")
    with open(interface, "w") as spoilt:
        spoilt.write("not an interface file")
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "ROCKFIELD_RESOURCES", "WAYLAND_DISPLAY")}
    result = run(os.path.join(args.prefix, "games", "rockfield"), "-platform", "offscreen", env=environment)
    expected = f"rockfield: the interface file {interface} is not a valid interface file"
    check(result.returncode == 1 and expected in result.stderr,
          f"the installed program, with a spoilt {interface}: status {result.returncode}, stderr:\n{result.stderr}")

    result = uninstall(args)
    check(result.returncode == 0, f"uninstall-tree failed ({result.returncode}):\n{result.stderr}")
    after = snapshot(args.prefix)
    check(after == before, "uninstall did not leave the prefix as it was: "
          f"added {sorted(set(after) - set(before))}, lost {sorted(set(before) - set(after))}")

    result = uninstall(args)
    check(result.returncode == 1 and len(result.stderr.strip().splitlines()) == 1,
          f"a second uninstall: status {result.returncode}, stderr:\n{result.stderr}")


def desktop_files(args):
    shutil.rmtree(args.prefix, ignore_errors=True)
    if os.path.exists(args.prefix + ".record"):
        os.remove(args.prefix + ".record")
    install(args)
    try:
        share = os.path.join(args.prefix, "share")
        desktop = os.path.join(share, "applications", "rockfield.desktop")
        result = run("desktop-file-validate", desktop)
        check(result.returncode == 0 and not result.stdout.strip(), f"desktop-file-validate {desktop}:\n{result.stdout}{result.stderr}")

        metainfo = os.path.join(share, "metainfo", os.listdir(os.path.join(share, "metainfo"))[0])
        result = run("appstreamcli", "validate", "--no-net", metainfo)
        check(result.returncode == 0, f"appstreamcli validate {metainfo}:\n{result.stdout}{result.stderr}")

        for page in ("rockfield.6.gz", "rockfield-sim.6.gz"):
            path = os.path.join(share, "man", "man6", page)
            result = run("man", "--warnings=w", "-l", path, env=dict(os.environ, MANWIDTH="80"))
            check(result.returncode == 0 and not result.stderr.strip() and "EXIT STATUS" in result.stdout,
                  f"man -l {path}: status {result.returncode}\n{result.stderr}")

        # The scalable icon, drawn by another program, is the 256 px picture.
        with tempfile.TemporaryDirectory() as scratch:
            drawn = os.path.join(scratch, "svg.png")
            svg = os.path.join(share, "icons", "hicolor", "scalable", "apps", "rockfield.svg")
            result = run("rsvg-convert", "-w", "256", "-h", "256", "-o", drawn, svg)
            check(result.returncode == 0, f"rsvg-convert {svg}:\n{result.stderr}")
            png = os.path.join(share, "icons", "hicolor", "256x256", "apps", "rockfield.png")
            result = run("compare", "-metric", "RMSE", drawn, png, "null:")
            found = re.search(r"\(([0-9.e-]+)\)", result.stderr)
            check(found, f"compare {drawn} {png}: {result.stderr}")
            check(float(found.group(1)) < 0.02, f"the SVG icon differs from the 256 px one: RMSE {found.group(1)}")
    finally:
        uninstall(args)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["layout", "desktop-files"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--prefix", required=True)
    args = parser.parse_args()
    args.prefix = os.path.abspath(args.prefix)
    # Each mode has its own prefix and record, so the two may run at once.
    try:
        {"layout": layout, "desktop-files": desktop_files}[args.mode](args)
    except Failure as failure:
        print(f"check_install: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
