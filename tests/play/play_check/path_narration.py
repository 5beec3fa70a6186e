"""North along the path to its text square and west onto the narration
square, each window closed and the party standing still (fourth start)."""
from .layout import ON_THE_MAP
from .pictures import differing, text_window_shown
from .screens import close_and_stand, wait_text_window
from .xserver import Failed, dump


def narration_square(c, start):
    """Up held along the path until its Normal square's text window stops the
    walk, Return: standing there, no window comes back (the square tells its
    text once a visit). Then Left held: west of it the narration square's
    window, Return, and again nothing comes back while the party stands."""
    if text_window_shown(c, start):
        raise Failed("a text window on the map before any walk")
    c.x("xdotool", "keydown", "Up")
    try:
        wait_text_window(c, "the path square's window", True)
    finally:
        c.x("xdotool", "keyup", "Up")
    path = c.settle("the path square's window", [], steady=0.4)
    close_and_stand(c, "the path square's text")
    c.x("xdotool", "keydown", "Left")
    try:
        wait_text_window(c, "the narration square's window", True)
    finally:
        c.x("xdotool", "keyup", "Left")
    shown = c.settle("a text window west of the path", [], steady=0.4)
    if differing(shown, path) <= ON_THE_MAP["change"]:
        dump(c, {"path_window": path, "narration_window": shown})
        raise Failed("the window west of the path shows the path square's map")
    close_and_stand(c, "the narration square's text")
