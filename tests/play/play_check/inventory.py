"""The leader's inventory (second start): each backpack item's picture, the
backpack's rows showing their slots, a dragged torch, the pointer's names,
the remedies used on a member, the examine and details windows, the battle
formation window and the exit button; Corwen's backpack's rows (tenth
start)."""
import time

from .files import find_file, item_picture
from .layout import (
    BACKPACK_SLOT_5, BODY_PLACE_4, DETAILS_CLOSE, DRAUGHT_SLOT, EXAMINE_CLOSE, EXAMINE_DETAILS, EXIT_ARROW_SHAFT,
    EXIT_PLATE, FORMATION_BUTTON, FORMATION_EXIT, INVENTORY_EXIT, INVENTORY_REST, IN_THE_INVENTORY, ITEM_MENU,
    MAP_REST, MEMBER_CHOICE, MEMBER_CHOICE_LEADER, MODE_3, ON_THE_MAP, SALVE_SLOT, STATUS_LINE, TEXT_BAND,
    TEXT_WINDOW_INKS, WAND_EXAMINE, WAND_SLOT)
from .pictures import (
    differing, field_differs, game_pixel, lab_apart, map_differing, picture_shown, relative_luminance, uniform_row)
from .screens import wait_text_window
from .words import expect_words, label_centre, missing_words, wait_words
from .xserver import Failed, dump


def drag_step(c, shown):
    """The torch taken off body place 4 and dropped on backpack slot 5: the
    place shows the picture behind it, the slot the torch."""
    carried = c.click(BODY_PLACE_4, shown, "the torch carried off place 4", **IN_THE_INVENTORY)
    c.click(BACKPACK_SLOT_5, carried, "the torch dropped in backpack slot 5", **IN_THE_INVENTORY)
    c.point(INVENTORY_REST)
    after = c.settle("the pointer off the lists")
    if field_differs(c, shown, after, BODY_PLACE_4) < 20 or field_differs(c, shown, after, BACKPACK_SLOT_5) < 20:
        dump(c, {"inventory": shown, "carried": carried, "after_drag": after})
        raise Failed("the torch did not move from body place 4 to backpack slot 5")
    return after


def hover_step(c, shown):
    """The pointer on backpack slot 5: the status line names the torch that
    lies there; back at rest, the inventory as it was but for the line."""
    c.point(BACKPACK_SLOT_5)
    wait_words(c, STATUS_LINE, "Torch", "the torch's name on hover")
    c.point(INVENTORY_REST)
    return c.settle("the pointer off the torch", **IN_THE_INVENTORY)


def stack_number(slot):
    """The game region of a backpack slot where the number of its stack is
    drawn."""
    return slot[2] - 2, slot[3] + 10, slot[4] + 2, slot[5] + 2


def remedies_step(c, shown):
    """The healing draught's item menu, Use: the draught's words in a text
    window, Return, the stack of 3 drawn as 2. The soothing salve's item
    menu, Use on, the leader chosen in the member window: the salve's
    words, Return, the stack of 2 down to one salve (no number drawn, the
    salve's picture as before). Returns the inventory after them."""
    def use(slot, entry, what, words, choose=None):
        c.right_click_at(slot[:2])
        menu = c.settle("the item menu of " + what, [shown], **IN_THE_INVENTORY)
        at = label_centre(c, menu, ITEM_MENU, entry, "the item menu of " + what)
        c.point(at)
        pointed = c.settle("the pointer at %s in the item menu of %s" % (entry, what), [menu], steady=0.3)
        c.left_click()
        if choose:
            wait_words(c, MEMBER_CHOICE, "Choose a member", "the member window for " + what)
            c.point(choose)
            time.sleep(0.3)
            c.left_click()
        wait_text_window(c, "the text window of " + what, True)
        wait_words(c, TEXT_BAND, words, "the text of " + what, ink=TEXT_WINDOW_INKS)
        time.sleep(0.8)  # a text window takes input after its 40-tick pause
        c.key("Return")
        wait_text_window(c, "the text window of %s closed" % what, False)
        c.point(INVENTORY_REST)
        return c.settle("the inventory after " + what, [pointed], **IN_THE_INVENTORY)

    expect_words(c, shown, stack_number(DRAUGHT_SLOT), "3", "the stack of healing draughts")
    expect_words(c, shown, stack_number(SALVE_SLOT), "2", "the stack of soothing salves")
    shown = use(DRAUGHT_SLOT, "Use", "the healing draught",
                "The draught warms you and mends what wounds there are.")
    if missing_words(c, shown, stack_number(DRAUGHT_SLOT), "2"):
        dump(c, {"after_draught": shown})
        raise Failed("the stack of healing draughts is not drawn as 2 after one was drunk")
    before = shown
    shown = use(SALVE_SLOT, "on", "the soothing salve", "The salve soothes what wounds there are.",
                MEMBER_CHOICE_LEADER)
    picture = SALVE_SLOT[:4] + (SALVE_SLOT[4], SALVE_SLOT[3] + 10)
    if (not missing_words(c, shown, stack_number(SALVE_SLOT), "2") or
            field_differs(c, before, shown, picture) > 0 or field_differs(c, before, shown, SALVE_SLOT) < 5):
        dump(c, {"before_salve": before, "after_salve": shown})
        raise Failed("the stack of soothing salves is not down to one salve after one was used")
    return shown


def formation_step(c, shown):
    """The conditions display (mode 3), its formation button: the battle
    formation window opens over the inventory, and its exit button closes it
    again, the conditions display back but for the pointer."""
    def press(at, before, what):
        # The pointer's move and the click reach the game in this order, so
        # only what the click brings is waited for.
        c.point(at)
        c.left_click()
        return c.settle(what, [before], **IN_THE_INVENTORY)

    conditions = press(MODE_3, shown, "the conditions display")
    window = press(FORMATION_BUTTON, conditions, "the formation window")
    closed = press(FORMATION_EXIT, window, "the formation window closed")
    if differing(closed, conditions) * 4 > differing(window, conditions):
        dump(c, {"conditions": conditions, "formation": window, "after_formation": closed})
        raise Failed("the formation window did not open and close from the conditions display")
    return closed


def examine_step(c, shown):
    """The wand's item menu (a right click on its slot), Examine: the examine
    window; its Details button: the details window over it; both closed with
    their buttons, the inventory back but for the pointer."""
    def press(at, before, what, button="1"):
        c.point(at)
        if button == "1":
            c.left_click()
        else:
            c.x("xdotool", "click", button)
        return c.settle(what, [before], **IN_THE_INVENTORY)

    menu = press(WAND_SLOT, shown, "the wand's item menu", "3")
    examine = press(WAND_EXAMINE, menu, "the examine window")
    details = press(EXAMINE_DETAILS, examine, "the details window")
    back = press(DETAILS_CLOSE, details, "the details window closed")
    closed = press(EXAMINE_CLOSE, back, "the examine window closed")
    if (differing(details, examine) < 2000 or differing(back, examine) * 4 > differing(details, examine) or
            differing(closed, shown) * 4 > differing(examine, shown)):
        dump(c, {"before_examine": shown, "examine": examine, "details": details, "after_examine": closed})
        raise Failed("the examine and details windows did not open and close from the wand's item menu")
    return closed


def exit_button_step(c, shot, what):
    """The exit button of a screen with the inventory half is drawn: its
    plate's light top row and dark bottom row, its face and its arrow's
    shaft, each of one colour and the four different."""
    x, y, w, h = EXIT_PLATE
    top = uniform_row(c, shot, y, x + 1, x + w - 1)
    bottom = uniform_row(c, shot, y + h - 1, x + 1, x + w - 1)
    shaft = uniform_row(c, shot, *EXIT_ARROW_SHAFT)
    face = game_pixel(c, shot, x + 4, y + 3)
    found = [top, bottom, face, shaft]
    if None in found or len(set(found)) != 4 or game_pixel(c, shot, x + w - 4, y + h - 4) != face:
        dump(c, {"exit_button": shot})
        raise Failed("no exit button drawn at (%d, %d) on %s" % (x, y, what))


def inventory_step(c, demo, on_map):
    """F1 opens the leader's inventory over the map; each single item of the
    backpack shows its own picture; the torch is carried
    from body place 4 into the backpack; the wand's examine and details
    windows open and close; a healing draught and a soothing salve are
    used; the formation window opens and
    closes; the exit button gives the map back
    (the map's animated tiles and the pointer aside)."""
    c.key("F1")
    c.point(INVENTORY_REST)
    shown = c.settle("the inventory after F1", [on_map], **ON_THE_MAP)
    backpack_pictures_step(c, demo, shown)
    backpack_rows_step(c, shown, "the leader's")
    exit_button_step(c, shown, "the inventory")
    shown = drag_step(c, shown)
    shown = hover_step(c, shown)
    shown = examine_step(c, shown)
    shown = remedies_step(c, shown)
    shown = formation_step(c, shown)
    closed = c.click(INVENTORY_EXIT, shown, "the map after the inventory's exit button", **ON_THE_MAP)
    if map_differing(closed, on_map) * 4 > map_differing(shown, on_map):
        dump(c, {"map_before_inventory": on_map, "inventory": shown, "after_inventory": closed})
        raise Failed("the map did not come back when the inventory's exit button was clicked")


# The inventory's name of its member, centred with rules over the body
# places (x 161, 92 wide, from row 1).
INVENTORY_NAME = (150, 0, 265, 12)


def corwens_backpack_step(c, clearing):
    """On the clearing of "Party of three": F2 opens the second member's
    inventory, Corwen's (his name over it), whose backpack (three items in
    its first row, the rest empty) shows every row's slots (SLOTS_APART);
    the exit button gives the clearing back. Returns the settled clearing."""
    c.key("F2")
    c.point(INVENTORY_REST)
    shown = c.settle("Corwen's inventory after F2", [clearing], **ON_THE_MAP)
    expect_words(c, shown, INVENTORY_NAME, "Corwen", "Corwen's inventory")
    backpack_rows_step(c, shown, "Corwen's")
    c.click(INVENTORY_EXIT, shown, "the clearing after Corwen's inventory", **ON_THE_MAP)
    c.point(MAP_REST)
    return c.settle("the clearing after Corwen's inventory with the pointer at rest", [shown], **ON_THE_MAP)


def leader_backpack(demo):
    """The new game's leader's backpack (the first character of
    INITIAL/PRTCHAR0.XLD, slots 10 to 33 of 6 bytes from byte 736): for each
    slot 1 to 24 holding something, (slot, item number, quantity, flags)."""
    with open(find_file(demo, "XLDLIBS/INITIAL/PRTCHAR0.XLD"), "rb") as f:
        lib = f.read()
    count = lib[6] | lib[7] << 8
    start = 8 + 4 * count
    tamsin = lib[start:start + (lib[8] | lib[9] << 8 | lib[10] << 16 | lib[11] << 24)]
    out = []
    for slot in range(1, 25):
        p = tamsin[736 + 6 * (9 + slot):736 + 6 * (10 + slot)]
        item = p[4] | p[5] << 8
        if item and p[0]:
            out.append((slot, item, p[0], p[3]))
    return out


def backpack_box(slot):
    """The game box (x0, y0, x1, y1) of backpack slot 1 to 24 (16 x 20, four
    a row from (281, 12), 17 and 21 pixels apart)."""
    x, y = 281 + 17 * ((slot - 1) % 4), 12 + 21 * ((slot - 1) // 4)
    return x, y, x + 16, y + 20


# Every row of a backpack shows its slots: its slots and its gaps (the
# columns between the slots, the row below them) lie 6 or more apart
# (lab_apart).
SLOTS_APART = 6.0


def backpack_rows_step(c, shot, whose):
    """Every row of the backpack shown shows its slots (SLOTS_APART). A
    slot's colours are read from its four rows under its picture, an
    amount's white digits and black shadow there left out."""
    rows = []
    for row in range(6):
        slots, gaps = [], []
        for k in range(4):
            x0, y0, x1, y1 = backpack_box(4 * row + k + 1)
            for y in range(y1 - 4, y1):
                for x in range(x0, x1):
                    rgb = tuple(game_pixel(c, shot, x, y))
                    if rgb != (0, 0, 0) and relative_luminance(rgb[0] << 16 | rgb[1] << 8 | rgb[2]) < 0.5:
                        slots.append(rgb)
            for y in range(y0, y1 + 1):
                if k < 3:
                    gaps.append(tuple(game_pixel(c, shot, x1, y)))
            gaps += [tuple(game_pixel(c, shot, x, y1)) for x in range(x0, x1)]
        rows.append(lab_apart(slots, gaps))
    print("%s backpack: slots and gaps %s apart in L*a*b*, row by row" % (whose, ", ".join("%.1f" % d for d in rows)),
          flush=True)
    faint = [n for n, d in enumerate(rows) if d < SLOTS_APART]
    if faint:
        dump(c, {"backpack_rows": shot})
        raise Failed("%s backpack shows the slots of rows %s %s apart from its gaps in L*a*b* (%.0f wanted)" %
                     (whose, ", ".join(str(n + 1) for n in faint), ", ".join("%.1f" % rows[n] for n in faint),
                      SLOTS_APART))


def backpack_pictures_step(c, demo, shown):
    """Every single, unbroken item of the leader's backpack shows its own
    picture in its slot (the record's picture), and no other backpack
    item's (a stack's number and a broken item's crack are drawn over
    theirs, so those are left out)."""
    pack = leader_backpack(demo)
    pictures = {item: item_picture(demo, item) for _, item, _, _ in pack}
    for slot, item, quantity, flags in pack:
        if quantity != 1 or flags & 0x02:
            continue
        box = backpack_box(slot)
        if not picture_shown(c, shown, box, pictures[item]):
            dump(c, {"backpack": shown})
            raise Failed("backpack slot %d does not show item %d's picture" % (slot, item))
        for other, picture in pictures.items():
            if other != item and picture_shown(c, shown, box, picture):
                dump(c, {"backpack": shown})
                raise Failed("backpack slot %d (item %d) shows item %d's picture too" % (slot, item, other))
