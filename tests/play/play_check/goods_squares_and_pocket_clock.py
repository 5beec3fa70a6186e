"""Row 78's snare, spring and stump, gate and box: their texts, the point
changes on the status band, the stump's gold flying to the leader; then the
pocket clock activated from the backpack (fifth start)."""
import time

from .layout import (
    GAME_W, HANG_SECONDS, INVENTORY_EXIT, INVENTORY_REST, IN_THE_INVENTORY, ITEM_MENU, MAP_REST, ON_THE_MAP,
    READABLE_CONTRAST, READABLE_SHARE, STATUS_LINE, STATUS_MESSAGES, TEXT_BAND, TEXT_WINDOW_INKS)
from .pictures import region_changed, region_pixels, shown_component, text_window_shown
from .recording import record_messages
from .screens import close_and_stand, stand_still, wait_text_window
from .walking import walk_squares
from .words import expect_words, ground_read_in, label_centre, wait_words, watch_words, word_at
from .xserver import Failed, dump


# Row 78's squares of the party's goods, west of the course: their map
# texts in the order the party meets them walking west, each with what its
# square must show (see goods_kind), and the squares' x. The view stands
# against the map's southern edge there: row 78's squares span game rows
# GOODS_ROW_TOP to + 15, and the party's square (the view's middle column)
# starts at game x GOODS_PARTY_LEFT. The stump's gold flies from the party's
# square to the leader's portrait through GOODS_FLIGHT, below the row and
# left of the party's column, where nothing else moves.
GOODS = (("snare", 26, "A snare bites your feet."), ("water", 24, "A spring eases your pain."),
         ("wood", 22, "A hollow stump hides 15 gold."), ("wood", 20, "The gate swings open."),
         ("wood", 18, "The box is empty."))
# The stump's text names its gold in whole coins; the game keeps gold in
# tenths of a coin.
STUMP_GOLD_TENTHS = 10 * int(GOODS[2][2].split()[-2])
# The inventory's gold (35 x 20 at (280, 141)): the pointer over it puts the
# leader's gold in the status line, as "5.0 gold". A new game's leader,
# Tamsin, carries NEW_GAME_GOLD_TENTHS (the demo's PRTCHAR0).
INVENTORY_GOLD = (297, 151)
NEW_GAME_GOLD_TENTHS = 50
GOODS_ROW_TOP, GOODS_PARTY_LEFT, GOODS_START_X = 89, 164, 31
GOODS_FLIGHT = (0, 105, GOODS_PARTY_LEFT, 192)

# The gold picture's colours: the interface colours' gold ramp (palette
# 209-215, the same over every map palette), as the window shows them (the
# palette's 6-bit components expanded to 8).
GOLD_COLOURS = set(shown_component(120 + k * 19) << 16 | shown_component(80 + k * 20) << 8 |
                   shown_component(20 + k * 8) for k in range(1, 8))


def goods_kind(rgb):
    """What a map pixel shows: water (blue), cord (yellow), wood (brown) or
    None."""
    r, g, b = rgb
    if b > r + 30 and b > g + 20:
        return "water"
    if r > b + 50 and g > b + 50 and r - g < 25:
        return "snare"
    if r > g + 10 and g > b + 5:
        return "wood"
    return None


def goods_square_pixels(c, shot, x, party_x):
    """The game pixels of row 78's square x with the party on square party_x."""
    left = GOODS_PARTY_LEFT + 16 * (x - party_x)
    return region_pixels(c, shot, (max(0, left), GOODS_ROW_TOP, min(GAME_W, left + 16), GOODS_ROW_TOP + 16))[0]


def goods_icons(c, shot, party_x, squares):
    """Each of row 78's goods squares (entries of GOODS) shows what it is:
    against the grass of the squares between them, pixels of their own of
    its kind (the snare's cord, the spring's water, the stump's, the
    gate's and the box's wood), as a player sees them from party_x."""
    grass = set()
    for x in range(squares[-1][1] + 1, squares[0][1], 2):
        grass.update(goods_square_pixels(c, shot, x, party_x))
    for kind, x, _ in squares:
        own = [p for p in goods_square_pixels(c, shot, x, party_x) if p not in grass]
        found = sum(1 for p in own if goods_kind((p >> 16, p >> 8 & 255, p & 255)) == kind)
        if found < 20:
            dump(c, {"goods_icon_%d" % x: shot})
            raise Failed("row 78's square %d shows %d pixels of %s against the grass (%d of its own), not a "
                         "picture of what it holds" % (x, found, kind, len(own)))


def gold_flight(c, seconds=HANG_SECONDS):
    """The stump's gold on its way to the leader's portrait, watched from
    when the stump's text was answered until the coins, once seen, are gone
    from three shots in a row (the flight over, however slowly the game
    draws it; `seconds` only bounds a flight that never ends): the coins'
    gold (GOLD_COLOURS) in GOODS_FLIGHT at two places at least, each later
    one lower and further left. Returns the places seen (game pixels, the
    coins' middle)."""
    seen, shots, last, gone = [], 0, None, 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and gone < 3:
        last = c.shot()
        shots += 1
        px, rw, _ = region_pixels(c, last, GOODS_FLIGHT)
        at = [i for i, p in enumerate(px) if p in GOLD_COLOURS]
        if len(at) < 8:
            gone += 1 if seen else 0
            continue
        gone = 0
        xs, ys = [i % rw for i in at], [i // rw for i in at]
        place = (GOODS_FLIGHT[0] + (min(xs) + max(xs)) // 2, GOODS_FLIGHT[1] + (min(ys) + max(ys)) // 2)
        if max(xs) - min(xs) < 16 and max(ys) - min(ys) < 16 and (not seen or seen[-1] != place):
            seen.append(place)
    if len(seen) < 2:
        dump(c, {"gold_last": last})
        raise Failed("the stump's gold was not seen flying toward the leader's portrait (at %s in %d shots)" %
                     (seen, shots))
    if any(b[0] > a[0] or b[1] < a[1] for a, b in zip(seen, seen[1:])):
        raise Failed("the stump's gold flew %s, not on toward the leader's portrait" % seen)
    return seen


def goods_squares(c, start):
    """Two squares south, square by square, onto row 78 of the course:
    the snare, the spring and the stump west of it show what they are.
    Then Left held: the snare's, the spring's, the stump's, the gate's and
    the box's text windows open one after the other, each read and
    answered with Return; standing there, nothing comes back (each square
    tells its text once a visit); after the stump's text its gold flies
    from the party's square to the leader's portrait, and from there the
    gate and the box show what they are; then the walk is taken up
    again. The status band, recorded from the walk's start until the
    spring's text is closed, shows the snare's damage and the spring's
    healing readable on their splashes (point_changes_step). The leader's
    gold, read in the inventory before the walk and after it, has grown by
    the gold the stump's text names."""
    if text_window_shown(c, start):
        raise Failed("a text window on the map before the walk to row 78")
    leader_gold_read(c, NEW_GAME_GOLD_TENTHS, "the leader's gold before row 78")
    c.point(MAP_REST)
    row = walk_squares(c, c.settle("the map with the pointer at rest", [], **ON_THE_MAP), (0, 2), "row 78 of the course")
    goods_icons(c, row, GOODS_START_X, GOODS[:3])
    recorded = record_messages(c, POINT_CHANGES_SECONDS, region=POINT_CHANGES)
    c.x("xdotool", "keydown", "Left")
    try:
        for kind, x, words in GOODS:
            wait_text_window(c, "the text window of row 78's square %d" % x, True)
            c.x("xdotool", "keyup", "Left")
            shown = c.settle("the text window of row 78's square %d" % x, [], steady=0.4)
            expect_words(c, shown, TEXT_BAND, words, "the text window of row 78's square %d" % x, ink=TEXT_WINDOW_INKS)
            if x != 22:
                close_and_stand(c, "the text window of row 78's square %d" % x)
                if kind == "water":
                    point_changes_step(c, recorded(stop=True))
            else:
                time.sleep(0.8)
                c.key("Return")
                gold_flight(c)
                stand_still(c, "the stump's gold")
                goods_icons(c, c.settle("the map after the stump's gold", [], **ON_THE_MAP), x, GOODS[2:])
            c.x("xdotool", "keydown", "Left")
    finally:
        c.x("xdotool", "keyup", "Left")
    # Nothing else on row 78 pays or takes gold: the leader gained what the
    # stump's text names.
    leader_gold_read(c, NEW_GAME_GOLD_TENTHS + STUMP_GOLD_TENTHS, "the leader's gold after the stump")


# The status band's first member (a new game's Tamsin alone) while she
# shows a change of her life points, 20 updates: her splash, 32 x 32 at
# (3, 197), and over it the number in ink 7, healing printed from (1, 208),
# damage from (2, 211), centred in 32 pixels (game pixels). The region's
# rows where a healing and a damage number's glyphs begin.
POINT_CHANGES = (0, 200, 40, 232)
POINT_CHANGE_INK = 7
HEALING_TOP, DAMAGE_TOP = 208 - POINT_CHANGES[1], 211 - POINT_CHANGES[1]
# The snare bites with 10 points, of which the game's variance takes half
# to all (the demo's Trap event; Vary_value), and the spring fills the life
# points it took. The numbers looked for.
SNARE_DAMAGE = range(5, 11)
POINT_CHANGE_NUMBERS = sorted(range(1, 21), key=lambda n: -len(str(n)))
# The recording from the walk's start to the spring's text closed, however
# slow the game (it is ended there).
POINT_CHANGES_SECONDS = 4 * HANG_SECONDS


def point_changes_seen(c, frames):
    """The point changes that the recorded frames of POINT_CHANGES show: per
    kind ("damage", "healing") the numbers of POINT_CHANGE_NUMBERS found
    drawn in ink POINT_CHANGE_INK at its row, each with the frame's pixels
    (a frame like the one before it read once)."""
    x0, y0, x1, y1 = POINT_CHANGES
    rw, rh = x1 - x0, y1 - y0
    seen, last = {"damage": [], "healing": []}, None
    for _, px in frames:
        if px == last:
            continue
        last = px
        for n in POINT_CHANGE_NUMBERS:
            at = word_at(px, rw, rh, c.texts.drawn(str(n), ink=POINT_CHANGE_INK))
            if at is not None and at[1] in (HEALING_TOP, DAMAGE_TOP):
                seen["damage" if at[1] == DAMAGE_TOP else "healing"].append((n, px))
                break
    return seen


def point_changes_step(c, frames):
    """The snare's damage and the spring's healing, caught in the recorded
    frames of the status band (each stands 20 updates, a third of a second
    at the game's pace): a damage number of SNARE_DAMAGE over the damage
    splash, then the same number over the healing splash, each in every
    frame that shows it READABLE_SHARE or more of the ground beside its
    glyphs at READABLE_CONTRAST."""
    seen = point_changes_seen(c, frames)
    x0, y0, x1, y1 = POINT_CHANGES
    distinct = len(set(tuple(px) for _, px in frames))
    for kind in ("damage", "healing"):
        if not seen[kind]:
            raise Failed("no %s number on the status band's splash in the %d frames recorded from the walk onto "
                         "the snare to the spring's text (%d distinct)" % (kind, len(frames), distinct))
    damage = seen["damage"][0][0]
    if damage not in SNARE_DAMAGE:
        raise Failed("the snare took %d life points, not %d to %d" % (damage, SNARE_DAMAGE[0], SNARE_DAMAGE[-1]))
    for kind, sightings in seen.items():
        for n, px in sightings:
            if n != damage:
                raise Failed("the status band showed %s %d after the snare's damage %d" % (kind, n, damage))
            read, ground = ground_read_in(c, px, x1 - x0, y1 - y0, str(n), POINT_CHANGE_INK)
            if read < READABLE_SHARE * ground:
                raise Failed("the %s number %d on its splash: %d of %d pixels of the ground beside its glyphs "
                             "contrast %.0f:1 or more with them (%.0f %% wanted)" %
                             (kind, n, read, ground, READABLE_CONTRAST, 100 * READABLE_SHARE))
        print("the %s number %d on its splash in %d frames: %s of the ground beside it at %.0f:1" %
              (kind, sightings[0][0], len(sightings),
               ", ".join("%d of %d" % ground_read_in(c, px, x1 - x0, y1 - y0, str(n), POINT_CHANGE_INK)
                         for n, px in sightings), READABLE_CONTRAST), flush=True)


def leader_gold_read(c, tenths, what):
    """On the map, F1; the pointer over the inventory's gold: the status
    line reads the leader's gold, `tenths` tenths of a coin as the game
    writes it ("20.0 gold"); the exit button gives the map back, which is
    returned."""
    c.point(MAP_REST)
    on_map = c.settle("the map before " + what, [], **ON_THE_MAP)
    c.key("F1")
    c.point(INVENTORY_REST)
    c.settle("the inventory for " + what, [on_map], **ON_THE_MAP)
    # The description stands 200 updates of the status line, a few seconds.
    watch_words(c, STATUS_LINE, "%d.%d gold" % (tenths // 10, tenths % 10), what,
                lambda: c.point(INVENTORY_GOLD))
    c.point(INVENTORY_REST)
    after = c.settle("the inventory after " + what, **IN_THE_INVENTORY)
    return c.click(INVENTORY_EXIT, after, "the map after " + what, **ON_THE_MAP)


# The pocket clock in the leader's backpack slot 14 (16 x 20 at (298, 75));
# activated, the clock window (32 x 25) shows at the 2D view's left edge,
# just above its middle (the view is 192 high).
CLOCK_SLOT = (306, 85)
CLOCK_WINDOW = (5, 74, 37, 99)


def pocket_clock_step(c):
    """On the settled map, F1: the pocket clock's item menu (a right click
    on its slot), Activate: the status band says the clock now shows the
    time; the inventory's exit button: the clock window stands at the map
    view's left edge, over what the map showed there before."""
    c.point(MAP_REST)
    on_map = c.settle("the map before the pocket clock", [], **ON_THE_MAP)
    c.key("F1")
    c.point(INVENTORY_REST)
    shown = c.settle("the inventory for the pocket clock", [on_map], **ON_THE_MAP)
    c.right_click_at(CLOCK_SLOT)
    menu = c.settle("the pocket clock's item menu", [shown], **IN_THE_INVENTORY)
    c.point(label_centre(c, menu, ITEM_MENU, "Activate", "the pocket clock's item menu"))
    c.settle("the pointer at Activate in the pocket clock's item menu", [menu], steady=0.3)
    c.left_click()
    wait_words(c, STATUS_MESSAGES, "The clock now shows the time.", "the pocket clock's message")
    c.point(INVENTORY_REST)
    after = c.settle("the inventory after the pocket clock", [menu], **ON_THE_MAP)
    back = c.click(INVENTORY_EXIT, after, "the map after the pocket clock", **ON_THE_MAP)
    w, h = CLOCK_WINDOW[2] - CLOCK_WINDOW[0], CLOCK_WINDOW[3] - CLOCK_WINDOW[1]
    if region_changed(c, on_map, back, CLOCK_WINDOW) < w * h // 2:
        dump(c, {"clock_before": on_map, "clock_after": back})
        raise Failed("no clock window at the map view's left edge (game pixels %d-%d across, %d-%d down) after "
                     "the pocket clock's Activate" % (CLOCK_WINDOW[0], CLOCK_WINDOW[2], CLOCK_WINDOW[1],
                                                      CLOCK_WINDOW[3]))
