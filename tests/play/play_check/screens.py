"""What many parts of the tour wait for and answer: text windows and
requesters, standing still after a window, Touch from a square's pop-up
menu, a refused entry's reason and the status band's portraits."""
import time

from .layout import (
    HANG_SECONDS, MAP_MENU, MEMBER_ROW, MEMBER_STRIP, MEMBER_STRIP_LEFT, NUMBER_FRAME, ON_THE_MAP, PORTRAIT_REACH,
    REQUESTER_ROW, STAND_STILL, STATUS_LINE, WEST_SQUARE, YES_NO_FRAME)
from .pictures import frame_shown, inside, text_window_shown, uniform_row
from .words import label_centre, watch_words
from .xserver import Failed, dump


def wait_for(c, what, test, timeout=HANG_SECONDS, dump_as="wait", why=None):
    """Polls until test(shot) holds; returns that shot. On a timeout, why(last
    shot) tells what the screen showed instead."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        now = c.shot()
        if test(now):
            return now
        time.sleep(0.05)
    dump(c, {dump_as: now})
    raise Failed("timeout waiting for %s%s" % (what, " (%s)" % why(now) if why else ""))


def wait_text_window(c, what, shown, timeout=HANG_SECONDS):
    """Polls until a text window is shown (or gone); returns that shot."""
    return wait_for(c, what, lambda now: text_window_shown(c, now) == shown, timeout, "text_window_wait")


def window_or_requester(c, shot):
    """A text window, the yes/no requester or the number requester shown."""
    return (text_window_shown(c, shot) or frame_shown(c, shot, YES_NO_FRAME) or
            frame_shown(c, shot, NUMBER_FRAME) or uniform_row(c, shot, *REQUESTER_ROW) is not None)


def stand_still(c, what, seconds=STAND_STILL):
    """The party stands still for `seconds` after the window of `what` was
    answered: no window or requester may come back meanwhile (each time step
    of the clock runs the chain of the party's square again). Returns the
    last shot."""
    deadline = time.monotonic() + seconds
    while True:
        now = c.shot()
        if window_or_requester(c, now):
            dump(c, {"came_back": now})
            raise Failed("a window came back while the party stood still after %s" % what)
        if time.monotonic() > deadline:
            return now
        time.sleep(0.1)


def close_and_stand(c, what):
    """Return on the open text window of `what` (after its 40-tick pause),
    the window gone, then stand_still; returns the settled map."""
    time.sleep(0.8)
    c.key("Return")
    wait_text_window(c, "the window of %s closed" % what, False)
    stand_still(c, what)
    return c.settle("the map after %s" % what, [], **ON_THE_MAP)


def touch_west(c, before, what):
    """Touch from the pop-up menu of the square west of the party (a door or
    a post the party stands against), the entry found by its label."""
    c.right_click_at(WEST_SQUARE)
    menu = c.settle("the pop-up menu of " + what, [before])
    c.point(label_centre(c, menu, MAP_MENU, "Touch", "the pop-up menu of " + what))
    pointed = c.settle("the pointer at Touch for " + what, [menu])
    c.left_click()
    return pointed


def portraits_shown(c, shot):
    """The party slots whose strip in the status band shows a portrait:
    colours that the strip of the empty sixth slot (the band's own picture)
    does not hold. Each strip is read from its eighth column on: the
    portrait on its left (34 wide, 28 apart) and that member's splash of a
    life change (at 3 + 28 i, 32 wide) reach into its first columns, and
    portraits with a transparent ground leave them the band's own colours
    otherwise."""
    empty, _ = inside(c, shot, (MEMBER_STRIP_LEFT + 5 * MEMBER_STRIP + PORTRAIT_REACH, 194, MEMBER_ROW[2], 236))
    shown = []
    for k in range(5):
        x = MEMBER_STRIP_LEFT + k * MEMBER_STRIP
        strip, _ = inside(c, shot, (x + PORTRAIT_REACH, 194, x + MEMBER_STRIP, 236))
        if len(set(strip) - set(empty)) > 2:
            shown.append(k + 1)
    return shown


def portraits_step(c, before, after, what):
    """Every portrait of the status band before `what` is there after it (a
    member whose strip did not change is not drawn again, so a wiped
    portrait would stay wiped)."""
    if not portraits_shown(c, before) or portraits_shown(c, after) != portraits_shown(c, before):
        dump(c, {"portraits_before": before, "portraits_after": after})
        raise Failed("the status band shows the portraits of members %s after %s, of %s before it" %
                     (portraits_shown(c, after), what, portraits_shown(c, before)))


def press(c, at, before, what, **after):
    """A click on `at` with the pointer moved there afresh from beside it: a
    window keeps the game's pointer within it, so the pointer seen may stand
    elsewhere than the X pointer, and a move onto the same place would bring
    no motion. The pointer must not stand at `at` in `before`."""
    c.point((at[0] + 24, at[1] - 16))
    time.sleep(0.1)
    c.point(at)
    pointed = c.settle("the pointer at " + what, [before], steady=0.3)
    c.left_click()
    return c.settle(what, [pointed], **after)


def touch_square(c, at, before, what):
    """Touch from the pop-up menu of the square at `at` (a door beside the
    party), the entry found by its label."""
    c.right_click_at(at)
    menu = c.settle("the pop-up menu of " + what, [before])
    c.point(label_centre(c, menu, MAP_MENU, "Touch", "the pop-up menu of " + what))
    pointed = c.settle("the pointer at Touch for " + what, [menu])
    c.left_click()
    return pointed


def refusal_read(c, at, reason, what):
    """The left button pressed on a refused entry at `at` and held: its
    reason shows in the status line under the map while the button is held
    (let go over the entry, the entry's own description replaces it at
    once)."""
    c.point(at)
    time.sleep(0.3)
    try:
        # The reason stands 200 updates of the status line, a few seconds.
        watch_words(c, STATUS_LINE, reason, "the reason of " + what, lambda: c.x("xdotool", "mousedown", "1"))
    finally:
        c.x("xdotool", "mouseup", "1")
