"""One tap of Left onto map 300's stone arch, three times: F10 names the
square it sets the party down on (eleventh start)."""
import time

from .layout import MAP_REST
from .party_of_three_corwens_gap import BESIDE_THE_WAY_IN, BY_THE_POND, steps_by_the_pond
from .screens import wait_for
from .walking import animated_pieces, party_square_shown, walking
from .xserver import Failed, dump


# ---- One tap of Left onto map 300's stone arch, with the party of three ----

# West of the way in from the clearing, the water beside the pond's reeds
# stops the party. Beside the stone arch (20, 66), an exit within the map,
# east of it, and where the arch sets the party down.
POND_REEDS = (17, 62)
BESIDE_THE_ARCH = (21, 66)
SET_DOWN_BY_THE_ARCH = (22, 62)
# A tap: the key down for a tenth of a second, shorter than a step's walk
# (24 ticks), pressed and released from this process so that its release
# comes on time.
TAP_SECONDS = 0.1
ARCH_TAPS = 3
# The game reads the keys' state once a pass: on a loaded machine a pass
# can take longer than a tap, which then walks nothing. A tap after which
# the game has shown this many frames of the map's animation (the pond's
# water) with the party still standing was lost, and is given again, at
# most TAP_TRIES times in all.
TAP_FRAMES = 30
TAP_TRIES = 4


def tap(c, key, seconds):
    """`key` down for `seconds`, then up."""
    c.key_down(key)
    try:
        time.sleep(seconds)
    finally:
        c.key_up(key)


def seen_tap(c, key, seconds, what):
    """One tap of `key` that the game took: tapped, then the pictures
    watched until the party walks (walking: pieces beyond the animated
    ones changed) or until the game has shown TAP_FRAMES new pictures
    without it (the tap was lost: once a pass read the key, the party
    walks on its next frame), and tapped again then. Returns the number
    of taps given."""
    for tries in range(1, TAP_TRIES + 1):
        animated, before = animated_pieces(c)
        moving = walking(c, before, animated)
        tap(c, key, seconds)
        frames, last = [0], [before]

        def answered(now):
            if moving(now):
                return True
            if now != last[0]:
                frames[0] += 1
                last[0] = now
            return frames[0] >= TAP_FRAMES

        if moving(wait_for(c, "the party's walk after %s" % what, answered, dump_as="tap")):
            return tries
        print("%s: the party did not walk after %d frames; the tap was lost, given again" % (what, TAP_FRAMES),
              flush=True)
    raise Failed("%s: the party did not walk after any of %d taps of %s (%.1f s)" % (what, TAP_TRIES, key, seconds))


def arch_tap_step(c, start):
    """From beside the way in (start: the settled map there) west onto the
    reeds, south to row 64 and east to x 22, then south to row 66 and one
    square west onto BESIDE_THE_ARCH, facing west. There one tap of Left
    steps the party of three onto the stone arch, which sets it down on
    (22, 62): F10 names that square once the party has stood for a second
    (the key down for the rest of the tap walks no further square). Three
    times, back beside the arch from there in between."""
    x, y = BESIDE_THE_WAY_IN
    legs = [("Left", x - POND_REEDS[0], POND_REEDS), ("Down", 64 - y, (POND_REEDS[0], 64)),
            ("Right", 22 - POND_REEDS[0], (22, 64)), ("Down", 66 - 64, (22, 66))]
    for n in range(1, ARCH_TAPS + 1):
        what = "before tap %d of %d" % (n, ARCH_TAPS)
        for key, steps, square in legs + [("Left", 1, BESIDE_THE_ARCH)]:
            steps_by_the_pond(c, key, steps, square, "%d, %d %s" % (square + (what,)))
        c.point(MAP_REST)
        before = c.settle("the party beside the arch " + what, [], **BY_THE_POND)
        seen_tap(c, "Left", TAP_SECONDS, "tap %d of %d" % (n, ARCH_TAPS))
        c.settle("the party set down by the arch after tap %d" % n, [before], **BY_THE_POND)
        time.sleep(1.0)
        if not party_square_shown(c, SET_DOWN_BY_THE_ARCH[0], SET_DOWN_BY_THE_ARCH[1], "the arch's square"):
            shot = c.shot()
            walked_on = party_square_shown(c, SET_DOWN_BY_THE_ARCH[0] - 1, SET_DOWN_BY_THE_ARCH[1], "west of it")
            dump(c, {"arch_tap_%d" % n: shot})
            raise Failed("tap %d of %d: one tap of Left (%.1f s) from %d, %d onto the stone arch, and F10 does not "
                         "name %d, %d where the arch sets the party of three down%s" %
                         ((n, ARCH_TAPS, TAP_SECONDS) + BESIDE_THE_ARCH + SET_DOWN_BY_THE_ARCH +
                          (" (it walked on to the square west of it)" if walked_on else "",)))
        print("arch tap %d of %d: set down on %d, %d" % ((n, ARCH_TAPS) + SET_DOWN_BY_THE_ARCH), flush=True)
        legs = [("Down", 66 - SET_DOWN_BY_THE_ARCH[1], (SET_DOWN_BY_THE_ARCH[0], 66))]
