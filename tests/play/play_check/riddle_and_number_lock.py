"""The riddle square's yes/no question and the number lock's post west of
it, its answer counted on the slider (second start)."""
import time

from .layout import (
    ARROW_PACE, LOCK_ANSWER, LOCK_RIDDLE, MAP_REST, NUMBER_FRAME, NUMBER_INCREASE, NUMBER_KNOB, NUMBER_OK,
    ON_THE_MAP, REQUESTER_YES, RIDDLE_REST, TEXT_BAND, TEXT_WINDOW_INKS, YES_NO, YES_NO_FRAME)
from .pictures import frame_shown, text_window_shown
from .screens import close_and_stand, press, touch_west, wait_for, wait_text_window
from .words import expect_words, wait_words
from .xserver import Failed, dump


def answer_text(c, shown, what, test, dump_as):
    """Return on the text window of `shown` (it takes input only after its
    40-tick pause and drops what came before) until test(shot) holds; returns
    that shot."""
    for _ in range(8):
        time.sleep(0.8)
        c.key("Return")
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline:
            now = c.shot()
            if test(now):
                return now
            time.sleep(0.05)
    dump(c, {dump_as: now, dump_as + "_before": shown})
    raise Failed("timeout waiting for %s" % what)


def riddle_square(c):
    """From the script square's neighbour north of it, Left held until the
    short hedge west of it stops the party three rows south of the riddle
    square, then Up held onto it: the yes/no requester asks the riddle,
    ending with its question mark. Its
    first answer, by mouse, pays and sets the quest bit: the paid text
    window, closed with Return; standing on the square, nothing comes back
    (it asks once a visit). Returns the settled map."""
    # The script's text windows kept the game's pointer in their band; it
    # rests beside the requester's first button for the walk.
    c.point(RIDDLE_REST)
    c.x("xdotool", "keydown", "Left")
    try:
        c.settle("the party stopped by the short hedge", [], steady=1.0, **ON_THE_MAP)
    finally:
        c.x("xdotool", "keyup", "Left")
    c.x("xdotool", "keydown", "Up")
    try:
        wait_for(c, "the riddle's question", lambda now: frame_shown(c, now, YES_NO_FRAME), dump_as="riddle_wait")
    finally:
        c.x("xdotool", "keyup", "Up")
    asked = c.settle("the riddle's question", [], steady=0.4)
    # The question ends with its question mark.
    expect_words(c, asked, YES_NO, "never tires?", "the riddle's question")
    paid = press(c, REQUESTER_YES, asked, "the text after the riddle's answer", steady=0.4)
    if frame_shown(c, paid, YES_NO_FRAME) or not text_window_shown(c, paid):
        dump(c, {"riddle": asked, "riddle_answered": paid})
        raise Failed("the riddle's first answer brought no text window")
    c.point(RIDDLE_REST)
    return close_and_stand(c, "the riddle's paid text")


def number_lock(c, beside):
    """From the riddle square (beside: the settled map there), Touch on the
    number lock's post west of it: the riddle carved on it in a text window,
    read and answered with Return, then its number requester. OK on the
    first 0: the shut text, closed with Return, and nothing comes back while
    the party stands; Touch again, the riddle again, and its answer counted
    out with single clicks on the slider's ">" arrow, each number read on
    the knob, then OK: the open text, closed with Return."""
    def ask(before):
        touch_west(c, before, "the lock's post")
        wait_text_window(c, "the riddle carved on the lock's post", True)
        riddle = c.settle("the riddle carved on the lock's post", [], steady=0.4)
        expect_words(c, riddle, TEXT_BAND, LOCK_RIDDLE, "the riddle carved on the lock's post", ink=TEXT_WINDOW_INKS)
        answer_text(c, riddle, "the number lock's requester", lambda now: frame_shown(c, now, NUMBER_FRAME),
                    "lock_wait")
        asked = c.settle("the number lock's requester", [], steady=0.4)
        expect_words(c, asked, NUMBER_KNOB, "0", "the number lock's requester at 0")
        return asked

    asked = ask(beside)
    shut = press(c, NUMBER_OK, asked, "the text after OK on 0", steady=0.4)
    if frame_shown(c, shut, NUMBER_FRAME) or not text_window_shown(c, shut):
        dump(c, {"lock": asked, "lock_zero": shut})
        raise Failed("OK on the number lock's requester brought no text window")
    expect_words(c, shut, TEXT_BAND, "The lock stays shut.", "the lock's text after OK on 0", ink=TEXT_WINDOW_INKS)
    c.point(MAP_REST)
    shown = ask(close_and_stand(c, "the lock's shut text"))
    c.point(NUMBER_INCREASE)
    c.settle("the pointer on the slider's arrow", [shown], steady=0.3)
    for n in range(1, LOCK_ANSWER + 1):
        c.left_click()
        shown = wait_words(c, NUMBER_KNOB, str(n), "the knob at %d after %d clicks on the arrow" % (n, n))
        # The game drops a click that comes while it still handles the one
        # before (its input flushed after a click): the player counts at a
        # steady pace.
        time.sleep(ARROW_PACE)
    opened = press(c, NUMBER_OK, shown, "the text after OK on %d" % LOCK_ANSWER, steady=0.4)
    if frame_shown(c, opened, NUMBER_FRAME) or not text_window_shown(c, opened):
        dump(c, {"lock_shut": shut, "lock_open": opened})
        raise Failed("OK on %d brought no text window" % LOCK_ANSWER)
    expect_words(c, opened, TEXT_BAND, "The lock clicks open.", "the lock's text after OK on %d" % LOCK_ANSWER,
                 ink=TEXT_WINDOW_INKS)
    answer_text(c, opened, "the open lock's text closed", lambda now: not text_window_shown(c, now), "lock_closed")
