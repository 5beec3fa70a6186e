"""The status band's leader portrait and the member menu it opens, whose
Inventory entry opens the leader's inventory (first start)."""
from .layout import (
    INVENTORY_EXIT, INVENTORY_REST, LEADER_PORTRAIT, MEMBER_MENU, MEMBER_MENU_ABOVE, MEMBER_MENU_CORNER,
    MEMBER_MENU_INVENTORY, MEMBER_MENU_LEFT, ON_THE_MAP)
from .pictures import field_differs, inside, map_differing
from .words import expect_words
from .xserver import Failed, dump


def status_band_step(c, shot):
    """The status band under the map shows the leader's portrait and bars:
    the leader's strip holds colours that the strip of the empty third slot
    (the band's own picture) does not."""
    leader, _ = inside(c, shot, (4, 194, 32, 236))
    empty, _ = inside(c, shot, (60, 194, 88, 236))
    if not set(leader) - set(empty):
        dump(c, {"status_band": shot})
        raise Failed("the status band shows no portrait of the leader")


def member_menu_step(c, on_map):
    """A right click on the leader's portrait opens the member menu at the
    pointer + (5, -40) (its corner's field changes, the map's just above
    and left of it stays); its Inventory entry opens the leader's inventory
    and the inventory's exit button gives the map back (but for the map's
    animated tiles and the pointer). Returns the settled map."""
    c.point(LEADER_PORTRAIT)
    pointed = c.settle("the pointer on the leader's portrait", [on_map], noise=ON_THE_MAP["noise"])
    c.right_click()
    menu = c.settle("the member menu", [pointed], noise=ON_THE_MAP["noise"], change=5000)
    expect_words(c, menu, MEMBER_MENU, "Inventory", "the member menu")

    def share(field):
        x0, y0, x1, y1 = field[2:]
        return field_differs(c, pointed, menu, field) / ((x1 - x0) * (y1 - y0))

    if share(MEMBER_MENU_CORNER) < 0.5 or share(MEMBER_MENU_ABOVE) > 0.2 or share(MEMBER_MENU_LEFT) > 0.2:
        dump(c, {"before_member_menu": pointed, "member_menu": menu})
        raise Failed("no member menu at the pointer + (5, -40) after a right click on the leader's portrait")
    c.click(MEMBER_MENU_INVENTORY, menu, "the inventory from the member menu", change=ON_THE_MAP["change"],
            noise=ON_THE_MAP["noise"])
    c.point(INVENTORY_REST)
    shown = c.settle("the inventory from the member menu with the pointer at rest", [on_map], **ON_THE_MAP)
    closed = c.click(INVENTORY_EXIT, shown, "the map after the member menu's inventory", **ON_THE_MAP)
    if map_differing(closed, on_map) * 4 > map_differing(shown, on_map):
        dump(c, {"map_before_member_menu": on_map, "member_inventory": shown, "after_member_inventory": closed})
        raise Failed("the member menu's Inventory entry did not open an inventory whose exit button gives the map back")
    return closed
