"""Rounds and messages recorded by ffmpeg from the X server: each frame with
its time, and how long each message of a round stood."""
import os
import signal
import subprocess
import time

from .layout import GAME_W, HANG_SECONDS, STATUS_MESSAGES
from .pictures import region_pixels
from .xserver import Failed


RECORD_RATE = 30  # frames a second of a recorded round


def game_frame(c, shot):
    """A shot of the window as game pixels (360 x 240 RGB bytes)."""
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]
    return b"".join(shot[y * scale * row + 3 * x * scale:y * scale * row + 3 * x * scale + 3]
                    for y in range(240) for x in range(GAME_W))


# The first row of the tactical window's border that shows (the border's
# picture starts 4 rows higher with rows the scene shows through).
TACTICAL_TOP_ROW = 28


def tactical_frame_shown(frame, battle_frame):
    """The tactical window's top border (game row TACTICAL_TOP_ROW, x 80 to
    270) as in a frame of the battle between rounds."""
    at = 3 * TACTICAL_TOP_ROW * GAME_W
    return frame[at + 3 * 80:at + 3 * 270] == battle_frame[at + 3 * 80:at + 3 * 270]


# The least time a message must stand: 10 updates of the combat clock are
# 0.5 s, whatever the frame rate; the recording's frame times may be off by
# a frame each way.
MESSAGE_STANDS = 0.4

# The longest a round's messages are recorded: the recording ends when the
# round is seen over. A round with a cast takes about ten seconds on a quiet
# machine (its messages stand their time one after another), more when the
# game gets little of the processor.
ROUND_MESSAGES_SECONDS = 60


def message_letters(px):
    """The grey pixels (letters) among the message window's pixels, ints
    0xRRGGBB row by row as region_pixels gives them."""
    return frozenset(i for i, v in enumerate(px) if v >> 16 == (v >> 8) & 255 == v & 255)


def record_messages(c, seconds, region=STATUS_MESSAGES):
    """Starts ffmpeg recording the status band's message window (or another
    game region) from the X server for `seconds`, up to 60 frames a second
    with each frame's capture time, and waits until it runs. Returns a
    function that waits for the recording's end (or, given stop=True, ends
    it there: a round's length in wall time grows when the machine is
    loaded, so a round is recorded until it is seen over) and gives its
    frames as [(time, pixels)], the pixels as region_pixels gives them."""
    x0, y0, x1, y1 = region
    x, y, w, h = c.geometry
    scale = w // GAME_W
    raw, sums = os.path.join(c.work, "messages.rgb"), os.path.join(c.work, "messages.md5")
    graph = "[0:v]scale=%d:%d:flags=neighbor,split=2[raw][sum]" % (x1 - x0, y1 - y0)
    rec = c.spawn(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-framerate", "60",
                   "-video_size", "%dx%d" % ((x1 - x0) * scale, (y1 - y0) * scale),
                   "-i", "%s+%d,%d" % (c.display, x + x0 * scale, y + y0 * scale), "-filter_complex", graph,
                   "-map", "[raw]", "-t", str(seconds), "-fps_mode", "passthrough", "-f", "rawvideo",
                   "-pix_fmt", "rgb24", raw,
                   "-map", "[sum]", "-t", str(seconds), "-fps_mode", "passthrough", "-f", "framemd5", sums],
                  env=c.env(), stdin=subprocess.DEVNULL)
    size = 3 * (x1 - x0) * (y1 - y0)
    deadline = time.monotonic() + HANG_SECONDS
    while not (os.path.exists(raw) and os.path.getsize(raw) >= size):
        if rec.poll() is not None or time.monotonic() > deadline:
            c.end(rec)
            raise Failed("ffmpeg did not start recording the messages within %d s (code %s)" %
                         (HANG_SECONDS, rec.returncode))
        time.sleep(0.05)

    def finish(stop=False):
        if stop and rec.poll() is None:
            rec.send_signal(signal.SIGINT)  # ffmpeg closes its outputs whole
        try:
            rec.wait(seconds + 30)
        except subprocess.TimeoutExpired:
            c.end(rec)
            raise Failed("ffmpeg did not record the messages within %d s" % (seconds + 30))
        with open(raw, "rb") as f:
            data = f.read()
        with open(sums) as f:
            lines = f.read().splitlines()
        os.remove(raw)
        os.remove(sums)
        base = [line.split(":", 1)[1].strip() for line in lines if line.startswith("#tb 0:")]
        stamps = [[v.strip() for v in line.split(",")] for line in lines if line and not line.startswith("#")]
        if not base or not stamps:
            raise Failed("ffmpeg recorded no frames of the messages (code %s)" % rec.returncode)
        num, den = (int(v) for v in base[0].split("/"))
        frames = [data[i:i + size] for i in range(0, len(data) - size + 1, size)]
        return [(int(stamp[2]) * num / den, [f[k] << 16 | f[k + 1] << 8 | f[k + 2] for k in range(0, size, 3)])
                for stamp, f in zip(stamps, frames)]
    return finish


def messages_stood(recorded, empty):
    """The messages of a recording that were seen appear: per message its
    time on screen at most (from the frame before it to the frame after it)
    and whether its end was seen. Only frames whose ground is the empty
    window's (`empty`: its pixels) where no letter stands are read: a fresh
    message's brightened ground and a spell's tint of the palette tell
    nothing, and the frames around them span that time. A frame caught half
    drawn between two messages (its letters within theirs, one frame long)
    is none."""
    blank = message_letters(empty)
    samples = []
    for at, px in recorded:
        letters = message_letters(px)
        ground = [k for k in range(len(px)) if k not in letters]
        if sum(1 for k in ground if px[k] == empty[k]) * 2 >= len(ground):
            samples.append((at, letters))
    runs = []
    for k, (at, letters) in enumerate(samples):
        if runs and runs[-1][0] == letters:
            runs[-1][2] = k
        else:
            runs.append([letters, k, k])
    stood = []
    for n, (letters, first, last) in enumerate(runs):
        if not letters or letters == blank or first == 0:
            continue
        if 0 < n < len(runs) - 1 and first == last and letters <= runs[n - 1][0] | runs[n + 1][0]:
            continue
        ended = last + 1 < len(samples)
        stood.append((samples[last + 1 if ended else last][0] - samples[first - 1][0], ended))
    return stood


def check_messages(samples, empty, what, at_least=1):
    """Every message of the recording that appeared stood MESSAGE_STANDS at
    least (one still shown at the recording's end: unless it appeared too
    late to tell); at least `at_least` were seen. Returns how many."""
    stood = messages_stood(samples, empty)
    print("%s: messages standing %s" % (what, ", ".join("%.0f ms%s" % (t * 1000, "" if ended else "+")
                                                        for t, ended in stood)), flush=True)
    if len(stood) < at_least:
        blank = message_letters(empty)
        read = [(at, message_letters(px)) for at, px in samples
                if sum(1 for k, v in enumerate(px) if v == empty[k]) * 2 >= len(px)]
        raise Failed("%s: %d messages seen appearing in the status band, %d expected (%d frames over %.1f s, %d "
                     "on the window's ground, %d of them with letters)" %
                     (what, len(stood), at_least, len(samples),
                      samples[-1][0] - samples[0][0] if samples else 0.0, len(read),
                      sum(1 for _, letters in read if letters and letters != blank)))
    short = [t for t, ended in stood if ended and t < MESSAGE_STANDS]
    if short:
        raise Failed("%s: a message stood %.0f ms, less than %.0f ms (10 updates of the combat clock are 500 ms)" %
                     (what, min(short) * 1000, MESSAGE_STANDS * 1000))
    return len(stood)


def empty_messages(c, shot):
    """The message window's pixels in a shot with no message."""
    return region_pixels(c, shot, STATUS_MESSAGES)[0]


def record_round(c, start, seconds=4):
    """The window recorded by ffmpeg from the X server for `seconds`,
    RECORD_RATE frames a second scaled to game pixels, with start() called
    once the recording runs: the frames (360 x 240 RGB)."""
    out = os.path.join(c.work, "round.rgb")
    x, y, w, h = c.geometry
    rec = c.spawn(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-framerate", str(RECORD_RATE),
                   "-video_size", "%dx%d" % (w, h), "-i", "%s+%d,%d" % (c.display, x, y), "-t", str(seconds),
                   "-vf", "scale=%d:240:flags=neighbor" % GAME_W, "-f", "rawvideo", "-pix_fmt", "rgb24", out],
                  env=c.env(), stdin=subprocess.DEVNULL)
    # ffmpeg may take seconds to open the display on a loaded machine, and
    # a round of a single move is over in a quarter of a second: the round
    # starts once the first frame is written.
    size = 3 * GAME_W * 240
    deadline = time.monotonic() + HANG_SECONDS
    while not (os.path.exists(out) and os.path.getsize(out) >= size):
        if rec.poll() is not None or time.monotonic() > deadline:
            c.end(rec)
            raise Failed("ffmpeg did not start recording the round within %d s (code %s)" %
                         (HANG_SECONDS, rec.returncode))
        time.sleep(0.05)
    start()
    try:
        rec.wait(seconds + 30)
    except subprocess.TimeoutExpired:
        c.end(rec)
        raise Failed("ffmpeg did not record the round within %d s" % (seconds + 30))
    with open(out, "rb") as f:
        data = f.read()
    os.remove(out)
    frames = [data[i:i + size] for i in range(0, len(data) - size + 1, size)]
    if not frames:
        raise Failed("ffmpeg recorded no frame of the round (code %s)" % rec.returncode)
    return frames
