"""Up and Left together, square by square, onto map 300's Map exit: the 3D
view of map 302 (seventh start)."""
from .layout import GAME_W
from .walking import walk_squares
from .xserver import Failed, dump


def colour_share(c, shot, colours):
    """The share of the map area's pixels (game rows 0-191, every 7th
    pixel) whose colour is among `colours`, and the set of those colours."""
    end = 192 * (c.geometry[2] // GAME_W) * c.geometry[2] * 3
    seen = [shot[i:i + 3] for i in range(0, min(end, len(shot)), 21)]
    return sum(1 for px in seen if px in colours) / max(1, len(seen)), set(seen)


def dungeon_exit(c, start, in_3d):
    """Up and Left together from the start square, square by square: steps
    onto map 300's Map exit square three squares north-west, and map 302's 3D
    view takes the map area: its colours those of the debug jump's view of
    it, which the 2D map's are not."""
    colours = colour_share(c, in_3d, set())[1]
    before = colour_share(c, start, colours)[0]
    if before > 0.6:
        raise Failed("the 2D map shares %.2f of its colours with the 3D view" % before)
    in_view = lambda now: colour_share(c, now, colours)[0] > max(0.75, before + 0.3)
    now = walk_squares(c, start, (-3, -3), "the Map exit", left=in_view)
    if not in_view(now):
        dump(c, {"exit_walk": now})
        raise Failed("no 3D view after the walk onto the exit (colour share %.2f, the 2D map's %.2f)"
                     % (colour_share(c, now, colours)[0], before))
