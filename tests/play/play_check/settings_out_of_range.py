"""Settings a window or a slider cannot take, and a long game directory
(third start): KX-Main started from a folder of its own, whose Velmor.cfg
asks for a window 99999 wide, through a path to the demo of more than 120
characters, with SETUP.INI's volumes above the options window's sliders."""
import os

from .files import set_setup_values, setup_value
from .layout import OPTIONS_EFFECTS_SLIDER, OPTIONS_MUSIC_SLIDER
from .words import expect_words
from .xserver import Failed

WIDTH_LINE = "Warning: Display_ScaledWidth = 99999 is larger than any window (16384 at most); using 720 instead"


def start_elsewhere(c, demo):
    """Prepares the start: the folder with its Velmor.cfg (the demo's and
    the width), the long path to the demo (a link) and the volumes 999 and
    65535. Returns Check.start_game's cwd and game_dir."""
    folder = os.path.join(c.work, "elsewhere")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(demo, "Velmor.cfg")) as f:
        config = f.read()
    with open(os.path.join(folder, "Velmor.cfg"), "w") as f:
        f.write(config.rstrip("\n") + "\nDisplay_ScaledWidth = 99999\n")
    name = "a game directory named at length"
    long_path = os.path.join(c.work, name + "-" * max(1, 121 - len(c.work) - len(name)))
    if not os.path.lexists(long_path):
        os.symlink(demo, long_path)
    set_setup_values(demo, {"MIDI_VOLUME": "999", "DIGI_VOLUME": "65535"})
    return {"cwd": folder, "game_dir": long_path}


def default_window_step(c, label):
    """The window at the default size, and the terminal's line naming the key."""
    if c.geometry[2:] != (720, 480):
        raise Failed("the %s start's window is %dx%d, not the default 720x480" % ((label,) + c.geometry[2:]))
    with open(os.path.join(c.work, label + ".log"), errors="replace") as f:
        log = f.read()
    if WIDTH_LINE not in log:
        raise Failed("the %s start's terminal does not say %r:\n%s" % (label, WIDTH_LINE, log[-1000:]))


def volumes_in_options(c, options):
    """The music and effects sliders at 127, their end, on the knobs."""
    expect_words(c, options, OPTIONS_MUSIC_SLIDER, "127", "the music volume 999 in the options window")
    expect_words(c, options, OPTIONS_EFFECTS_SLIDER, "127", "the effects volume 65535 in the options window")


def volumes_written_back(demo):
    """Closing the options window wrote the volumes back in their range."""
    for key in ("MIDI_VOLUME", "DIGI_VOLUME"):
        if setup_value(demo, key) != "127":
            raise Failed("SETUP.INI %s is %r after the options window, not 127" % (key, setup_value(demo, key)))
