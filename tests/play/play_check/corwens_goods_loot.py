"""The hedge square beside Corwen: the loot screen of his goods, two carried
into the backpack (second start)."""
from .inventory import exit_button_step
from .layout import (
    BACKPACK_SLOT_6, BACKPACK_SLOT_7, HANG_SECONDS, INVENTORY_EXIT, INVENTORY_REST, IN_THE_INVENTORY, LEAVE_SQUARE,
    LEAVE_TOUCH, LOOT_NOISE, LOOT_SLOT_1, LOOT_SLOT_3, ON_THE_MAP, REQUESTER_YES)
from .pictures import field_differs, map_differing
from .screens import wait_for
from .xserver import Failed, dump


def loot_step(c, before):
    """Touch from the pop-up menu of the hedge square west of Corwen: he
    joins and leaves with his goods, and the loot screen opens; the letter
    and the greatsword are carried from loot slots 3 and 1 into backpack
    slots 6 and 7; the exit button asks whether to leave the rest, and Yes
    gives the map back."""
    c.right_click_at(LEAVE_SQUARE)
    menu = c.settle("the leave square's pop-up menu", [before])
    # The loot screen may already show when the click settles, its animated
    # item moving.
    c.click(LEAVE_TOUCH, menu, "the menu closed", noise=LOOT_NOISE)
    c.point(INVENTORY_REST)
    # Corwen's goods include an animated item: the loot screen is never
    # quite still.
    loot = shown = c.settle("the loot screen with the pointer at rest", [menu, before], change=ON_THE_MAP["change"],
                            noise=LOOT_NOISE)
    exit_button_step(c, loot, "the loot screen")
    for slot, target, what in ((LOOT_SLOT_3, BACKPACK_SLOT_6, "the letter"),
                               (LOOT_SLOT_1, BACKPACK_SLOT_7, "the greatsword")):
        # Corwen's goods include an animated item: the loot screen is never
        # quite still.
        carried = c.click(slot, shown, what + " carried", noise=LOOT_NOISE, change=IN_THE_INVENTORY["change"])
        c.click(target, carried, what + " put into the backpack", noise=LOOT_NOISE,
                change=IN_THE_INVENTORY["change"])
        c.point(INVENTORY_REST)
        # The status band under the screen may still change (its line
        # follows what the pointer passed over); the slots are compared below.
        after = c.settle("the pointer off the lists", noise=LOOT_NOISE)
        if field_differs(c, shown, after, slot) < 20 or field_differs(c, shown, after, target) < 20:
            dump(c, {"loot": shown, "loot_carried": carried, "after_loot_carry": after})
            raise Failed("%s did not move from the loot window into the backpack" % what)
        shown = after
    requester = c.click(INVENTORY_EXIT, shown, "the question whether to leave the rest", noise=LOOT_NOISE)
    c.point(REQUESTER_YES)
    c.settle("the pointer on Yes", [requester], noise=LOOT_NOISE)
    c.left_click()
    # The loot screen without the question may stand a while on a loaded
    # machine before the map replaces it: the map is waited for.
    map_back = lambda now: map_differing(now, before) * 4 <= map_differing(loot, before)
    wait_for(c, "the map after the loot screen", map_back, HANG_SECONDS, "loot_exit_wait")
    back = c.settle("the map after the loot screen", [], **ON_THE_MAP)
    if map_differing(back, before) * 4 > map_differing(loot, before):
        dump(c, {"before_loot": before, "loot": loot, "after_loot": back})
        raise Failed("the map did not come back after the loot screen")
