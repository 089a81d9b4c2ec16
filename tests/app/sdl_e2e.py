#!/usr/bin/env python3
"""SDL in the real program, on a virtual X server.

    sdl_e2e.py MODE --program PATH --resources DIR

missing   the program does not need SDL to start (it is not among the libraries the loader
          maps); where the library cannot be loaded the game still plays, silently, and says
          so in one line naming the library and the loader's reason
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import Session, audio_size, check, log, run_script  # noqa: E402

LIBRARY = "libSDL2-2.0.so.0"


def needed_libraries(program):
    result = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"readelf -d {program}: {result.stderr.strip()}")
    return [line.split("[", 1)[1].rstrip("]") for line in result.stdout.splitlines() if "(NEEDED)" in line]


def mapped_sdl(pid):
    with open(f"/proc/{pid}/maps") as file:
        return [line.split()[-1] for line in file if "libSDL2" in line]


def missing(args, scratch):
    needed = needed_libraries(args.program)
    check(needed and not any(name.startswith("libSDL2") for name in needed), f"the program needs {needed}")
    log(f"the program needs {len(needed)} libraries, SDL not among them")

    # A file of the library's name that is no library, found first on the loader's path.
    fake = os.path.join(scratch, "lib")
    os.makedirs(fake)
    open(os.path.join(fake, LIBRARY), "w").close()
    session = Session(args, scratch)
    session.start_x()
    try:
        session.launch(LD_LIBRARY_PATH=fake)
        session.find_window()
        session.keys("ctrl+n")
        for _ in range(5):
            session.keys("space")
            time.sleep(0.1)
        time.sleep(1.0)
        check(session.program.poll() is None, f"the game ended with status {session.program.returncode}: {session.stderr()}")
        check(not mapped_sdl(session.program.pid), "SDL was loaded all the same")
        check(audio_size(session) == 0, "something was played")
        session.quit_and_wait()
    finally:
        session.close()
    said = [line for line in session.stderr().splitlines() if line.startswith("rockfield:")]
    expected = (f"rockfield: cannot load {LIBRARY} ({os.path.join(fake, LIBRARY)}: file too short); "
                "playing silently, without game controllers")
    check(said == [expected], f"not the one line about SDL: {said!r}")
    log(f"without SDL the game played, silently: {said[0]}")


MODES = {"missing": missing}


def main():
    return run_script(__doc__, MODES, ("Xvfb", "xdotool", "readelf"), prefix="rockfield-e2e-sdl-")

if __name__ == "__main__":
    sys.exit(main())
