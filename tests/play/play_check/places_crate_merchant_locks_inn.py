"""The crate beside the hedge and its chest screen, the merchant beyond it,
the locked door and chest opened with the backpack's key and ring, and a
night at the inn (sixth start)."""
import time

from .goods_squares_and_pocket_clock import NEW_GAME_GOLD_TENTHS
from .inventory import exit_button_step
from .layout import (
    BACKPACK_SLOT_6, BACKPACK_SLOT_7, CRATE_SQUARE, CRATE_TOUCH, GAME_W, HANG_SECONDS, INSPECTOR_REST,
    INVENTORY_EXIT, INVENTORY_REST, IN_THE_INVENTORY, ITEM_MENU, LEADER_PORTRAIT, LOOT_NOISE, LOOT_SLOT_1, MAP_MENU,
    MAP_REST, MERCHANT_GOLD, MERCHANT_SQUARE, MERCHANT_TOUCH, NUMBER_OK, NUMBER_REQUESTER, ON_THE_MAP, REQUESTER_NO,
    REQUESTER_ROW, REQUESTER_YES, RING_SLOT, SCROLL_SLOT, SLEEP_FRAME_ROWS, STATUS_LINE, STOCK_BUY, STOCK_MENU,
    STOCK_SLOT_2, TEXT_BAND, TEXT_CONTRAST, TEXT_WINDOW_INKS, THINGS_BEYOND_THE_HEDGE, YES_NO)
from .pictures import field_differs, map_differing, region_pixels, text_window_shown, uniform_row
from .screens import portraits_step, stand_still, touch_west, wait_for, wait_text_window
from .walking import held_step, hold_until_stopped, walk_squares
from .words import expect_words, label_centre, text_contrast, wait_words, watch_words
from .xserver import Failed, dump


def sleep_picture_step(c, shot, inner, outer):
    """The sleep picture's top lies below the one-line text window over
    it: going down from the screen's top, the rows of the window's lower
    frame (light, one colour each from x 102 to 258) come before the
    picture's outer and inner top rows (the colours of its bottom rows)."""
    x0, x1 = SLEEP_FRAME_ROWS[2:]
    rows = [uniform_row(c, shot, y, x0, x1) for y in range(SLEEP_FRAME_ROWS[0])]
    top = next((y for y in range(len(rows) - 1) if rows[y] == outer and rows[y + 1] == inner), None)
    frame = [y for y in range(top if top is not None else len(rows)) if rows[y] and min(rows[y]) >= 160]
    if top is None or not frame:
        dump(c, {"sleep_picture": shot})
        raise Failed("the sleep picture's top (its frame's outer and inner rows) %s below the text window's "
                     "lower frame%s" % ("is not seen" if top is None else "on row %d is not" % top,
                                        " (its last row %d)" % frame[-1] if frame else ""))
    print("the sleep picture's top on row %d, below the text window's lower frame (its last row %d)" %
          (top, frame[-1]), flush=True)


def inn_square(c, start):
    """Left held from the start along the path row until the inn's door at
    its western end stops the party; Touch on the door: the question; its
    first button (Take a room) clicked with the mouse; the done text closed
    with Return; then the sleep picture centred in the screen's height
    under the day's text window (the bottom rows of its stone frame, two
    colours), its top below the window (sleep_picture_step), closed with
    Return: the map. Touch again: the question, its second
    button (Walk on); standing there, no window comes back; then the walk
    goes on east."""
    c.point(MAP_REST)
    c.x("xdotool", "keydown", "Left")
    try:
        at_door = c.settle("the party stopped by the inn's door", [start], steady=1.5, **ON_THE_MAP)
    finally:
        c.x("xdotool", "keyup", "Left")

    def ask(before):
        touch_west(c, before, "the inn's door")
        wait_for(c, "the inn's question", lambda now: uniform_row(c, now, *REQUESTER_ROW) is not None,
                 dump_as="no_inn")
        return c.settle("the inn's question", [], steady=0.4)

    asked = ask(at_door)
    # Off the first button and back.
    c.point(INSPECTOR_REST)
    away = c.settle("the pointer off the question", [asked])
    done = c.click(REQUESTER_YES, away, "the inn's done text", change=200)
    wait_text_window(c, "the inn's done text", True)
    time.sleep(0.8)  # a text window takes input after its 40-tick pause
    c.key("Return")
    # The pointer aside, off the picture's and the window's middle (the
    # window keeps it inside itself while it is open).
    c.point(INSPECTOR_REST)
    deadline = time.monotonic() + HANG_SECONDS
    while True:
        shot = c.shot()
        inner, outer = (uniform_row(c, shot, y, *SLEEP_FRAME_ROWS[2:]) for y in SLEEP_FRAME_ROWS[:2])
        if text_window_shown(c, shot) and inner is not None and outer is not None and inner != outer:
            break
        if time.monotonic() > deadline:
            dump(c, {"no_sleep_picture": shot, "done": done})
            raise Failed("no sleep picture under a text window after the inn (its frame's bottom rows %d and %d "
                         "not seen)" % SLEEP_FRAME_ROWS[:2])
        time.sleep(0.05)
    sleep_picture_step(c, shot, inner, outer)
    time.sleep(0.8)
    c.key("Return")
    night = c.settle("the map after the night at the inn", [shot], change=200, **{"noise": ON_THE_MAP["noise"]})
    portraits_step(c, start, night, "the night at the inn")
    # The question again, answered "Walk on": nothing comes back while the
    # party stands at the door, and the walk goes on.
    asked = ask(night)
    c.point(INSPECTOR_REST)
    away = c.settle("the pointer off the question", [asked])
    c.click(REQUESTER_NO, away, "the map after Walk on", change=200, noise=ON_THE_MAP["noise"])
    c.point(MAP_REST)
    still = stand_still(c, "Walk on at the inn")
    c.hold("Right", 1.0)
    c.settle("the party walked on east from the inn", [still], change=200, noise=ON_THE_MAP["noise"])


# Orla's prices (the demo's item records, in tenths of a coin): the torch
# she sells at her rate of 100 percent, and the spell scroll she buys at
# that rate times its price over 120.
TORCH_PRICE_TENTHS = 5
SCROLL_SALE_TENTHS = 100 * 60 // 120


def party_gold_read(c, tenths, what):
    """On the merchant screen, the pointer over the party's gold counter:
    the status line reads the party's gold, `tenths` tenths of a coin as the
    game writes it ("Party gold: 4.5"); returns the screen settled with the
    pointer at rest."""
    gold = "Party gold: %d.%d" % (tenths // 10, tenths % 10)
    # The description stands 200 updates of the status line, a few seconds.
    watch_words(c, STATUS_LINE, gold, what, lambda: c.point(MERCHANT_GOLD))
    c.point(INVENTORY_REST)
    return c.settle(what + " with the pointer at rest", noise=LOOT_NOISE)


def sell_step(c, shown):
    """On the merchant screen after the torch (`shown`, the pointer at
    rest): the party's gold read; the spell scroll's item menu (a right
    click on its backpack slot), Sell: the price question reads the price
    Orla offers, Yes: her done text closed with Return; the scroll's slot
    shows empty, and the party's gold has grown by the price. Returns the
    settled screen."""
    before = NEW_GAME_GOLD_TENTHS - TORCH_PRICE_TENTHS
    shown = party_gold_read(c, before, "the party's gold before the sale")
    c.right_click_at(SCROLL_SLOT[:2])
    menu = wait_words(c, ITEM_MENU, "Sell", "the scroll's item menu")
    c.point(label_centre(c, menu, ITEM_MENU, "Sell", "the scroll's item menu"))
    c.settle("the pointer at Sell", [menu], noise=LOOT_NOISE)
    c.left_click()
    price = "%d.%d" % (SCROLL_SALE_TENTHS // 10, SCROLL_SALE_TENTHS % 10)
    question = wait_words(c, YES_NO, "Sell for %s gold? Yes No" % price, "the sale's price question")
    c.click(REQUESTER_YES, question, "the scroll sold")
    wait_text_window(c, "the merchant's done text after the sale", True)
    wait_words(c, TEXT_BAND, "Pleasure doing business.", "the merchant's done text after the sale",
               ink=TEXT_WINDOW_INKS)
    time.sleep(0.8)  # a text window takes input after its 40-tick pause
    c.key("Return")
    # The window's band reaches down over the backpack's third row.
    wait_text_window(c, "the merchant's done text after the sale closed", False)
    c.point(INVENTORY_REST)
    sold = c.settle("the merchant screen after the sale", [question], noise=LOOT_NOISE)
    # Emptied, the slot shows the ground behind the list: each row of it one
    # colour across.
    px, w, h = region_pixels(c, sold, SCROLL_SLOT[2:])
    mixed = sum(1 for y in range(h) if len(set(px[y * w:(y + 1) * w])) > 1)
    if field_differs(c, shown, sold, SCROLL_SLOT) < 20 or mixed:
        dump(c, {"before_sale": shown, "sale_question": question, "after_sale": sold})
        raise Failed("the sold scroll's backpack slot 12 does not show empty after the sale (%d of its %d rows "
                     "of more than one colour)" % (mixed, h))
    return party_gold_read(c, before + SCROLL_SALE_TENTHS, "the party's gold after the sale")


def merchant_step(c, before):
    """Touch from the pop-up menu of the merchant's hedge square: his
    greeting closed with Return, the merchant screen; the torch slot's menu,
    Buy, OK on the amount and Yes on the price: the done text closed with
    Return; the spell scroll sold from the backpack (sell_step); the exit
    button gives the map back."""
    c.right_click_at(MERCHANT_SQUARE)
    menu = c.settle("the merchant's pop-up menu", [before])
    expect_words(c, menu, MAP_MENU, "Touch", "the merchant's pop-up menu")
    c.click(MERCHANT_TOUCH, menu, "the menu closed")
    wait_text_window(c, "the merchant's greeting", True)
    wait_words(c, TEXT_BAND, "Fine wares for the road", "the merchant's greeting", ink=TEXT_WINDOW_INKS)
    time.sleep(0.8)  # a text window takes input after its 40-tick pause
    c.key("Return")
    c.point(INVENTORY_REST)
    screen = c.settle("the merchant screen", [before], change=ON_THE_MAP["change"], noise=LOOT_NOISE)
    exit_button_step(c, screen, "the merchant screen")
    c.right_click_at(STOCK_SLOT_2[:2])
    stock_menu = c.settle("the stock slot's menu", [screen])
    expect_words(c, stock_menu, STOCK_MENU, "Buy", "the stock slot's menu")
    amount = c.click(STOCK_BUY, stock_menu, "the amount requester")
    expect_words(c, amount, NUMBER_REQUESTER, "How many? OK", "the amount requester")
    price = c.click(NUMBER_OK, amount, "the price question")
    expect_words(c, price, YES_NO, "Pay gold? Yes No", "the price question")
    c.click(REQUESTER_YES, price, "the torch bought")
    wait_text_window(c, "the merchant's done text", True)
    time.sleep(0.8)
    c.key("Return")
    c.point(INVENTORY_REST)
    bought = sell_step(c, c.settle("the merchant screen after buying", [price], noise=LOOT_NOISE))
    back = c.click(INVENTORY_EXIT, bought, "the map after the merchant", **ON_THE_MAP)
    if map_differing(back, before) * 4 > map_differing(screen, before):
        dump(c, {"before_merchant": before, "merchant": screen, "after_merchant": back})
        raise Failed("the map did not come back after the merchant screen")
    return back


def things_drawn_step(c, shot):
    """On the map with the party against the hedge: the old crate, Orla's
    Stall and Gethin's Cart each drawn on its square, which differs from a
    square of the plain ground beside it in a quarter of its pixels or more
    (the same tile shows the same pixels on every square of it)."""
    def square(centre):
        x, y = centre
        return region_pixels(c, shot, (x - 8, y - 8, x + 8, y + 8))[0]
    for what, at, ground in THINGS_BEYOND_THE_HEDGE:
        drawn = sum(1 for a, b in zip(square(at), square(ground)) if a != b)
        if drawn < 64:
            dump(c, {"things_beyond_the_hedge": shot})
            raise Failed("%s is not drawn on its square: %d of 256 pixels differ from the plain ground beside it"
                         % (what, drawn))


def crate_step(c, start):
    """Right held against the hedge, where the crate, the stall and the cart
    are seen drawn on their squares; Touch from the pop-up menu of the crate
    on the hedge square beside the party: its text window, whose glyphs
    stand out from the darkened scene behind them, closed with
    Return, the chest screen, the herb of its slot 1 carried into backpack
    slot 6, and the emptied crate's screen closes by itself: the map."""
    c.point(MAP_REST)
    hold_until_stopped(c, "Right", "the party held against the hedge", [start], **ON_THE_MAP)
    before = c.settle("the party at the hedge", [start], **ON_THE_MAP)
    things_drawn_step(c, before)
    c.right_click_at(CRATE_SQUARE)
    menu = c.settle("the crate's pop-up menu", [before])
    expect_words(c, menu, MAP_MENU, "Touch", "the crate's pop-up menu")
    c.click(CRATE_TOUCH, menu, "the menu closed")
    wait_text_window(c, "the crate's text", True)
    words = "An old crate with a loose lid."
    shot = wait_words(c, TEXT_BAND, words, "the crate's text", ink=TEXT_WINDOW_INKS)
    # Like a sign's or a lock's, the crate's words stand over the scene the
    # text window darkens by half: they must stand out from it.
    contrast = text_contrast(c, shot, TEXT_BAND, words, TEXT_WINDOW_INKS)
    if contrast is None or contrast < TEXT_CONTRAST:
        dump(c, {"crate_text": shot})
        raise Failed("the crate's text stands out from its ground by %s, less than %.1f" %
                     ("nothing" if contrast is None else "%.2f" % contrast, TEXT_CONTRAST))
    time.sleep(0.8)  # a text window takes input after its 40-tick pause
    c.key("Return")
    c.point(INVENTORY_REST)
    crate = c.settle("the crate's chest screen", [before], change=ON_THE_MAP["change"], noise=LOOT_NOISE)
    exit_button_step(c, crate, "the crate's chest screen")
    carried = c.click(LOOT_SLOT_1, crate, "the herb carried", **IN_THE_INVENTORY)
    back = c.click(BACKPACK_SLOT_6, carried, "the map after the crate", **ON_THE_MAP)
    if map_differing(back, before) * 4 > map_differing(crate, before):
        dump(c, {"before_crate": before, "crate": crate, "after_crate": back})
        raise Failed("the emptied crate's screen did not close by itself")
    return back


def portrait_drop_step(c, shown, slot, target, what):
    """On a screen with the leader's backpack (`shown`, the pointer at rest):
    the item of backpack slot `slot` carried and dropped by a click on the
    leader's portrait: the slot empties and the item shows in backpack slot
    `target`, where the backpack puts it; returns the settled screen."""
    carried = c.click(slot, shown, what + " carried", noise=LOOT_NOISE)
    c.point(LEADER_PORTRAIT)
    pointed = c.settle(what + " over the leader's portrait", [carried], noise=LOOT_NOISE)
    c.left_click()
    c.point(INVENTORY_REST)
    after = c.settle(what + " dropped on the leader's portrait", [pointed], noise=LOOT_NOISE)
    if field_differs(c, shown, after, slot) < 20 or field_differs(c, shown, after, target) < 20:
        dump(c, {"before_portrait_drop": shown, "portrait_drop_carried": carried, "after_portrait_drop": after})
        raise Failed("%s dropped on the leader's portrait did not move from its backpack slot into the first empty one"
                     % what)
    return after


def locks_step(c, home):
    """From beside the crate (home: the settled map there) five squares north
    along the hedge to the lock stand. Touch on the door north-east of it:
    its lock text closed with Return, the door's lock screen; the key carried
    from backpack slot 17 onto the padlock: the open text, Return, the map.
    Touch on the chest east of it: its lock screen (another picture in the
    lock window, the padlock's pixels at its other place, the same inventory
    half), the key onto its padlock, the open text, Return, the chest screen
    with its items; the moon ring dropped from the backpack onto the
    leader's portrait; its exit button: the map. Once the door opened, its
    hedge square shows the archway; a square north, the party walks east
    through it onto the grass beyond the hedge and back. Then back beside
    the crate; returns the settled map there."""
    # From the lock stand the door is the square north-east of the party
    # (its centre and the Touch entry of its pop-up menu) and the chest the
    # square east, where the crate shows from the path row (CRATE_SQUARE,
    # CRATE_TOUCH). On the lock screens the padlock (32 x 32 at (50, 112) on
    # the door's, at (50, 50) on the chest's: its centre and top left
    # corner; its box lets the picture show through, the padlock's own
    # pixels are the same on both), the inventory half's backpack slot 17
    # (16 x 20 at (281, 96)), the key's, and as fields (see field_differs)
    # the lock window below its title and the inventory half above the
    # status line.
    stand_rows = 5
    door_square, door_touch = (188, 81), (237, 68)
    door_field = door_square + (180, 73, 196, 89)
    door_padlock, chest_padlock, padlock_pixels = (66, 128, 50, 112), (66, 66, 50, 50), 250
    key_slot = (289, 106, 281, 96, 297, 116)
    lock_window, inventory_half = (0, 0, 0, 12, 135, 192), (0, 0, 135, 0, 360, 168)
    # The game rows of the party's square and the view's columns west of its
    # figure: at home the path row, which a walk along the party's column
    # shifts by 16 rows a square and leaves as it was.
    party_rows, west_of_party = (89, 105), (0, 150)
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]

    def rows_north(now):
        """How many squares north of home's row the party stands in `now`:
        the shift of the view's rows under which home's band of the party's
        square west of its figure is found again (where at least 6 of its
        rows stay in the map area: a walk a square too far is found too);
        None under none."""
        x0, x1 = (3 * v * scale for v in west_of_party)
        for n in range(-(party_rows[0] + 10) // 16, (202 - party_rows[1]) // 16 + 1):
            band = [y for y in range(party_rows[0] * scale, party_rows[1] * scale)
                    if 0 <= y + 16 * n * scale < 192 * scale]
            if len(band) < 6 * scale:
                continue
            shift = 16 * n * scale * row
            same = sum(1 for y in band
                       if home[y * row + x0:y * row + x1] == now[y * row + shift + x0:y * row + shift + x1])
            if same >= 0.9 * len(band):
                return n
        return None

    def walk(now, rows, what):
        """From the settled map `now` (the pointer east of the party), Up or
        Down held for about the walk to `rows` squares north of home (the
        first square is taken at the press, each further one 24 ticks
        later), then single steps (held_step: a press as short as a pass
        walks nothing on a loaded machine) until the view's rows show the
        party there; returns the settled map."""
        for _ in range(8):
            at = rows_north(now)
            if at is None:
                dump(c, {"column_home": home, "column_walk": now})
                raise Failed("the party left the crate's column on the way to %s" % what)
            if at == rows:
                return now
            key = "Up" if rows > at else "Down"
            if abs(rows - at) > 1:
                c.hold(key, 0.25 + 0.4 * (abs(rows - at) - 1))
                now = c.settle(what, [], **ON_THE_MAP)
            else:
                now = held_step(c, [key], what, ON_THE_MAP)
        dump(c, {"column_home": home, "column_walk": now})
        raise Failed("the party stands %s squares north of the crate's row, not %d" % (rows_north(now), rows))

    def touch(before, square, entry, what, text):
        """The right button on a square beside the party, Touch from its
        pop-up menu, the lock's text window closed with Return: the lock
        screen settled with the pointer at rest."""
        c.right_click_at(square)
        menu = c.settle("the pop-up menu of " + what, [before])
        expect_words(c, menu, MAP_MENU, "Touch", "the pop-up menu of " + what)
        c.point(entry)
        c.settle("the pointer at Touch for " + what, [menu])
        c.left_click()
        wait_text_window(c, "the text of " + what, True)
        wait_words(c, TEXT_BAND, text, "the lock text of " + what, ink=TEXT_WINDOW_INKS)
        time.sleep(0.8)  # a text window takes input after its 40-tick pause
        c.key("Return")
        c.point(INVENTORY_REST)
        return c.settle(what + "'s lock screen", [before], change=ON_THE_MAP["change"], noise=LOOT_NOISE)

    def open_lock(lock, padlock, what, rest, noise):
        """The key carried from backpack slot 17 and dropped on the padlock,
        the opened lock's text window closed with Return: the settled
        picture after it (what may change while it stands: `noise`), the
        pointer at `rest`."""
        carried = c.click(key_slot, lock, "the key carried on " + what, noise=LOOT_NOISE)
        if field_differs(c, lock, carried, key_slot) < 20:
            dump(c, {"lock": lock, "key_carried": carried})
            raise Failed("no key taken from backpack slot 17 on %s" % what)
        c.point(padlock[:2])
        pointed = c.settle("the key over the padlock of " + what, [carried])
        c.left_click()
        opened = wait_text_window(c, "the open text of " + what, True)
        time.sleep(0.8)
        c.key("Return")
        c.point(rest)
        return c.settle("the screen after the open text of " + what, [opened, pointed],
                        change=ON_THE_MAP["change"], noise=noise)

    def padlocks_alike(a, b):
        """Game pixels equal in a's door padlock and b's chest padlock."""
        def px(shot, at, x, y):
            i = (at[3] + y) * scale * row + 3 * (at[2] + x) * scale
            return shot[i:i + 3]

        return sum(1 for y in range(32) for x in range(32) if px(a, door_padlock, x, y) == px(b, chest_padlock, x, y))

    before = walk(home, stand_rows, "the party at the lock stand")
    door = touch(before, door_square, door_touch, "the door", "A heavy lock bars the door.")
    exit_button_step(c, door, "the door's lock screen")
    back = open_lock(door, door_padlock, "the door", INSPECTOR_REST, ON_THE_MAP["noise"])
    if map_differing(back, before) * 4 > map_differing(door, before):
        dump(c, {"before_door": before, "door": door, "after_door": back})
        raise Failed("the map did not come back after the door opened")
    # The opened door's hedge square is an archway now: most of its
    # pixels differ from the hedge's.
    arch = field_differs(c, before, back, door_field)
    if arch < 16 * 16 // 3:
        dump(c, {"before_door": before, "after_door": back})
        raise Failed("the door's square shows the hedge still after the door opened (%d of its 256 game pixels "
                     "changed)" % arch)
    lock = touch(back, CRATE_SQUARE, CRATE_TOUCH, "the chest", "An iron chest with a rusty lock.")
    exit_button_step(c, lock, "the chest's lock screen")
    if (field_differs(c, door, lock, lock_window) < 1000 or field_differs(c, door, lock, inventory_half) > 200 or
            field_differs(c, back, lock, inventory_half) < 5000 or padlocks_alike(door, lock) < padlock_pixels):
        dump(c, {"door": door, "chest_lock": lock, "after_door": back})
        raise Failed("the door's and the chest's lock screens do not show two pictures, each with its padlock, "
                     "beside one inventory half")
    chest = open_lock(lock, chest_padlock, "the chest", INVENTORY_REST, LOOT_NOISE)
    if field_differs(c, lock, chest, lock_window) < 1000:
        dump(c, {"chest_lock": lock, "chest": chest})
        raise Failed("no chest screen after the chest's lock opened")
    exit_button_step(c, chest, "the chest screen")
    dropped = portrait_drop_step(c, chest, RING_SLOT, BACKPACK_SLOT_7, "the moon ring")
    shut = c.click(INVENTORY_EXIT, dropped, "the map after the chest", **ON_THE_MAP)
    if map_differing(shut, before) * 4 > map_differing(chest, before):
        dump(c, {"before_chest": before, "chest": chest, "after_chest": shut})
        raise Failed("the chest screen's exit button did not give the map back")
    # A square north, then east through the archway onto the grass beyond
    # the hedge, and back west into the crate's column.
    north = walk_squares(c, shut, (0, -1), "the square west of the door")
    beyond = walk_squares(c, north, (2, 0), "the grass beyond the archway")
    west = walk_squares(c, beyond, (-2, 0), "the square west of the door again")
    return walk(west, 0, "the party back beside the crate")
