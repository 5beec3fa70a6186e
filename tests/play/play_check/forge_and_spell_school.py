"""Dunstan's Forge and the Lantern School on the path row: their names, a
refused entry's reason, the bow mended and Lesser heal learned (eighth
start)."""
import time

from .layout import (
    INSPECTOR_REST, MAP_REST, ON_THE_MAP, REQUESTER_YES, TEXT_BAND, TEXT_WINDOW_INKS, WEST_SQUARE, YES_NO)
from .screens import refusal_read, touch_square, wait_text_window
from .walking import walk_squares
from .words import expect_words, label_centre, text_contrast, wait_words
from .xserver import Failed, dump


# ---- The places on the path row: their names, and a refused entry's reason ----

# The doors north and south of the party's square on the path row (the
# party's square is east of WEST_SQUARE).
PLACE_NORTH = (WEST_SQUARE[0] + 16, WEST_SQUARE[1] - 16)
PLACE_SOUTH = (WEST_SQUARE[0] + 16, WEST_SQUARE[1] + 16)
# The item requester (213 x 120, centred on the screen) and, in its grid of
# 17 x 21 cells from (86, 71), 11 a row, a new game's entries 1 (Tamsin's
# torch on body place 4) and 15 (the broken bow, the last of her backpack).
ITEM_CHOICE = (73, 60, 286, 180)
ITEM_CHOICE_TORCH = (94, 81)
ITEM_CHOICE_BOW = (145, 102)
# The spell teacher's list (158 x 170 with its scroll bar, centred above
# the status band): its entries, in ink 1, or in ink 6 when refused.
SPELL_LIST = (101, 11, 259, 181)
REFUSED_INK = 6

# The least contrast (see text_contrast) of a place's refused names on the
# window's brown ground.
REFUSED_CONTRAST = 3.0


def paid_and_done(c, price, done, what):
    """The price asked, Yes; the place's done text read and closed."""
    asked = wait_words(c, YES_NO, "Pay %s gold?" % price, "the price of " + what)
    c.point(INSPECTOR_REST)
    away = c.settle("the pointer off the price of " + what, [asked])
    c.click(REQUESTER_YES, away, "the done text of " + what, change=200)
    wait_text_window(c, "the done text of " + what, True)
    wait_words(c, TEXT_BAND, done, "the done text of " + what, ink=TEXT_WINDOW_INKS)
    time.sleep(0.8)
    c.key("Return")
    wait_text_window(c, "the done text of %s closed" % what, False)
    c.point(MAP_REST)
    return c.settle("the map after " + what, [], **ON_THE_MAP)


def places_step(c, start):
    """West along the path row to Dunstan's Forge (20, 76) and Touch on its
    door north of the row: the item requester titled with the forge's name;
    a click on the torch (not broken, refused) puts the reason in the status
    line and the requester stays; the broken bow asks 3.0 gold, Yes: the
    forge's done text. Three squares on west, Touch on the Lantern School's
    door south of the row: its sign names it; in its spell list Binding
    (known) is grey and a click on it gives the reason in the status line;
    Lesser heal, offered, is chosen: 1.0 gold, the school's done text."""
    c.point(MAP_REST)
    at_forge = walk_squares(c, c.settle("the map before the walk to the forge", [], **ON_THE_MAP), (-11, 0),
                            "Dunstan's Forge", limit=14)
    touch_square(c, PLACE_NORTH, at_forge, "Dunstan's Forge")
    wait_words(c, ITEM_CHOICE, "Dunstan's Forge: which item needs mending?", "the forge's item requester")
    refusal_read(c, ITEM_CHOICE_TORCH, "This item is not broken.", "the torch at the forge")
    expect_words(c, c.shot(), ITEM_CHOICE, "Dunstan's Forge:", "the forge's requester after the refusal")
    c.point(ITEM_CHOICE_BOW)
    time.sleep(0.3)
    c.left_click()
    after_forge = paid_and_done(c, "3.0", "Dunstan's Forge: as good as new.", "the forge")

    at_school = walk_squares(c, after_forge, (-3, 0), "the Lantern School", limit=6)
    touch_square(c, PLACE_SOUTH, at_school, "the Lantern School")
    wait_text_window(c, "the Lantern School's sign", True)
    wait_words(c, TEXT_BAND, "The Lantern School teaches spells", "the Lantern School's sign",
               ink=TEXT_WINDOW_INKS)
    time.sleep(0.8)
    c.key("Return")
    spells = wait_words(c, SPELL_LIST, "Learn which spell?", "the Lantern School's spell list")
    known = label_centre(c, spells, SPELL_LIST, "Binding", "the known Binding greyed", ink=REFUSED_INK)
    contrast = text_contrast(c, spells, SPELL_LIST, "Binding Swiftness Reveal", (REFUSED_INK,))
    if contrast is None or contrast < REFUSED_CONTRAST:
        dump(c, {"school_spells": spells})
        raise Failed("the Lantern School's refused spell names read at a contrast of %s on the window's ground "
                     "(at least %.1f wanted)" % ("nothing" if contrast is None else "%.2f" % contrast,
                                                 REFUSED_CONTRAST))
    refusal_read(c, known, "Already known.", "Binding at the Lantern School")
    offered = label_centre(c, c.shot(), SPELL_LIST, "Lesser", "Lesser heal offered", ink=1)
    c.point(offered)
    time.sleep(0.3)
    c.left_click()
    paid_and_done(c, "1.0", "The Lantern School: the spell is yours.", "the Lantern School")
