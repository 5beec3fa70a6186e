"""Words as the game draws them (tools/text_render with the demo's fonts)
looked for in a shot: a label's place, the words a step expects or waits
for, and their inks and contrast on the ground they stand on."""
import os
import subprocess
import threading
import time

from .files import find_file
from .layout import GAME_W, HANG_SECONDS, READABLE_CONTRAST, READABLE_SHARE, TEXT_INKS
from .pictures import region_pixels, relative_luminance, shown_component
from .xserver import Failed, Screen, dump


def interface_colours(demo):
    """The interface colours 192-255 (XLDLIBS/PALETTE.000) as the window shows them."""
    with open(find_file(demo, "XLDLIBS/PALETTE.000"), "rb") as f:
        data = f.read()
    return {192 + k: bytes(shown_component(v) for v in data[3 * k:3 * k + 3]) for k in range(len(data) // 3)}


class Texts:
    """Texts as the game draws them, by tools/text_render with the demo's
    fonts: for each text the drawn pixels of its cropped box as (dx, dy,
    palette index), the box's undrawn ones as (dx, dy), the palette
    indices of the shadow alone, and the colours the window shows the
    glyphs' interface colours in (the inks' colours, which no map palette
    or hour changes), by palette index."""

    def __init__(self, build_dir, demo, work):
        self.tool = os.path.join(build_dir, "tools", "text_render", "text_render")
        self.demo = demo
        self.work = work
        self.cache = {}
        self.colours = None

    def drawn(self, text, font=0, style=0, ink=1, shadow=0):
        key = (text, font, style, ink, shadow)
        if key not in self.cache:
            out = os.path.join(self.work, "text.pgm")
            subprocess.run([self.tool, self.demo, str(font), str(style), str(ink), str(shadow), text, out],
                           check=True, timeout=30, stdout=subprocess.DEVNULL)
            with open(out, "rb") as f:
                data = f.read()
            head = data.split(b"\n", 3)
            w, h = (int(v) for v in head[1].split())
            body = head[3]
            ink_px, paper = [], []
            for y in range(h):
                for x in range(w):
                    v = body[2 * (y * w + x)] << 8 | body[2 * (y * w + x) + 1]
                    (ink_px.append((x, y, v - 1)) if v else paper.append((x, y)))
            if not ink_px:
                raise Failed("text_render drew nothing for %r" % text)
            # The shadow's own pixels: those the print without a shadow
            # leaves alone (both boxes share their top left corner).
            glyphs = set((x, y) for x, y, _ in self.drawn(text, font, style, ink, -1)[2]) if shadow >= 0 else None
            shadows = set(v for x, y, v in ink_px if glyphs is not None and (x, y) not in glyphs)
            if self.colours is None:
                self.colours = {v: rgb[0] << 16 | rgb[1] << 8 | rgb[2]
                                for v, rgb in interface_colours(self.demo).items()}
            shown = {v: self.colours[v] for x, y, v in ink_px if v not in shadows and v in self.colours}
            self.cache[key] = (w, h, ink_px, paper, shadows, shown)
        return self.cache[key]


def word_at(px, rw, rh, drawn):
    """Where the drawn word stands in the region's pixels (the top left of
    its box, relative to the region's), or None: its ink pixels of one
    palette index all of one colour, the glyphs' the colour the window
    shows that index in, and its box's other pixels (at most three in ten
    excepted) not of the glyphs' colours. A wrong word or a word in another
    ink fails the first two (every ink shades a word's pixels alike: only
    their colours tell the inks apart); a blank field, or the word's ink
    found inside other glyphs, the third."""
    w, h, ink_px, paper, shadows, shown = drawn
    if w > rw or h > rh:
        return None
    # Checked in an order that fails early: each index's first two pixels,
    # then the rest.
    firsts, seconds, rest = {}, [], []
    for x, y, v in ink_px:
        if v not in firsts:
            firsts[v] = y * rw + x
        elif len(seconds) < len(firsts) * 2:
            seconds.append((y * rw + x, v))
        else:
            rest.append((y * rw + x, v))
    first_items = list(firsts.items())
    glyph_indices = [v for v in firsts if v not in shadows]
    holes = [y * rw + x for x, y in paper[len(paper) // 3::max(1, len(paper) // 6)]][:6]
    others = [y * rw + x for x, y in paper]
    allowed = len(others) * 3 // 10
    for oy in range(rh - h + 1):
        for ox in range(rw - w + 1):
            base = oy * rw + ox
            colour = {v: px[base + at] for v, at in first_items}
            if any(colour[v] != c for v, c in shown.items()):
                continue
            if any(px[base + at] != colour[v] for at, v in seconds):
                continue
            inks = set(colour[v] for v in glyph_indices)
            # The paper must differ from the glyphs' colours (the shadow's,
            # mostly black, may well be the picture's).
            if sum(1 for at in holes if px[base + at] in inks) > 2:
                continue
            if any(px[base + at] != colour[v] for at, v in rest):
                continue
            if sum(1 for at in others if px[base + at] in inks) > allowed:
                continue
            return ox, oy
    return None


def missing_words(c, shot, region, text, **style):
    """The words of `text` not drawn in the region of the shot (style: the
    font, style, ink and shadow ink the window prints them with)."""
    px, rw, rh = region_pixels(c, shot, region)
    inks = style.pop("ink", 1)
    inks = inks if isinstance(inks, tuple) else (inks,)
    return [word for word in text.split()
            if all(word_at(px, rw, rh, c.texts.drawn(word, ink=ink, **style)) is None for ink in inks)]


def label_centre(c, shot, region, word, step, **style):
    """The game pixel at the middle of `word` drawn in the region of the
    shot: where a click chooses the entry it labels. Fails `step` when the
    word is not drawn there."""
    px, rw, rh = region_pixels(c, shot, region)
    drawn = c.texts.drawn(word, **style)
    at = word_at(px, rw, rh, drawn)
    if at is None:
        dump(c, {"label_" + step.replace(" ", "_").replace("'", "")[:40]: shot})
        raise Failed("%s: %r not drawn in the game region %s" % (step, word, region))
    return region[0] + at[0] + drawn[0] // 2, region[1] + at[1] + drawn[1] // 2


def expect_words(c, shot, region, text, step, **style):
    """Fails `step` unless every word of `text` is drawn in the region."""
    missing = missing_words(c, shot, region, text, **style)
    if missing:
        dump(c, {"words_" + step.replace(" ", "_").replace("'", "")[:40]: shot})
        raise Failed("%s: %s not drawn in the game region %s" % (step, " ".join(repr(w) for w in missing), region))
    return shot


def wait_words(c, region, text, step, timeout=HANG_SECONDS, **style):
    """Polls until every word of `text` is drawn in the region; returns that
    shot, or fails `step` naming the words still missing."""
    deadline = time.monotonic() + timeout
    while True:
        now = c.shot()
        missing = missing_words(c, now, region, text, **style)
        if not missing:
            return now
        if time.monotonic() > deadline:
            dump(c, {"words_" + step.replace(" ", "_").replace("'", "")[:40]: now})
            raise Failed("%s: %s not drawn in the game region %s" % (step, " ".join(repr(w) for w in missing),
                                                                       region))
        time.sleep(0.1)


def watch_words(c, region, text, step, act, **style):
    """act(), then every word of `text` drawn in the region, waited for as
    wait_words does, from pictures that a thread of its own reads of the
    region meanwhile: a text that stands a few seconds only (the status
    line's, 200 updates) is seen however long the words' test of a picture
    takes on a loaded machine. Returns the shot that has the words."""
    scale = c.geometry[2] // GAME_W
    x, y, w, h = c.geometry
    x0, y0, x1, y1 = region
    box = (x + x0 * scale, y + y0 * scale, (x1 - x0) * scale, (y1 - y0) * scale)
    seen, stop, failure = [], threading.Event(), []

    def read():
        try:
            screen = Screen(c.display)
        except Failed as e:
            failure.append(str(e))
            return
        try:
            last = None
            while not stop.is_set():
                part = screen.read(*box)
                if part != last and len(seen) < 1000:
                    seen.append(screen.read(x, y, w, h))
                    last = part
                time.sleep(0.02)
        except Failed as e:
            failure.append(str(e))
        finally:
            screen.close()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    try:
        act()
        deadline = time.monotonic() + HANG_SECONDS
        checked, now = 0, None
        while True:
            if failure:
                raise Failed(failure[0])
            if checked < len(seen):
                now = seen[checked]
                checked += 1
                if not missing_words(c, now, region, text, **style):
                    return now
                continue
            if time.monotonic() > deadline:
                now = now or c.shot()
                dump(c, {"words_" + step.replace(" ", "_").replace("'", "")[:40]: now})
                raise Failed("%s: %s not drawn in the game region %s in any of %d pictures of it" %
                             (step, " ".join(repr(w) for w in missing_words(c, now, region, text, **style)),
                              region, len(seen)))
            time.sleep(0.05)
    finally:
        stop.set()
        reader.join(30)


def text_contrast(c, shot, region, words, inks):
    """The contrast of the glyphs of `words` drawn in the region of the shot
    against the ground inside their boxes (shadows left out): the ratio of
    the mean relative luminances, brighter over darker, each plus 0.05.
    None when no word is found."""
    px, rw, rh = region_pixels(c, shot, region)
    glyph, ground = [], []
    for word in words.split():
        for ink in inks:
            drawn = c.texts.drawn(word, ink=ink)
            at = word_at(px, rw, rh, drawn)
            if at is None:
                continue
            w, h, ink_px, paper, shadows, _ = drawn
            base = at[1] * rw + at[0]
            glyph += [relative_luminance(px[base + y * rw + x]) for x, y, v in ink_px if v not in shadows]
            ground += [relative_luminance(px[base + y * rw + x]) for x, y in paper]
            break
    if not glyph or not ground:
        return None
    a, b = sum(glyph) / len(glyph), sum(ground) / len(ground)
    return (max(a, b) + 0.05) / (min(a, b) + 0.05)


def inks_drawn(c, shot, region, text):
    """The inks of TEXT_INKS in which every word of `text` is drawn in the
    region of the shot."""
    return [ink for ink in TEXT_INKS if not missing_words(c, shot, region, text, ink=ink)]


def in_own_ink(c, shot, region, text, ink, what):
    """Fails `what` unless `text` is drawn in the region in its own ink,
    naming the ink it shows instead (a leftover of what was drawn before)."""
    inks = inks_drawn(c, shot, region, text)
    if ink not in inks:
        dump(c, {"ink_" + what.replace(" ", "_").replace("'", "")[:40]: shot})
        raise Failed("%s: %r printed in %s, not in its own ink %d" %
                     (what, text, " or ".join("ink %d" % k for k in inks) or "no ink", ink))


def ground_read(c, shot, region, word, ink):
    """The ground beside the glyphs of `word` drawn in the region in `ink`
    (see READABLE_SHARE): how many of its pixels contrast READABLE_CONTRAST
    or more with the glyph pixel beside them (the least of them where there
    are several), and how many there are. None when the word is not drawn."""
    return ground_read_in(c, *region_pixels(c, shot, region), word, ink)


def ground_read_in(c, px, rw, rh, word, ink):
    """ground_read on a region's pixels (as region_pixels gives them)."""
    drawn = c.texts.drawn(word, ink=ink)
    at = word_at(px, rw, rh, drawn)
    if at is None:
        return None
    _, _, ink_px, _, shadows, _ = drawn
    text = {(x + at[0], y + at[1]) for x, y, _ in ink_px}
    least = {}
    for x, y, v in ink_px:
        if v in shadows:
            continue
        x, y = x + at[0], y + at[1]
        glyph = relative_luminance(px[y * rw + x])
        for gx in (x - 1, x, x + 1):
            for gy in (y - 1, y, y + 1):
                if (gx, gy) in text or not (0 <= gx < rw and 0 <= gy < rh):
                    continue
                ground = relative_luminance(px[gy * rw + gx])
                contrast = (max(glyph, ground) + 0.05) / (min(glyph, ground) + 0.05)
                least[gx, gy] = min(least.get((gx, gy), contrast), contrast)
    return sum(1 for v in least.values() if v >= READABLE_CONTRAST), len(least)


def read_on_ground(c, shot, region, word, ink, what):
    """Fails `what` unless READABLE_SHARE at least of the ground beside the
    glyphs of `word` (drawn in the region in `ink`) contrasts
    READABLE_CONTRAST or more with them."""
    read = ground_read(c, shot, region, word, ink)
    if read is None or read[0] < READABLE_SHARE * read[1]:
        dump(c, {"ground_" + what.replace(" ", "_").replace("'", "")[:40]: shot})
        raise Failed("%s: %s of the ground beside the glyphs of %r contrasts %.0f:1 or more with them "
                     "(%.0f %% wanted)" % (what, "nothing (not drawn)" if read is None else "%d of %d pixels" % read,
                                            word, READABLE_CONTRAST, 100 * READABLE_SHARE))
    print("%s: %d of %d pixels of the ground beside %r at %.0f:1" % ((what,) + read + (word, READABLE_CONTRAST)),
          flush=True)
