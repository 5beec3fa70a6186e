"""Pictures of the window compared and read: pixels that differ, game pixels
and regions of a shot, the frames and rows that tell a window or requester
from the map."""
from .layout import GAME_W, WELCOME_BAND


def differing(a, b):
    """Pixels (3 bytes each) in which two pictures differ."""
    if a == b:
        return 0
    if len(a) != len(b):
        return max(len(a), len(b)) // 3
    n = 0
    row = 3 * 720
    for r in range(0, len(a), row):
        if a[r:r + row] != b[r:r + row]:
            n += sum(1 for i in range(r, min(r + row, len(a)), 3) if a[i:i + 3] != b[i:i + 3])
    return n


def map_differing(a, b):
    """Pixels in which two pictures differ once the day's light is taken
    out: each colour of `a` stands for the colour of `b` it meets most often.
    The map's palette follows the clock's hour, and on a loaded machine an
    hour may pass between two pictures of the same map."""
    if a == b:
        return 0
    if len(a) != len(b):
        return max(len(a), len(b)) // 3
    meets = {}
    for i in range(0, len(a), 3):
        pair = (a[i:i + 3], b[i:i + 3])
        meets[pair] = meets.get(pair, 0) + 1
    best = {}
    for (x, y), n in meets.items():
        if n > best.get(x, 0):
            best[x] = n
    return len(a) // 3 - sum(best.values())


def moving(shots):
    """Pixels that changed between any two of the shots (animated tiles)."""
    mask = set()
    for a, b in zip(shots, shots[1:]):
        mask.update(i for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
    return mask


def region_pixels(c, shot, region):
    """The game pixels of the region (x0, y0, x1, y1) of a shot: one int per
    pixel, row by row, and the region's width and height."""
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]
    x0, y0, x1, y1 = region
    px = []
    for gy in range(y0, y1):
        at = gy * scale * row
        for gx in range(x0, x1):
            i = at + 3 * gx * scale
            px.append(shot[i] << 16 | shot[i + 1] << 8 | shot[i + 2])
    return px, x1 - x0, y1 - y0


def game_pixel(c, shot, x, y):
    """The RGB bytes of game pixel (x, y) in a shot."""
    scale = c.geometry[2] // GAME_W
    at = y * scale * 3 * c.geometry[2] + 3 * x * scale
    return shot[at:at + 3]


def green_pixels(c, shot, box):
    """Pixels of the game box (x0, x1, y0, y1) whose green stands above red
    and well above blue."""
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]
    x0, x1, y0, y1 = box
    n = 0
    for gy in range(y0, y1):
        for gx in range(x0, x1):
            at = gy * scale * row + 3 * gx * scale
            r, g, b = shot[at], shot[at + 1], shot[at + 2]
            n += g > r and g > b + 30
    return n


def text_window_shown(c, shot):
    """A text window: its top border, game rows 4 to 6 across x 30-330, each
    of one colour (the map there never is)."""
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]
    for gy in (4, 5, 6):
        y = gy * scale * row
        counts = {}
        for gx in range(30, 330):
            px = shot[y + 3 * gx * scale:y + 3 * gx * scale + 3]
            counts[px] = counts.get(px, 0) + 1
        if max(counts.values()) < 0.9 * 300:
            return False
    return True


def uniform_row(c, shot, y, x0, x1):
    """The colour of game row y from x0 to x1 when at least 90 % of it is
    that one colour, else None."""
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]
    counts = {}
    for gx in range(x0, x1):
        at = y * scale * row + 3 * gx * scale
        px = shot[at:at + 3]
        counts[px] = counts.get(px, 0) + 1
    colour, n = max(counts.items(), key=lambda kv: kv[1])
    return colour if n >= 0.9 * (x1 - x0) else None


def field_differs(c, a, b, field):
    """Game pixels of the field (x0, y0, x1, y1, after the click point) in
    which two shots differ."""
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]
    x0, y0, x1, y1 = field[2:]
    return sum(1 for y in range(y0 * scale, y1 * scale, scale) for x in range(x0 * scale, x1 * scale, scale)
               if a[y * row + 3 * x:y * row + 3 * x + 3] != b[y * row + 3 * x:y * row + 3 * x + 3])


def relative_luminance(rgb):
    """The relative luminance (0 to 1) of a packed 0xRRGGBB colour."""
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    return (0.2126 * channel(rgb >> 16 & 255) + 0.7152 * channel(rgb >> 8 & 255) +
            0.0722 * channel(rgb & 255))


def inside(c, shot, rect):
    """The pixels of a shot inside a rectangle of game pixels, and those outside."""
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]
    ins, outs = [], []
    for gy in range(0, 240, 2):
        for gx in range(0, GAME_W, 2):
            px = shot[gy * scale * row + 3 * gx * scale:gy * scale * row + 3 * gx * scale + 3]
            (ins if rect[0] <= gx < rect[2] and rect[1] <= gy < rect[3] else outs).append(px)
    return ins, outs


def dark(shot):
    """Nearly every pixel black: the fade's end."""
    sample = shot[::301]
    return sum(1 for v in sample if v > 24) < len(sample) // 50


def frame_shown(c, shot, frame):
    """A requester's frame (see YES_NO_FRAME): its top and bottom three rows
    each of one colour between the corners (the pointer may cover a little)."""
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]
    x0, y0, x1, y1 = frame
    span = range(x0 + 8, x1 - 8)
    for gy in (y0, y0 + 1, y0 + 2, y1 - 2, y1 - 1, y1):
        y = gy * scale * row
        counts = {}
        for gx in span:
            px = shot[y + 3 * gx * scale:y + 3 * gx * scale + 3]
            counts[px] = counts.get(px, 0) + 1
        if max(counts.values()) < 0.85 * len(span):
            return False
    return True


def window_band(c, shot):
    """The text window's band at the top of a shot."""
    return shot[:3 * c.geometry[2] * (WELCOME_BAND[1] * c.geometry[2] // GAME_W)]


def shown_component(v):
    """A palette's 6-bit component as the window shows it: expanded to 8 bits."""
    return (v >> 2) << 2 | v >> 6


def picture_shown(c, shot, box, picture):
    """Whether the 16 x 16 item picture (palette indices, 0 transparent)
    shows somewhere in the game box (x0, y0, x1, y1) of the shot: each of
    its indices in one colour there, different indices in different ones."""
    px, rw, rh = region_pixels(c, shot, box)
    opaque = [(i % 16, i // 16, v) for i, v in enumerate(picture) if v]
    for oy in range(rh - 15):
        for ox in range(rw - 15):
            colours = {}
            if all(colours.setdefault(v, px[(oy + y) * rw + ox + x]) == px[(oy + y) * rw + ox + x]
                   for x, y, v in opaque) and len(set(colours.values())) == len(colours):
                return True
    return False


def region_changed(c, a, b, region):
    """Game pixels of the region in which shots a and b differ once the
    day's light is taken out (as map_differing)."""
    meets = {}
    for pair in zip(region_pixels(c, a, region)[0], region_pixels(c, b, region)[0]):
        meets[pair] = meets.get(pair, 0) + 1
    best = {}
    for (x, _), n in meets.items():
        best[x] = max(best.get(x, 0), n)
    return sum(meets.values()) - sum(best.values())
