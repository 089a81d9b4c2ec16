#!/usr/bin/env python3
"""The player's settings and the sound device, in the real program on a virtual X server.

    e2e_controls.py MODE --program PATH --resources DIR

settings   the volume changed from the Sound menu's keys is heard and kept across a restart,
           and so is Mute; a spoilt settings file gives one line, the defaults, and is left
           as it was
audio      ALSA's own complaints stay off the terminal; the audio device is closed at the
           title and in a pause, and while a game runs it closes in the quiet and a shot opens
           it again

Each run has a scratch configuration folder (XDG_CONFIG_HOME) of its own.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import AUDIO_RATE, Session, audio_size, check, left_channel, log, loudest, run_script, wait_for  # noqa: E402

# One sound at full volume peaks at 23197 in its file, 13918 once mixed with headroom.
MIXED_PEAK = 13918


def settings_file(config):
    return os.path.join(config, "rockfield", "rockfield.conf")


def start(args, scratch, config, **env):
    session = Session(args, scratch)
    session.start_x()
    session.launch(XDG_CONFIG_HOME=config, **env)
    session.find_window()
    return session


def glass_peak(session):
    """The loudest sample of the new level's sound after Ctrl+N (the game is paused at once)."""
    before = audio_size(session)
    session.keys("ctrl+n", "ctrl+p")

    def heard():
        samples = left_channel(session, before)
        tail = samples[-int(0.3 * AUDIO_RATE):]
        return samples if len(samples) > AUDIO_RATE and loudest(samples) > 0 and loudest(tail) == 0 else None
    return loudest(wait_for("the new level's sound", heard))


def settings(args, scratch):
    config = os.path.join(scratch, "config")

    session = start(args, scratch, config)
    try:
        peak = glass_peak(session)
        check(abs(peak - MIXED_PEAK) <= 2, f"at full volume the sound peaks at {peak}, not {MIXED_PEAK}")
        # Three steps down: 70 of 100, heard as 0.7 squared.
        session.keys("ctrl+minus", "ctrl+minus", "ctrl+minus")
        wait_for("the volume in the settings file",
                 lambda: os.path.exists(settings_file(config)) and "volume=70" in open(settings_file(config)).read())
        session.quit_and_wait()
    finally:
        session.close()
    log(f"full volume: peak {peak}; Ctrl+- three times wrote volume=70")

    session = start(args, scratch, config)
    try:
        peak = glass_peak(session)
        wanted = round(MIXED_PEAK * 0.49)
        check(abs(peak - wanted) <= 0.02 * wanted, f"after a restart the sound peaks at {peak}, not {wanted}: the volume was not kept")
        session.keys("ctrl+m")
        wait_for("Mute in the settings file", lambda: "muted=true" in open(settings_file(config)).read())
        session.quit_and_wait()
    finally:
        session.close()
    log(f"restarted: peak {peak} (volume 70 kept); Ctrl+M wrote muted=true")

    session = start(args, scratch, config)
    try:
        before = audio_size(session)
        session.keys("ctrl+n", "ctrl+p")
        time.sleep(1.5)
        check(loudest(left_channel(session, before)) == 0, "muted, yet the new level's sound was heard")
        session.quit_and_wait()
        check("rockfield:" not in session.stderr(), f"unexpected complaints: {session.stderr()}")
    finally:
        session.close()
    log("restarted: Mute kept, nothing heard")

    # A spoilt file: the game starts with the defaults, says so once, and leaves the file.
    spoilt = b"\x00\xff garbage, not settings \xfe\n" * 20
    with open(settings_file(config), "wb") as file:
        file.write(spoilt)
    session = start(args, scratch, config)
    try:
        peak = glass_peak(session)
        check(abs(peak - MIXED_PEAK) <= 2, f"with a spoilt file the sound peaks at {peak}, not the default {MIXED_PEAK}")
        session.quit_and_wait()
        lines = [line for line in session.stderr().splitlines() if line.startswith("rockfield:")]
        check(len(lines) == 1 and "spoilt" in lines[0] and "default" in lines[0], f"not one line about the spoilt file: {lines}")
        with open(settings_file(config), "rb") as file:
            check(file.read() == spoilt, "the spoilt settings file was written over though no setting was changed")
    finally:
        session.close()
    log(f"spoilt file: {lines[0]}; defaults used, the file left as it was")


def audio_threads(pid):
    """SDL's audio threads in the program (SDLAudioP1 and the like)."""
    names = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as file:
                names.append(file.read().strip())
        except OSError:
            pass
    return [name for name in names if name.startswith("SDLAudio")]


def audio(args, scratch):
    config = os.path.join(scratch, "config")

    # The system's own sound, whatever there is; on a machine with none, one line of ours.
    session = start(args, scratch, config, SDL_AUDIODRIVER=None, SDL_DISKAUDIOFILE=None)
    try:
        session.keys("ctrl+n")
        time.sleep(1.0)
        session.quit_and_wait()
        output = session.stderr()
        check("ALSA lib" not in output, f"ALSA's own lookup errors reached the terminal: {output!r}")
        silent = [line for line in output.splitlines() if line.startswith("rockfield: no audio device")]
        check(len(silent) <= 1 and all("playing silently" in line for line in silent), f"not one line for no sound: {output!r}")
    finally:
        session.close()
    log("the system's sound: " + (silent[0] if silent else "a device was there") + "; nothing from ALSA")

    session = start(args, scratch, config)
    try:
        pid = session.program.pid
        wait_for("the audio device to close at the title", lambda: not audio_threads(pid))
        session.keys("ctrl+n")
        threads = wait_for("the audio device to open for the new level's sound", lambda: audio_threads(pid))
        # While the game runs the device closes once the level's sound is over, and a shot opens it again.
        wait_for("the audio device to close in the game's quiet", lambda: not audio_threads(pid))
        heard = audio_size(session)
        session.keys("space")
        wait_for("the audio device to open for a shot", lambda: audio_threads(pid))
        wait_for("the shot to be heard", lambda: loudest(left_channel(session, heard)) > 0)
        session.keys("ctrl+p")
        wait_for("the audio device to close in the pause", lambda: not audio_threads(pid))
        session.quit_and_wait()
    finally:
        session.close()
    log(f"audio device: closed at the title, open for the new level's sound ({', '.join(threads)}), closed in the game's "
        "quiet, opened by a shot that was heard, closed in the pause")


MODES = {"settings": settings, "audio": audio}


def main():
    return run_script(__doc__, MODES, ("Xvfb", "xdotool"), prefix="rockfield-e2e-controls-")

if __name__ == "__main__":
    sys.exit(main())
