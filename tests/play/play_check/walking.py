"""Walking on the 2D map: the view's shift that tells the squares walked, a
walk square by square, keys held until the party stops, and F10's position
message."""
import time

from .layout import F10_AGAIN_SECONDS, F10_PRESSES, GAME_W, MAP_REST, ON_THE_MAP, PARTY_FIGURE, STATUS_MESSAGES
from .pictures import region_pixels, text_window_shown
from .screens import wait_for
from .words import word_at
from .xserver import Failed, dump


# A step on the 2D map: the arrow keys pressed for a moment (the first
# square is taken at the press, a further one only 24 ticks later) and the
# view scrolled 16 game pixels a square under the party's figure.
STEP_PRESS = 0.15
SQUARE_PIXELS = 16


# The pieces the view's shift is judged by: every other row of the map area
# (rows 0-191) in pieces 8 game pixels wide, those on the party's figure
# before or after the shift left out.
SHIFT_PIECE = 8


def shift_pieces(sx, sy):
    """The (game x, y) of each piece of `now` that a shift of (sx, sy) game
    pixels lays on a piece of `before` at (x + sx, y + sy)."""
    fx0, fy0, fx1, fy1 = PARTY_FIGURE
    for y in range(max(0, -sy), min(192, 192 - sy), 2):
        figure_rows = fy0 <= y < fy1, fy0 <= y + sy < fy1
        for x in range(max(0, -sx), min(GAME_W, GAME_W - sx) - SHIFT_PIECE + 1, SHIFT_PIECE):
            if not (figure_rows[0] and x < fx1 and x + SHIFT_PIECE > fx0 or
                    figure_rows[1] and x + sx < fx1 and x + sx + SHIFT_PIECE > fx0):
                yield x, y


def view_shift(c, before, now, reach=2):
    """The squares (east, south) that the party walked between two shots of
    the 2D map: the shift of the map area (shift_pieces) under which most of
    `before` is found again in `now`; None under none (another map or
    screen, or a scroll between squares)."""
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]
    width = 3 * SHIFT_PIECE * scale
    best, best_share = None, 0.0
    for dy in range(-reach, reach + 1):
        for dx in range(-reach, reach + 1):
            sx, sy = SQUARE_PIXELS * dx, SQUARE_PIXELS * dy
            same = total = 0
            for x, y in shift_pieces(sx, sy):
                total += 1
                a = (y + sy) * scale * row + 3 * (x + sx) * scale
                b = y * scale * row + 3 * x * scale
                same += before[a:a + width] == now[b:b + width]
            share = same / max(1, total)
            if share > best_share:
                best, best_share = (dx, dy), share
    return best if best_share >= 0.8 else relit_view_shift(c, before, now, reach)


def game_rows(c, shot):
    """The map area of a shot (game rows 0-191) as rows of game pixels."""
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]
    return [[shot[y * scale * row + 3 * x * scale:y * scale * row + 3 * x * scale + 3] for x in range(GAME_W)]
            for y in range(192)]


def relit_view_shift(c, before, now, reach):
    """view_shift across a change of the map's light (the hour's shading
    gives the map's colours others between two shots): the shift under
    which one mapping of before's colours onto now's, keeping them apart,
    explains most pieces. A wrong shift lays the grass's speckles on plain
    grass, which maps many colours onto one; another screen likewise."""
    b, n = game_rows(c, before), game_rows(c, now)
    best, best_share = None, 0.0
    for dy in range(-reach, reach + 1):
        for dx in range(-reach, reach + 1):
            sx, sy = SQUARE_PIXELS * dx, SQUARE_PIXELS * dy
            pieces, votes = [], {}
            for x, y in shift_pieces(sx, sy):
                pairs = [(b[y + sy][x + sx + i], n[y][x + i]) for i in range(SHIFT_PIECE)]
                pieces.append(pairs)
                for pair in pairs:
                    votes[pair] = votes.get(pair, 0) + 1
            mapping = {}
            for (was, is_now), k in votes.items():
                if k > mapping.get(was, (None, 0))[1]:
                    mapping[was] = (is_now, k)
            if len({t for t, _ in mapping.values()}) < 0.8 * len(mapping):
                continue
            same = sum(all(mapping[was][0] == is_now for was, is_now in pairs) for pairs in pieces)
            share = same / max(1, len(pieces))
            if share > best_share:
                best, best_share = (dx, dy), share
    return best if best_share >= 0.8 else None


def step_keys(at, target):
    """The arrow keys of a step from square `at` toward `target` (east, south)."""
    keys = []
    if target[1] != at[1]:
        keys.append("Up" if target[1] < at[1] else "Down")
    if target[0] != at[0]:
        keys.append("Left" if target[0] < at[0] else "Right")
    return keys


def walk_squares(c, start, target, what, left=None, limit=10):
    """From the settled 2D map `start`, square by square to the square
    `target` (east, south of the party's): each step the keys toward it
    pressed for a moment and the party's square read from the view's
    shift, so that late frames and a step taken in one direction of two
    only change nothing but the steps' number. Returns the settled map
    there, or the first settled shot for which left(shot) holds (the walk
    led off the map)."""
    at, now = (0, 0), start
    for _ in range(limit):
        if at == target:
            return now
        keys = step_keys(at, target)
        c.x("xdotool", "keydown", *keys)
        time.sleep(STEP_PRESS)
        c.x("xdotool", "keyup", *keys)
        after = c.settle("a step on the way to " + what, [], **ON_THE_MAP)
        if left is not None and left(after):
            return after
        moved = view_shift(c, now, after)
        if moved is None:
            dump(c, {"walk_before": now, "walk_after": after})
            raise Failed("the party's square not found in the view after a step on the way to %s" % what)
        at, now = (at[0] + moved[0], at[1] + moved[1]), after
    dump(c, {"walk_last": now})
    raise Failed("the party stands %s squares from where it started, not %s, after %d steps to %s" %
                 (at, target, limit, what))


def hold_until_stopped(c, key, what, differs_from, **settings):
    """`key` held until the view, changed from every shot in differs_from
    by the settings' `change`, has stood still a second (Check.settle with
    `settings`): the party stopped by what stands in its way, however slowly
    a loaded machine lets it walk there. Released; returns that shot."""
    c.x("xdotool", "keydown", key)
    try:
        time.sleep(1.0)
        return c.settle(what, differs_from, steady=1.0, **settings)
    finally:
        c.x("xdotool", "keyup", key)


def f10_message(c):
    """F10 with the pointer at rest on the map; returns a test of whether
    the status band's message then says a text (in ink 1 or 7). A message
    stands 10 seconds, so one that shows before F10 (an earlier F10's) is
    not taken for its answer: F10 is given again, F10_PRESSES times at most
    and F10_AGAIN_SECONDS apart, until a position message other than that
    one shows. Keys are delivered only in ticks without mouse events, so
    the release of a held arrow key and F10 can reach the game together,
    and the movement mode, on top until it sees no arrow key held, drops
    every pending event then (the map's key movement, as the game's rules
    have it). After the last press the message is waited for as any answer
    (HANG_SECONDS): the party may stand where an earlier F10 named."""
    def message(shot):
        return region_pixels(c, shot, STATUS_MESSAGES)

    def says(px, rw, rh):
        return lambda text: any(word_at(px, rw, rh, c.texts.drawn(text, ink=ink)) is not None for ink in (1, 7))

    c.point(MAP_REST)
    before = message(c.shot())[0]
    for press in range(F10_PRESSES):
        time.sleep(0.2)
        c.key("F10")
        again = time.monotonic() + F10_AGAIN_SECONDS
        while time.monotonic() < again:
            time.sleep(0.1)
            px, rw, rh = message(c.shot())
            said = says(px, rw, rh)
            if px != before and said("Map:"):
                return said
    shown = wait_for(c, "F10's position message", lambda now: says(*message(now))("Map:"), dump_as="f10_message")
    return says(*message(shown))


def party_square_shown(c, x, y, what):
    """F10: the status band's message names map 300 and the square (x, y);
    False when it names another."""
    said = f10_message(c)
    return all(said(text) for text in ("Map: 300", "X: %d" % x, "Y: %d" % y))


def step_to(c, key, steps, x, y, what, settled=ON_THE_MAP):
    """`steps` presses of `key`, a square each, each waited for with the
    settings `settled` of Check.settle; then F10 must name (x, y); a step
    held up by someone on the way is made up for (three at most). Returns
    the settled map there, or the first shot with a text window (someone
    met the party on the way)."""
    c.point(MAP_REST)
    for attempt in range(steps + 3):
        if attempt >= steps and party_square_shown(c, x, y, what):
            return c.settle("the party at " + what, [], **settled)
        c.x("xdotool", "keydown", key)
        time.sleep(STEP_PRESS)
        c.x("xdotool", "keyup", key)
        now = c.settle("a step toward " + what, [], **settled)
        if text_window_shown(c, now):
            return now
    if party_square_shown(c, x, y, what):
        return c.settle("the party at " + what, [], **settled)
    dump(c, {"way": c.shot()})
    raise Failed("F10 does not name square %d, %d after the walk to %s" % (x, y, what))
