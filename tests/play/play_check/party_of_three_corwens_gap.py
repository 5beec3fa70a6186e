""""Party of three" loaded and walked out of the clearing onto map 300, and
north through Corwen's hedge gap, empty while he walks with the party
(tenth start)."""
from .inventory import corwens_backpack_step
from .layout import MAIN_MENU, MAP_REST, ON_THE_MAP, SAVE_LIST
from .pictures import text_window_shown
from .walking import (
    MAP_CHANGED_SHARE, changed_pieces, f10_message, held_until, hold_until_stopped, piece_places, step_to)
from .words import expect_words, label_centre
from .xserver import Failed, dump


# ---- "Party of three" on map 300: Corwen walks with the party, his gap empty ----

# The saved game the demo writes with Tamsin, Corwen and Ilsa on the
# clearing, found in the load list by the last word of its name; the
# clearing's path row (its party's square 8, 6) leads west through the gap
# in the trees onto map 300 beside the way in (19, 62).
PARTY_OF_THREE_WORD = "three"
BESIDE_THE_WAY_IN = (19, 62)
# On map 300: the square south of Corwen's hedge gap (his square 33, 50)
# from where Up is held, and the row the party must reach through the gap
# while he walks with it. From (19, 62) north along column 19 (west of
# Ostra's column 20, east of the reeds) to row 53, then east along it.
CORWENS_GAP = (33, 50)
BELOW_THE_GAP = (CORWENS_GAP[0], CORWENS_GAP[1] + 3)
THROUGH_THE_GAP_ROW = CORWENS_GAP[1] - 1
# Beside the way in the pond's animated water (9 x 9 squares west of it)
# changes up to about 83,000 window pixels between two shots; a step's
# scroll changes far more.
BY_THE_POND = dict(noise=120000, change=20000)
# The 2D view scrolled by a square changes at least this many window pixels
# (two squares north of 33, 53: about 12,000).
SQUARE_SCROLL = 2000


def steps_by_the_pond(c, key, steps, square, what):
    """step_to with the pond in view (BY_THE_POND); a text window on the
    way fails. Returns the settled map at `square`."""
    now = step_to(c, key, steps, square[0], square[1], what, settled=BY_THE_POND)
    if text_window_shown(c, now):
        dump(c, {"pond_way": now})
        raise Failed("a text window on the way to %s" % what)
    return now


def party_row(c, x, rows):
    """F10: the row of map 300 the status band's message names with column
    x, one of `rows`, or None. Two-digit rows are tried first: "Y: 5" is
    found inside "Y: 51" too."""
    said = f10_message(c)
    if not said("Map: 300") or not said("X: %d" % x):
        return None
    for y in sorted(rows, key=lambda y: (y < 10, y)):
        if said("Y: %d" % y):
            return y
    return None


def party_of_three_on_map_300(c, demo, label, on_clearing=None):
    """A start of KX-Main, Load game at its start-up menu, "Party of three"
    from the load list (SAVE.099: Tamsin, Corwen and Ilsa on the clearing),
    on_clearing(the settled clearing) when given, then Left held along the
    clearing's path row west through the gap in the trees: F10 names map
    300 beside the way in (BESIDE_THE_WAY_IN). Returns the settled map
    there."""
    c.start_game(demo, label)
    menu = c.settle("the start-up menu of the %s start" % label)
    expect_words(c, menu, MAIN_MENU, "New game Load game Quit", "the start-up menu of the %s start" % label)
    load = label_centre(c, menu, MAIN_MENU, "Load", "the start-up menu of the %s start" % label)
    slots = c.click(load, menu, "the load list of the %s start" % label)
    expect_words(c, slots, SAVE_LIST, "Load which game? Party of three", "the load list of the %s start" % label)
    entry = label_centre(c, slots, SAVE_LIST, PARTY_OF_THREE_WORD, "the load list of the %s start" % label)
    c.click(entry, slots, "the clearing of \"Party of three\"", **ON_THE_MAP)
    c.point(MAP_REST)
    clearing = c.settle("the clearing of \"Party of three\" with the pointer at rest", [slots], **ON_THE_MAP)
    if on_clearing is not None:
        on_clearing(clearing)
        c.point(MAP_REST)
        clearing = c.settle("the clearing of \"Party of three\" again", [], **ON_THE_MAP)
    # The clearing fits the view, which does not scroll there: Left held
    # until map 300 shows (most of the view's pieces changed), released at
    # once; a square walked on beyond the way in is walked back.
    pieces = len(piece_places(c)[0])
    held_until(c, ["Left"], "map 300 after Left held along the clearing's path row",
               lambda now: len(changed_pieces(c, clearing, now)) >= MAP_CHANGED_SHARE * pieces)
    return steps_by_the_pond(c, "Left", 0, BESIDE_THE_WAY_IN, "map 300 beside the way in")


def corwens_empty_gap_step(c, demo):
    """A start of its own: "Party of three", Corwen's backpack on the
    clearing (corwens_backpack_step), then on map 300 (Corwen walks with
    the party), north along column 19 to row 53 and east to BELOW_THE_GAP,
    F10 naming each; then Up held: the party walks through Corwen's hedge
    gap, empty while he is in the party, to row THROUGH_THE_GAP_ROW or
    beyond (F10). A Corwen still standing in his gap stops it on 33, 51."""
    party_of_three_on_map_300(c, demo, "tenth", on_clearing=lambda clearing: corwens_backpack_step(c, clearing))
    x0, y0 = BESIDE_THE_WAY_IN
    steps_by_the_pond(c, "Up", y0 - BELOW_THE_GAP[1], (x0, BELOW_THE_GAP[1]), "row 53 of column 19")
    steps_by_the_pond(c, "Right", BELOW_THE_GAP[0] - x0, BELOW_THE_GAP, "the square below Corwen's gap")
    for attempt in range(2):
        before = c.settle("the party below Corwen's gap", [], **ON_THE_MAP)
        # Up held until the view, scrolled a square at least (the second
        # time also not at all), stands still.
        hold_until_stopped(c, "Up", "the party held north through Corwen's gap", [before] if attempt == 0 else [],
                           noise=ON_THE_MAP["noise"], change=SQUARE_SCROLL)
        row = party_row(c, BELOW_THE_GAP[0], range(2, BELOW_THE_GAP[1] + 1))
        print("Up held from %d, %d with Corwen in the party: the party stopped on row %s" %
              (BELOW_THE_GAP + (row,)), flush=True)
        if row is not None and row <= THROUGH_THE_GAP_ROW:
            return
        # On a loaded machine the view can stand still a second while Up is
        # held: the walk is taken up again once, as a player would.
    dump(c, {"corwens_gap": c.shot()})
    raise Failed("Up held from %d, %d with Corwen in the party: F10 names %s, not row %d or beyond (his figure "
                 "still in his gap, %d, %d?)" %
                 (BELOW_THE_GAP + ("no square of column %d" % BELOW_THE_GAP[0] if row is None else "row %d" % row,
                                   THROUGH_THE_GAP_ROW) + CORWENS_GAP))
