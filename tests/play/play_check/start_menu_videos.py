"""The start-up menu's Intro and Credits: each video seen playing and stopped
by its key (first start)."""
import time

from .layout import HANG_SECONDS, MAIN_MENU, MENU_REST, VIDEOS, VIDEO_DISC, VIDEO_H, VIDEO_TRACK, VIDEO_W
from .screens import wait_for
from .words import expect_words, label_centre
from .xserver import Failed, dump


def video_disc(c, shot, background, disc):
    """How far a video of the demo has played in a shot: the disc's centre
    along its track (0 at the first frame, 1 at the last), or None when the
    shot is not that video's frame (its background on fewer than half of the
    window's pixels, or no disc on the track)."""
    w, h = c.geometry[2], c.geometry[3]
    bg = bytes(background)
    samples = [(y * w + x) * 3 for y in range(2, h, 8) for x in range(2, w, 8)]
    if sum(1 for i in samples if shot[i:i + 3] == bg) * 2 < len(samples):
        return None
    row, first, last = VIDEO_TRACK
    y0 = (row - VIDEO_DISC) * h // VIDEO_H
    y1 = (row + VIDEO_DISC + 1) * h // VIDEO_H
    d = bytes(disc)
    xs = [x for y in range(y0, y1) for x in range(w) if shot[(y * w + x) * 3:(y * w + x) * 3 + 3] == d]
    if not xs:
        return None
    centre = (sum(xs) / len(xs) + 0.5) * VIDEO_W / w
    return (centre - first) / (last - first)


def videos_step(c, menu):
    """At the start-up menu, Intro and then Credits: a frame of each video
    is seen (its card's colour over most of the window, its disc on the
    track), then its key is pressed: the disc in every frame seen after the
    key stands well short of the track's end and no more than a third of
    the video further than in the frame seen before the key (the video did
    not play on to its end), and the start-up menu comes back. Returns the
    menu's settled picture."""
    for label, key, background, disc in VIDEOS:
        step = "the start-up menu's %s" % label
        # The pointer beside the pop-up, so that it covers no label.
        c.point(MENU_REST)
        time.sleep(0.2)
        menu = c.settle("the start-up menu with the pointer beside it")
        at = label_centre(c, menu, MAIN_MENU, label, step)
        c.point(at)
        pointed = c.settle("the pointer at %s" % label, [menu])
        c.left_click()
        seen = wait_for(c, "a frame of the %s video" % label,
                        lambda now: video_disc(c, now, background, disc) is not None, dump_as="video_" + label)
        before = video_disc(c, seen, background, disc)
        c.key(key)
        after = []
        deadline = time.monotonic() + HANG_SECONDS
        while True:
            now = c.shot()
            played = video_disc(c, now, background, disc)
            if played is None:
                break
            after.append(played)
            if time.monotonic() > deadline:
                dump(c, {"video_not_stopped_" + label: now})
                raise Failed("the %s video still shown %d s after %s" % (label, HANG_SECONDS, key))
            time.sleep(0.05)
        furthest = max(after + [before])
        if furthest > 0.9 or furthest - before > 1 / 3:
            dump(c, {"video_before_key_" + label: seen})
            raise Failed("the %s video played on after %s: its disc at %.2f of the track in the frame before the "
                         "key, %.2f in the last one seen" % (label, key, before, furthest))
        c.settle("the start-up menu after the %s video" % label)
        c.point(MENU_REST)
        time.sleep(0.2)
        menu = c.settle("the start-up menu after the %s video with the pointer beside it" % label)
        expect_words(c, menu, MAIN_MENU, "New game Load game Intro Credits Quit", "the start-up menu after %s" % label)
    return menu
