#!/usr/bin/env python3
"""The house's layers, checked from the includes.

Every C++ file of the program belongs to one layer, found from its path (the first row of
LAYERS whose pattern matches). The build has one include root, the repository's: each
`#include "..."` names its header by its path from there ("Platform/Image.h"), and the layer
of that header must be one the including layer may use. Toolkit headers (<Q...>, <SDL...>)
are checked against what each layer may include of the toolkit. Everywhere, tests and
benchmarks too, an include that does not name its header from the root is refused, and so are
two headers of the same name. The records' and the tools' CMakeLists.txt link none of the
window's features.

    check_layers.py [--root DIR]      exits 1 with one line for each wrong include
    check_layers.py --self-test       shows that a planted wrong include is caught
"""
import argparse
import fnmatch
import pathlib
import re
import shutil
import sys
import tempfile

# (layer, path patterns) in the order they are tried; a file that matches none is not checked.
LAYERS = [
    # The program's entry and the shell's wiring: every feature made and connected in one place,
    # handed to the program's start-up (Platform/Start).
    ("program", ["Shell/Program/*"]),
    ("game", ["Source/*"]),
    # The field's widget on Qt: the game view's host, its placement, its redrawn areas, its keys
    # and the run loop.
    ("platform-field", ["Platform/Field/*"]),
    # The sounds on the speakers: the mixer, its SDL output, the sound files, SDL loaded late.
    ("platform-audio", ["Platform/Audio/*"]),
    # The main window from the interface file: read and checked, then the game view, the number
    # displays and the commands bound to it.
    ("platform-interface", ["Platform/Interface/*"]),
    # The program's start-up on Qt: the command line, the display, the window loaded and shown,
    # the hooks the shell's wiring is handed through.
    ("platform-start", ["Platform/Start/*"]),
    ("platform", ["Platform/*"]),
    # The records: replay file, script, state, digest, recorder and the game's phase, the score
    # table's text and store, and the player's files written whole. The simulator and the
    # window's features both use them.
    ("records", ["Records/*"]),
    ("shell", ["Shell/*"]),
    ("sim", ["tools/sim/*"]),
    ("board", ["tools/board/*"]),
    ("assets", ["tools/assets/*"]),
]

# What each layer may include of the project's own layers.
MAY_USE = {
    "program": {"program", "shell", "records", "platform-start", "platform-interface", "platform-field", "platform-audio", "platform", "game"},
    "game": {"game", "platform"},
    "platform": {"platform"},
    "platform-field": {"platform-field", "platform"},
    "platform-audio": {"platform-audio", "platform"},
    "platform-interface": {"platform-interface", "platform-field", "platform"},
    "platform-start": {"platform-start", "platform-interface", "platform-field", "platform-audio", "platform"},
    "records": {"records", "game", "platform"},
    "shell": {"shell", "records", "platform-start", "platform-interface", "platform-field", "platform-audio", "platform", "game"},
    "sim": {"sim", "records", "game", "platform"},
    "board": {"board", "sim", "records", "game", "platform"},
    "assets": {"assets"},
}

# The toolkit headers each layer may include, as patterns on the name inside <...>; a layer not
# named here may include any. The game sees no toolkit at all; the records Qt Core only; the
# simulator has no widgets and no sound device.
TOOLKIT = re.compile(r"^(Q[A-Za-z]*|Qt[A-Za-z]*/.*|SDL.*)$")
TOOLKIT_ALLOWED = {
    "game": [],
    "records": ["QtCore/*", "Q[A-Z]*"],
    "sim": ["QtCore/*", "QtGui/*", "Q[A-Z]*"],
}
# Widget and sound headers, refused to the layers above wherever their bare class name is used.
WIDGETS = re.compile(r"^(QtWidgets/.*|QtUiTools/.*|SDL.*|Q(Widget|MainWindow|Dialog|Menu|MenuBar|Action|Label|"
                     r"PushButton|Application|LineEdit|TableWidget|TabWidget|Layout|BoxLayout|"
                     r"VBoxLayout|HBoxLayout|GridLayout|FormLayout|CheckBox|ComboBox|Slider|"
                     r"SpinBox|MessageBox|UiLoader|AbstractButton|Frame|ScrollArea|"
                     r"DialogButtonBox|KeySequenceEdit|ToolButton|StyleFactory|Style)\b.*)$")

# Picture, font and window-system headers of Qt Gui, refused to the records wherever their bare
# class name is used: what a game leaves is read the same without a screen.
GUI = re.compile(r"^(QtGui/.*|Q(GuiApplication|Image|ImageReader|ImageWriter|Pixmap|Bitmap|Picture|Painter|"
                 r"PainterPath|Pen|Brush|Color|Colormap|Font|FontMetrics|FontMetricsF|FontDatabase|"
                 r"Palette|Icon|Cursor|Screen|Window|KeyEvent|KeySequence|Transform|Polygon|PolygonF|"
                 r"Region|RawFont|TextLayout|TextDocument|Clipboard|OpenGL.*|Vulkan.*)\b.*)$")
TOOLKIT_REFUSED = {"records": GUI}

# The libraries a layer's CMakeLists.txt may not link: the records and the tools are built
# without the window's features (nor the records without the program on Qt and SDL).
SHELL_LIBRARY = re.compile(r"\brockfield_shell_\w+")
CMAKE_REFUSED = {
    "records": re.compile(r"\b(rockfield_shell_\w+|rockfield_app\w*|Qt6::(Gui|Widgets|UiTools)|SDL2::\w+)"),
    "sim": SHELL_LIBRARY,
    "board": SHELL_LIBRARY,
}

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
CHECKED_FOLDERS = ["Source", "Platform", "Records", "Shell", "tools", "tests", "bench"]


def layer_of(relative):
    for layer, patterns in LAYERS:
        if any(fnmatch.fnmatch(relative, pattern) for pattern in patterns):
            return layer
    return None


def sources(root):
    for folder in CHECKED_FOLDERS:
        base = root / folder
        if base.is_dir():
            for path in sorted(base.rglob("*")):
                if path.suffix in SOURCE_SUFFIXES and path.is_file():
                    yield path


def check(root):
    root = root.resolve()
    files = list(sources(root))
    faults = []
    by_name = {}
    for path in files:
        if path.suffix in {".h", ".hpp"}:
            by_name.setdefault(path.name, []).append(path.relative_to(root).as_posix())
    for name, paths in sorted(by_name.items()):
        if len(paths) > 1:
            faults.append(f"{paths[0]}: two headers are named {name}: {', '.join(paths)}")
    lists = [path for folder in CHECKED_FOLDERS if (root / folder).is_dir() for path in sorted((root / folder).rglob("CMakeLists.txt"))]
    for path in lists:
        relative = path.relative_to(root).as_posix()
        refused = CMAKE_REFUSED.get(layer_of(relative))
        if refused is None:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in refused.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            faults.append(f"{relative}:{line}: the {layer_of(relative)} layer links {match.group(0)}")
    for path in files:
        relative = path.relative_to(root).as_posix()
        layer = layer_of(relative)
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            kind, name = match.groups()
            line = text.count("\n", 0, match.start()) + 1
            where = f"{relative}:{line}"
            if kind == "<":
                if not TOOLKIT.match(name):
                    continue
                if layer == "platform" and path.suffix in {".h", ".hpp"}:
                    # The platform core's headers are what the game sees: Qt stays in its .cpp files.
                    faults.append(f"{where}: the platform core's header includes the toolkit's <{name}>")
                    continue
                allowed = TOOLKIT_ALLOWED.get(layer)
                if allowed is None:
                    continue
                refused = TOOLKIT_REFUSED.get(layer)
                if WIDGETS.match(name) or (refused and refused.match(name)) or not any(fnmatch.fnmatch(name, p) for p in allowed):
                    faults.append(f"{where}: the {layer} layer includes the toolkit's <{name}>")
                continue
            target = root / name
            if not target.is_file():
                faults.append(f"{where}: \"{name}\" is not a header's path from the repository's root")
                continue
            if layer is None:
                continue
            target_layer = layer_of(target.relative_to(root).as_posix())
            if target_layer is not None and target_layer not in MAY_USE[layer]:
                faults.append(f"{where}: the {layer} layer includes \"{name}\", of the {target_layer} layer")
    return faults


def self_test(root):
    """A copy of the tree with one wrong include planted in each kind of lower layer."""
    plants = [
        ("Source/ZDPlayer.cpp", '#include "Platform/Field/GameViewHost.h"\n', "the game layer includes \"Platform/Field/GameViewHost.h\""),
        ("Platform/Random.cpp", '#include "Source/ZDGameView.h"\n', "the platform layer includes \"Source/ZDGameView.h\""),
        # The platform core never sees the rooms on Qt, nor they the shell, and each room uses
        # only those its library links.
        ("Platform/Random.cpp", '#include "Platform/Audio/SoundMixer.h"\n', "the platform layer includes \"Platform/Audio/SoundMixer.h\""),
        ("Platform/Start/CommandLine.cpp", '#include "Shell/Window/HelpMenu.h"\n', "the platform-start layer includes \"Shell/Window/HelpMenu.h\""),
        ("Platform/Field/RedrawAreas.cpp", '#include "Platform/Interface/MainInterface.h"\n', "the platform-field layer includes \"Platform/Interface/MainInterface.h\""),
        ("Platform/Audio/SoundMixer.cpp", '#include "Platform/Field/KeyFilter.h"\n', "the platform-audio layer includes \"Platform/Field/KeyFilter.h\""),
        ("Platform/Interface/EarlyWindow.cpp", '#include "Platform/Start/ShellHooks.h"\n', "the platform-interface layer includes \"Platform/Start/ShellHooks.h\""),
        ("Source/ZDRoid.cpp", "#include <QPainter>\n", "the game layer includes the toolkit's <QPainter>"),
        ("Records/ReplayFile.cpp", "#include <QWidget>\n", "the records layer includes the toolkit's <QWidget>"),
        ("Records/ScoreStore.cpp", "#include <QImage>\n", "the records layer includes the toolkit's <QImage>"),
        ("Records/Recorder.cpp", '#include "Shell/Replay/WindowReplays.h"\n', "the records layer includes \"Shell/Replay/WindowReplays.h\""),
        ("tools/sim/Simulator.cpp", '#include "Shell/Window/GameState.h"\n', "the sim layer includes \"Shell/Window/GameState.h\""),
        ("tools/sim/CMakeLists.txt", "target_link_libraries(rockfield-sim PRIVATE rockfield_shell_replay)\n", "the sim layer links rockfield_shell_replay"),
        ("Platform/TurnedPictures.h", "#include <QImage>\n", "the platform core's header includes the toolkit's <QImage>"),
        ("tests/unit/RandomTest.cpp", '#include "Random.h"\n', "\"Random.h\" is not a header's path from the repository's root"),
        ("tools/assets/SplitMix.h", "", None),
    ]
    ok = True
    with tempfile.TemporaryDirectory() as scratch:
        copy = pathlib.Path(scratch) / "tree"
        for folder in CHECKED_FOLDERS:
            if (root / folder).is_dir():
                shutil.copytree(root / folder, copy / folder)
        if check(copy):
            print("check_layers: the copied tree is not clean to begin with", file=sys.stderr)
            return 1
        for relative, line, expected in plants:
            target = copy / relative
            if expected is None:
                # A second header of the same name, in another room.
                twin = copy / "Shell" / "Replay" / target.name
                shutil.copy(target, twin)
                faults = check(copy)
                twin.unlink()
                expected = f"two headers are named {target.name}"
                line = f"a second {target.name}"
            else:
                original = target.read_text(encoding="utf-8")
                target.write_text(line + original, encoding="utf-8")
                faults = check(copy)
                target.write_text(original, encoding="utf-8")
            if not any(expected in fault for fault in faults):
                print(f"check_layers: planting {line.strip()} in {relative} was not caught", file=sys.stderr)
                ok = False
            else:
                print(f"caught: {next(fault for fault in faults if expected in fault)}")
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path, default=pathlib.Path(__file__).resolve().parents[2])
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test(args.root)
    faults = check(args.root)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check_layers: {len(faults)} include(s) go up a layer", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
