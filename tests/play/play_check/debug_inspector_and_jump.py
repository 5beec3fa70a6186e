"""Debug mode by the options window's hidden word, the event inspector on
the chain square and the debug jump to the 3D map 302 (third start)."""
import time

from .layout import (
    GAME_CONTINUE, GAME_OPTIONS, HANG_SECONDS, INSPECTOR_REST, ON_THE_MAP, OPTIONS_EXIT, SCREEN_ABOVE_BAND)
from .words import wait_words
from .xserver import Failed, dump


def inspect_chain_square(c, start):
    """Debug level 2, then west along the path onto the demo's chain square:
    the inspector stops the walk before the chain's first block and again
    before its second, each a window of its own; after it the map shows
    again."""
    c.key("Escape")
    menu = c.settle("the main menu over the game", [start], change=ON_THE_MAP["change"])
    options = c.click(GAME_OPTIONS, menu, "the options window")
    # The word's last key fades the screen to white and back.
    c.key(*"quidnep")
    time.sleep(1.5)
    options = c.settle("the options window after the word", [menu])
    menu = c.click(OPTIONS_EXIT, options, "the main menu after the options")
    c.click(GAME_CONTINUE, menu, "the map again", **ON_THE_MAP)
    c.point(INSPECTOR_REST)
    c.settle("the map with the pointer aside", [], **ON_THE_MAP)
    c.alt_key("F11")
    c.alt_key("F11")
    levelled = c.settle("the map at debug level 2", [], **ON_THE_MAP)
    if c.inspector_shown(levelled):
        raise Failed("the map's corner looks like the inspector before any chain ran")
    # Left stays held through the windows, which wait for a key press of
    # their own: once the chain has ended the party walks on off the square,
    # whose chain every time step of the clock (a fraction of a second)
    # would run again.
    c.x("xdotool", "keydown", "Left")
    try:
        c.wait_inspector("the inspector on the way west", True)
        first = c.settle("the first block's inspector", [], steady=0.4)
        c.key("space")
        second = c.settle("the second block's inspector", [first], change=10, steady=0.4)
        if not c.inspector_shown(second):
            raise Failed("the second block shows no inspector")
        # The windows differ in a few lines only (block number, type, byte 1, next).
        lines = sum(1 for a, b in zip(c.corner(first), c.corner(second)) if a != b)
        if not 0 < lines < len(c.corner(first)) // 10:
            dump(c, {"first": first, "second": second})
            raise Failed("the second window differs from the first in %d of its pixels" % lines)
        c.key("space")
        # Walking on, the party may not leave the square before the next
        # time step has run the chain again: its windows are closed too,
        # until the map has shown for a second and a half.
        deadline = time.monotonic() + HANG_SECONDS
        clear_since = None
        while clear_since is None or time.monotonic() - clear_since < 1.5:
            if time.monotonic() > deadline:
                raise Failed("the inspector kept coming back on the chain square")
            if c.inspector_shown(c.shot()):
                clear_since = None
                c.key("space")
            elif clear_since is None:
                clear_since = time.monotonic()
    finally:
        c.x("xdotool", "keyup", "Left")


def dungeon_walk(c):
    """The debug jump (Alt+F2, 302, Return) to the 3D map: its view fills the
    map area; Up held walks the party west from (10, 10) until the wall of
    (7, 10) stops it, and the view changed on the way."""
    before = c.settle("the map before the jump", [], **ON_THE_MAP)
    arrived = jump_to_map_302(c, before, "from the 2D map")
    c.x("xdotool", "keydown", "Up")
    try:
        time.sleep(2.0)
    finally:
        c.x("xdotool", "keyup", "Up")
    c.settle("the 3D view after the walk", [arrived], noise=ON_THE_MAP["noise"], change=2000)
    return arrived


def jump_to_map_302(c, before, what):
    """The debug jump (Alt+F2, debug mode on): the map number requester,
    "302" typed and Return; the 3D map settled, differing from `before`."""
    c.alt_key("F2")
    # The requester's cursor blinks: its prompt, then the typed number, are
    # waited for, not a still picture.
    wait_words(c, SCREEN_ABOVE_BAND, "Enter map number", "the map number requester " + what)
    c.key(*"302")
    asked = wait_words(c, SCREEN_ABOVE_BAND, "302", "the typed map number " + what)
    c.key("Return")
    return c.settle("map 302 " + what, [asked, before], **ON_THE_MAP)
