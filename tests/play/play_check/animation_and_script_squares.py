"""The animation square's animation and fades, and the script square's
scene of text windows, fades and narration (second start)."""
import time

from .layout import ANIMATION, GAME_W, HANG_SECONDS, MAP_REST, ON_THE_MAP, SCRIPT_WINDOW_BOTTOM
from .pictures import dark, differing, inside, text_window_shown
from .screens import wait_text_window
from .walking import hold_until_stopped, view_shift
from .xserver import Failed, dump


def animation_square(c, east_first=True):
    """Right held until the hedge east of the walking course stops the party
    (the map stands still; left out when the party walks the hedge's column
    already), then Down held: on the animation square beside the hedge the
    animation plays over the middle of the view while the rest stands still,
    the screen fades to black and back to the map, and the walk goes on
    south off the square."""
    c.point(MAP_REST)
    if east_first:
        c.x("xdotool", "keydown", "Right")
        try:
            c.settle("the party at the hedge", [], **ON_THE_MAP)
        finally:
            c.x("xdotool", "keyup", "Right")
    c.x("xdotool", "keydown", "Down")
    try:
        deadline = time.monotonic() + HANG_SECONDS
        frames, last, black = 0, None, None
        while time.monotonic() < deadline and black is None:
            now = c.shot()
            if dark(now):
                black = now
            elif last is not None:
                a_in, a_out = inside(c, last, ANIMATION)
                b_in, b_out = inside(c, now, ANIMATION)
                changed_in = sum(1 for p, q in zip(a_in, b_in) if p != q)
                changed_out = sum(1 for p, q in zip(a_out, b_out) if p != q)
                if changed_in > len(a_in) // 4 and changed_out < len(a_out) // 100:
                    frames += 1
            last = now
        if black is None:
            dump(c, {"no_fade": last})
            raise Failed("no fade to black on the animation square")
        if frames < 2:
            dump(c, {"before_fade": last})
            raise Failed("%d animation frames seen over a still map before the fade" % frames)
        c.settle("the map after the fade", [black], **ON_THE_MAP)
    finally:
        c.x("xdotool", "keyup", "Down")


def window_over_scene(c, shot):
    """A text window whose border is not black (a fade or a filled map area
    is one black colour across the border's rows too)."""
    if not text_window_shown(c, shot):
        return False
    scale = c.geometry[2] // GAME_W
    y = 5 * scale * 3 * c.geometry[2]
    px = shot[y + 3 * 180 * scale:y + 3 * 180 * scale + 3]
    return max(px) > 24


def script_square(c):
    """From the hedge's column south of the animation square: Down held to
    the tree border, then Left held: two squares west, at the path's end,
    the script square's scene runs: the narrator's, Brannock's and Tamsin's
    text windows one after the other, each answered with Return (the
    narrator's over the view the party has after the scene, not the raised
    one); the fades
    around the picture and the filled map area, the animation, then the
    narration of the chain the script runs, answered with Return: the map
    again."""
    c.point(MAP_REST)
    hold_until_stopped(c, "Down", "the party stopped by the tree border", [], **ON_THE_MAP)
    c.x("xdotool", "keydown", "Left")
    try:
        shown = wait_text_window(c, "the narrator's window of the script", True)
    finally:
        c.x("xdotool", "keyup", "Left")
    shown = narrator = c.settle("the narrator's window", [], steady=0.4)
    for what in ("Brannock's window", "Tamsin's window"):
        time.sleep(0.8)  # a text window takes input after its 40-tick pause
        c.key("Return")
        shown = c.settle(what, [shown], change=200, steady=0.4)
        if not window_over_scene(c, shown):
            dump(c, {"script_window": shown})
            raise Failed("no text window for %s" % what)
    time.sleep(0.8)
    c.key("Return")
    deadline = time.monotonic() + HANG_SECONDS
    black, now = False, shown
    while True:
        if time.monotonic() > deadline:
            dump(c, {"script_scene": now})
            raise Failed("no narration of the script's chain after the scene (faded to black: %s)" % black)
        now = c.shot()
        black = black or dark(now)
        if black and window_over_scene(c, now) and differing(now, shown) > 200:
            break
        time.sleep(0.05)
    chain = c.settle("the chain's narration", [], steady=0.4)
    time.sleep(0.8)
    c.key("Return")
    after = c.settle("the map after the script", [chain], **ON_THE_MAP)
    # The texts came over the view the party sees once the scene is over
    # (the party whole in it), not over the view the camera raised: the map
    # below the narrator's window is the map after the script, unshifted.
    cut = SCRIPT_WINDOW_BOTTOM * (c.geometry[2] // GAME_W) * 3 * c.geometry[2]
    if view_shift(c, after[:cut] + narrator[cut:], after, reach=0) != (0, 0):
        dump(c, {"narrator_window": narrator, "after_script": after})
        raise Failed("the narrator's window stood over another view than the party's after the scene")
