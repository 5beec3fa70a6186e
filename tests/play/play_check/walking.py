"""Walking on the 2D map: the view's shift that tells the squares walked, a
walk square by square, keys held until the party stops, and F10's position
message."""
import time

from .layout import (
    F10_AGAIN_SECONDS, F10_PRESSES, F10_WAIT_AGAIN_SECONDS, GAME_W, MAP_REST, ON_THE_MAP, PARTY_FIGURE, STATUS_MESSAGES)
from .pictures import region_pixels, text_window_shown
from .screens import wait_for
from .words import word_at
from .xserver import Failed, dump, threads_of


# A step on the 2D map: the arrow keys held until the party is seen walking
# (held_step; the game reads the keys' state once a pass, so a press shorter
# than a pass on a loaded machine walks nothing, and a held key takes the
# next square once the figure has walked the first, 8 frames or more
# later) and the view scrolled 16 game pixels a square under the party's
# figure.
SQUARE_PIXELS = 16
# The party is seen walking once this many pieces (shift_pieces) of the
# map area differ from the picture before the press, leaving out those that
# the map's animation changed meanwhile: a figure that moves by two pixels
# changes some 40 of them, a scroll hundreds.
WALK_PIECES = 12
# How long the map's animation is watched before a press, to know its
# pieces; watched again when more than ANIMATED_SHARE of them changed (an
# hour's light), ANIMATION_WATCHES times at most.
ANIMATION_SECONDS = 0.6
ANIMATED_SHARE = 0.5
ANIMATION_WATCHES = 5
# Another map in the view, or a scroll: this share of its pieces changed
# (the party's figures walking change a few percent, the pond's water a
# third at most).
MAP_CHANGED_SHARE = 0.6
# Steps beyond a way's count that make up for a square walked too far or
# one that was only a turn.
SPARE_STEPS = 4
KEY_STEP = {"Left": (-1, 0), "Right": (1, 0), "Up": (0, -1), "Down": (0, 1)}
OPPOSITE_KEY = {"Left": "Right", "Right": "Left", "Up": "Down", "Down": "Up"}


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


def piece_places(c):
    """Where each piece of the map area (shift_pieces at no shift) starts in
    a shot, and the bytes it spans."""
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]
    return [y * scale * row + 3 * x * scale for x, y in shift_pieces(0, 0)], 3 * SHIFT_PIECE * scale


def changed_pieces(c, a, b):
    """The pieces of the map area (by their number) in which two shots differ."""
    places, width = piece_places(c)
    return {i for i, at in enumerate(places) if a[at:at + width] != b[at:at + width]}


def animated_pieces(c, seconds=ANIMATION_SECONDS):
    """The pieces of the map area that change by themselves (animated
    tiles, colour cycles) while the shots of `seconds` are taken; returns
    them and the last shot. An hour that passes meanwhile recolours the
    whole map: then they are watched again (a bounded number of times)."""
    pieces = len(piece_places(c)[0])
    for _ in range(ANIMATION_WATCHES):
        last = c.shot()
        animated = set()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = c.shot()
            animated |= changed_pieces(c, last, now)
            last = now
        if len(animated) < ANIMATED_SHARE * pieces:
            break
    return animated, last


def held_until(c, keys, what, test, dump_as="held"):
    """The keys pressed and held until test(shot) holds, then released at
    once; returns that shot. The wait is bounded as every other
    (HANG_SECONDS): a party that stands blocked while the keys are held
    fails the step there."""
    c.key_down(*keys)
    try:
        return wait_for(c, what, test, dump_as=dump_as)
    finally:
        c.key_up(*keys)


def walking(c, before, animated):
    """A test of whether a shot shows the party walking (or the view
    scrolling) since `before`: WALK_PIECES pieces changed beyond the
    animated ones, or most of them (a scroll, another map or an hour's
    light, which the squares read afterwards tell apart)."""
    most = MAP_CHANGED_SHARE * len(piece_places(c)[0])

    def test(now):
        changed = changed_pieces(c, before, now)
        return len(changed - animated) >= WALK_PIECES or len(changed) >= most
    return test


def held_step(c, keys, what, settled):
    """A step by `keys`: held until the party is seen walking (or a text
    window shows), released at once; returns the settled picture after it
    (Check.settle with `settled`). A press only as long as a pass can be
    lost on a loaded machine; keys held until the walk shows cannot, and
    released as it shows they take one square, seldom two (a step is
    checked by the squares walked, never by the presses)."""
    animated, before = animated_pieces(c)
    moving = walking(c, before, animated)
    held_until(c, keys, what, lambda now: moving(now) or text_window_shown(c, now), dump_as="step")
    return c.settle(what, [], **settled)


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
    shift, so that late frames, a step taken in one direction of two and a
    square walked too far only change nothing but the steps' number (each
    step's keys held until the party walks: held_step). Returns the
    settled map there, or the first settled shot for which left(shot)
    holds (the walk led off the map)."""
    at, now = (0, 0), start
    for _ in range(limit):
        if at == target:
            return now
        keys = step_keys(at, target)
        after = held_step(c, keys, "a step on the way to " + what, ON_THE_MAP)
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
    have it). After the last press any position message is taken (the
    party may stand where an earlier F10 named), F10 given again every
    F10_WAIT_AGAIN_SECONDS while none shows (HANG_SECONDS at most)."""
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
    pressed = [time.monotonic()]

    def answered(now):
        if says(*message(now))("Map:"):
            return True
        if time.monotonic() - pressed[0] >= F10_WAIT_AGAIN_SECONDS:
            c.key("F10")
            pressed[0] = time.monotonic()
        return False

    shown = wait_for(c, "F10's position message", answered, dump_as="f10_message",
                     why=lambda now: "the game's %s" % threads_of(c.game.pid))
    return says(*message(shown))


def party_square_shown(c, x, y, what):
    """F10: the status band's message names map 300 and the square (x, y);
    False when it names another."""
    said = f10_message(c)
    return all(said(text) for text in ("Map: 300", "X: %d" % x, "Y: %d" % y))


def named_number(said, label, near, reach):
    """The number that F10's message (`said`, f10_message's test) gives
    after `label` ("X:" or "Y:"), one within `reach` of `near`, or None.
    Two-digit numbers are tried first: "X: 1" is found inside "X: 19" too."""
    for n in sorted(range(max(0, near - reach), near + reach + 1), key=lambda n: (n < 10, n)):
        if said("%s %d" % (label, n)):
            return n
    return None


def party_square(c, near, reach):
    """F10: the square of map 300 that the status band's message names,
    one within `reach` squares of `near` on each axis, or None."""
    said = f10_message(c)
    if not said("Map: 300"):
        return None
    x, y = named_number(said, "X:", near[0], reach), named_number(said, "Y:", near[1], reach)
    return None if x is None or y is None else (x, y)


def step_to(c, key, steps, x, y, what, settled=ON_THE_MAP):
    """From `steps` squares short of (x, y) on map 300 by `key`, a step at a
    time (held_step, each waited for with the settings `settled` of
    Check.settle) to (x, y): the squares each step walked read from the
    view's shift, or from F10 where the view did not scroll (a turn, or the
    map's edge); a square walked too far is walked back, a step held up by
    someone on the way made up for. F10 must name (x, y) at the end.
    Returns the settled map there, or the first shot with a text window
    (someone met the party on the way)."""
    dx, dy = KEY_STEP[key]
    at = (x - dx * steps, y - dy * steps)

    def on_the_way(square):
        return square is not None and (square[0] - x) * dy == 0 and (square[1] - y) * dx == 0

    c.point(MAP_REST)
    now = c.settle("the party on the way to " + what, [], **settled)
    for _ in range(steps + SPARE_STEPS + 1):
        if at == (x, y):
            if party_square_shown(c, x, y, what):
                return c.settle("the party at " + what, [], **settled)
            # A shift read wrong: F10 tells where the party stands.
            at = party_square(c, (x, y), steps + SPARE_STEPS)
            if not on_the_way(at):
                break
            continue
        ahead = (x - at[0]) * dx + (y - at[1]) * dy > 0
        after = held_step(c, [key if ahead else OPPOSITE_KEY[key]], "a step toward " + what, settled)
        if text_window_shown(c, after):
            return after
        moved = view_shift(c, now, after)
        if moved is None or moved == (0, 0):
            # Another picture, a turn on the spot or a walk where the view
            # does not scroll: F10 tells.
            at = party_square(c, at, 3)
            if not on_the_way(at):
                break
        else:
            at = (at[0] + moved[0], at[1] + moved[1])
        now = after
    dump(c, {"way": c.shot()})
    raise Failed("F10 does not name square %d, %d after the walk to %s%s" %
                 (x, y, what, "" if at is None else " (the party stands on %d, %d)" % at))
