"""What the battles share: "Monsters attack!" on the darkened view, the
tactical window, a participant's menu and the round button."""
import time

from .layout import BESIDE_TACTICAL, HANG_SECONDS, MAP_REST, RETRY_SECONDS, ROUND_BUTTON, TACTICAL, TEXT_BAND
from .pictures import game_pixel, text_window_shown
from .recording import TACTICAL_TOP_ROW
from .screens import wait_for
from .words import expect_words, in_own_ink, missing_words, text_contrast
from .xserver import Failed, dump


# "Monsters attack!" (system text 734), in ink 1, over the scene its window
# darkens by half: the least contrast of its glyphs (as between relative
# luminances, see text_contrast).
ENCOUNTER_TEXT = "Monsters attack!"
ENCOUNTER_INK = 1
ENCOUNTER_CONTRAST = 4.5


def encounter_step(c, shot, where):
    """The encounter's "Monsters attack!" prints in ink 1 (ENCOUNTER_INK),
    whatever was drawn before it (a refused entry's ink 6, the member row's
    ink 7 after a load), and reads well against the darkened scene behind
    it."""
    in_own_ink(c, shot, TEXT_BAND, ENCOUNTER_TEXT, ENCOUNTER_INK, "the encounter's text window " + where)
    contrast = text_contrast(c, shot, TEXT_BAND, ENCOUNTER_TEXT, (ENCOUNTER_INK,))
    if contrast is None or contrast < ENCOUNTER_CONTRAST:
        dump(c, {"encounter_text": shot})
        raise Failed("\"%s\" %s stands out from its ground by %s, less than %.1f" %
                     (ENCOUNTER_TEXT, where, "nothing" if contrast is None else "%.2f" % contrast, ENCOUNTER_CONTRAST))
    print("\"%s\" %s in ink %d, contrast %.2f" % (ENCOUNTER_TEXT, where, ENCOUNTER_INK, contrast), flush=True)


# The longest a round may take to end once it runs (a round of casts and
# flights takes about ten seconds on a quiet machine).
ROUND_END_SECONDS = 180


def play_round(c, chosen, battle, button, what, dump_as):
    """The round button clicked once the orders are `chosen`, the round's
    view seen, and the shot of its end returned: a text window (the battle
    over) or the tactical window again."""
    click_round_button(c, chosen, button)
    c.point(BESIDE_TACTICAL)
    wait_for(c, "the round " + what, lambda now: not tactical_window_shown(c, now, battle), HANG_SECONDS,
             dump_as + "_wait")
    return wait_for(c, "the end of the round " + what,
                    lambda now: text_window_shown(c, now) or tactical_window_shown(c, now, battle),
                    ROUND_END_SECONDS, dump_as + "_end_wait")


def click_round_button(c, planned, what):
    """The pointer onto the round button, waited for there (the picture
    changes from `planned`), and a click: the round starts."""
    c.point(ROUND_BUTTON)
    c.settle(("the pointer on the round button " + what).strip(), [planned])
    c.left_click()


def participant_menu(c, square, before, what, label=None):
    """A right click on the square of the tactical window, and the
    participant menu settled; a right click lost on a loaded machine (no
    menu after RETRY_SECONDS, or no `label` drawn in the tactical window:
    the pointer on the square changes the picture too) is given again."""
    for attempt in range(3):
        c.right_click_at(square)
        try:
            menu = c.settle(what, [before], timeout=RETRY_SECONDS)
            if label is None or not missing_words(c, menu, TACTICAL, label):
                return menu
            if attempt == 2:
                return expect_words(c, menu, TACTICAL, label, what)
        except Failed:
            if attempt == 2:
                raise
        c.point(MAP_REST)
        time.sleep(0.5)


def tactical_window_shown(c, shot, battle):
    """The tactical window's frame as in the battle's first shot: the top
    row of its border (TACTICAL_TOP_ROW, x 80 to 270), which no state of the
    window changes and the round's combat view covers."""
    return all(game_pixel(c, shot, x, TACTICAL_TOP_ROW) == game_pixel(c, battle, x, TACTICAL_TOP_ROW)
               for x in range(80, 270, 5))
