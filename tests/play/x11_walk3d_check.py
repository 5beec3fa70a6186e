#!/usr/bin/env python3
"""Walking and turning in a 3D map by real X keys, measured from outside.

Starts Xvfb on a free display, writes a fresh demo directory with demo_gen
and runs the built KX-Main there (its own timer thread, SDL's x11 driver);
input only through xdotool, whose held keys the X server sends as a press,
its auto-repeats and a release.

First start: a new game, debug mode through the options window's hidden
word, Alt+F2 to the 3D map 302 (the party on (10, 10) facing west); the game
saved into the first slot (SAVES/SAVE.001) and continued; Up held for a
measured time, then Right held for a measured time; Quit from the main menu
writes the game in progress to SAVES/SAVE.100, whose camera record gives the
distance walked and the angle turned. The game clock in the two saves gives
the clock units that passed on the 3D map between the Continue and the
Escape before Quit: 10 a tick, with the same tolerance, for the time from
the map surely running again to Escape sent (inner) and from before the
click on Continue to the main menu shown (outer). The keys' rates: Up moves
166 / 2 x 16384 / 65536 = 20.75 units a tick on the demo's lab (scale
exponent 9), Right turns 40 angle units a tick (16384 a full turn); the
60 Hz ticks are those of the time the party surely moved and of the time
around it, with a tolerance for the tick counted at each end and the frame
before the first step. Those times are read from the game's frames, never
from when xdotool was run: the 3D view's middle band is read from the X
server over and over from before the press until the view stands still,
each picture with its capture time; the party surely moved from the first
picture that shows the move to the last one before the final view, and at
most from the last picture before the move (or the press, if later) to the
first picture of the final view. A loaded machine has handed a key's
release to the game 155 ms late, and the party walks on until then.

Then the left button pressed on the turn zone of the 3D view, the focus
given to another X client's window (ImageMagick's display) and the button
released there: the game is given the release when it loses the focus, so
the view stands still and, the focus back, Escape opens the main menu; the
angle saved counts that turn with the Right key's, timed by the pictures
as well.

Second start: a new game, square by square (each step read from the 2D
view's shift) to the square south-east of map 300's Map exit, then Up and
Left held together onto the exit and on well past the arrival in map 302;
Quit again: the party stands on the exit's arrival square facing west, as
the exit placed it, since keys held across the exit do not act in the new
map.

Third start: Continue onto that square; Down held until the wall behind
stops the party, then Alt and Left held together until map 300's 2D map
shows: the flight of steps in the nook beside the arrival square leads up;
Quit: the party stands on map 300 beside the way down, not on it.

Usage: x11_walk3d_check.py BUILD_DIR. Exit 0 passed, 1 failed, 77 skipped
(Xvfb could not start). Every wait is bounded; every process started here
is ended by its PID; files go to one temporary directory only.
"""
import os
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_play_check import (  # noqa: E402
    FIRST_SLOT, GAME_CONTINUE, GAME_OPTIONS, GAME_QUIT, GAME_SAVE, GAME_W, HANG_SECONDS, ON_THE_MAP, OPTIONS_EXIT,
    REQUESTER_YES,
    SAVE_LIST, Failed, Screen, colour_share, continue_game, differing, dump, find_file, new_game, run_check,
    view_shift, wait_words, walk_squares)

# The dungeon 302 of the demo: 12 x 12 squares of 512 units; the debug jump
# and the Map exit of map 300 both place the party on (10, 10) facing west.
SQUARE = 512
DUNGEON_H = 12
ARRIVAL = (10, 10)
# Map 302's flight of steps, one square behind the arrival and one to its
# left (south), leads up to map 300 east of the way down (28, 73).
STEPS_UP_TO = (29, 73)
WEST = 4096  # engine angle units (16384 a full turn, growing to the left)
UP_PER_TICK = 166 // 2 * 16384 / 65536  # 20.75 units
RIGHT_PER_TICK = 40
TICK = 1 / 60.0
# The ticks the game may count beyond the outer time (from the last picture
# before the move, or the press sent if later, to the first picture of the
# final view): the frame before the first step, whose ticks the first step
# counts, and a tick at each end.
EXTRA_TICKS = 5
# And the ticks it may count fewer than the inner time (from the end of the
# first picture that shows the move to the start of the last one before the
# final view): a tick at each end.
MISSING_TICKS = 3
# The time held and measured for each key.
UP_SECONDS = 0.4
RIGHT_SECONDS = 1.6
# A place in the right third of the 3D view (360 by 192 at the top left),
# below its top tenth: a left press there turns right while the button is
# held, (300 - 240) x 60 / 120 = 30 angle units a tick.
TURN_ZONE = (300, 70)
MOUSE_RIGHT_PER_TICK = 30
# The left button held on the turn zone before another window takes the
# focus, and held on after it until SDL has surely told the game of the
# focus loss (it does so about 200 ms after the X server): a release sent
# sooner would reach a game that still has the focus, and the step would
# pass whether or not the game lets go of a button when the focus goes.
PRESS_SECONDS = 0.3
FOCUS_LOST_SECONDS = 0.6
# Offset of the camera record in a saved game: u32 name length, the name,
# u32 magic, u32 version, then the game state, whose camera lies at 172
# (u16 x fraction, s32 x, u16 z fraction, s32 z, u32 angle).
CAMERA_IN_STATE = 172
# The game clock in the game state: the time step of the day at 200 and its
# sub-step accumulator at 202; a step is 1600 units, the 3D map adds 10 a
# tick.
CLOCK_IN_STATE = 200
CLOCK_PER_TICK = 10
# A requester or menu over the map, whose animated tiles and walls keep
# changing a few hundred pixels behind it: it changes thousands.
OVER_THE_MAP = dict(noise=ON_THE_MAP["noise"], change=5000)


def game_state_of(path):
    data = open(path, "rb").read()
    return data, 4 + struct.unpack_from("<I", data, 0)[0] + 8


def camera_of(path):
    """Map number, camera x and z (whole units) and engine angle of a saved game."""
    data, state = game_state_of(path)
    game_map = struct.unpack_from("<H", data, state + 10)[0]
    _, x, _, z, angle = struct.unpack_from("<HiHiI", data, state + CAMERA_IN_STATE)
    return game_map, x, z, (angle >> 16) & 0x3FFF


def clock_of(path):
    """The game clock of a saved game in units: steps x 1600 + sub-steps."""
    data, state = game_state_of(path)
    step, sub_step = struct.unpack_from("<HH", data, state + CLOCK_IN_STATE)
    return step * 1600 + sub_step


def centre(square):
    return (square[0] - 1) * SQUARE + SQUARE // 2, (DUNGEON_H - square[1]) * SQUARE + SQUARE // 2


# The band of the 3D view (game x0, y0, x1, y1) read while the party moves:
# the walls ahead and beside cross it whether it walks or turns.
VIEW_BAND = (0, 64, 360, 128)
# The pictures a recording keeps at most (about 60 a second).
RECORDED_PICTURES = 1200


class ViewRecording:
    """The 3D view's band read from the X server over and over by a thread
    of its own (its own connection), each picture with the times its reading
    began and ended: what the game showed and when, however late the input
    reached it."""

    def __init__(self, c):
        x, y, w, _ = c.geometry
        self.scale = w // GAME_W
        x0, y0, x1, y1 = VIEW_BAND
        self.rect = (x + x0 * self.scale, y + y0 * self.scale, (x1 - x0) * self.scale, (y1 - y0) * self.scale)
        self.screen = Screen(c.display)
        self.pictures = []
        self.failure = None
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()
        deadline = time.monotonic() + HANG_SECONDS
        while len(self.pictures) < 2 and time.monotonic() < deadline and self.failure is None:
            time.sleep(0.01)
        if len(self.pictures) < 2:
            self.stop()
            raise Failed("no pictures of the 3D view read within %d s (%s)" % (HANG_SECONDS, self.failure))

    def run(self):
        try:
            while not self.stopping.is_set() and len(self.pictures) < RECORDED_PICTURES:
                began = time.monotonic()
                px = self.screen.read(*self.rect)
                self.pictures.append((began, time.monotonic(), px))
                time.sleep(1 / 120)
        except Failed as e:
            self.failure = e

    def stop(self):
        """Ends the reading; the pictures as (began, ended, game pixels)."""
        self.stopping.set()
        self.thread.join(10)
        self.screen.close()
        if self.failure is not None:
            raise self.failure
        w = self.rect[2] * 3
        s = self.scale
        # One window pixel for each game pixel.
        return [(began, ended, b"".join(px[r * w + 3 * s * i:r * w + 3 * s * i + 3]
                                        for r in range(0, len(px) // w, s) for i in range(w // (3 * s))))
                for began, ended, px in self.pictures]


def pixels_off(a, b):
    """Game pixels in which two pictures of the band differ."""
    return 0 if a == b else sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


# A picture of the band differs from another in more than this share of its
# pixels when the party has moved between them: a tick's walk or turn
# moves every wall across it, the animated walls change a few hundred.
MOVED_SHARE = 0.1


def move_times(what, pictures, pressed, released):
    """The inner and outer time of a move from the pictures of the view
    (ViewRecording), the first one before the press (sent at `pressed`),
    the last ones showing the final view standing still after the release
    (or the focus's move, sent at `released`): the party moved from the
    frame before the first picture that differs from the start's on to the
    frame of the first picture of the final view."""
    start, final = pictures[0][2], pictures[-1][2]
    moved = len(start) // 3 * MOVED_SHARE
    first = next((k for k, p in enumerate(pictures) if pixels_off(p[2], start) > moved), None)
    if first is None:
        raise Failed("%s: the 3D view did not move in %d pictures over %.2f s" %
                     (what, len(pictures), pictures[-1][1] - pictures[0][0]))
    last = max(k for k, p in enumerate(pictures) if pixels_off(p[2], final) > moved)
    if first == 0 or last + 1 >= len(pictures):
        raise Failed("%s: the 3D view moved before the first picture or after the last" % what)
    began_before = max(pressed, pictures[first - 1][0])
    inner = max(0.0, pictures[last][0] - pictures[first][1])
    outer = pictures[last + 1][1] - began_before
    print("%s: the view moved %.3f s after the press was sent and stood %.3f s after the release; "
          "%d pictures, %.1f ms apart on average" %
          (what, pictures[first][1] - pressed, pictures[last + 1][1] - released, len(pictures),
           1000 * (pictures[-1][0] - pictures[0][0]) / max(1, len(pictures) - 1)), flush=True)
    return inner, outer


def held(c, name, seconds, shown):
    """`name` held for about `seconds` on the settled view `shown`. Returns
    the inner and outer time of the move it made (move_times) and the view
    settled after it."""
    recording = ViewRecording(c)
    try:
        pressing = time.monotonic()
        c.x("xdotool", "keydown", name)
        try:
            time.sleep(seconds)
        finally:
            releasing = time.monotonic()
            c.x("xdotool", "keyup", name)
        after = c.settle("the 3D view after %s held" % name, [shown], noise=ON_THE_MAP["noise"], change=2000)
    finally:
        pictures = recording.stop()
    return move_times(name + " held", pictures, pressing, releasing), after


def debug_mode(c, on_map):
    """The options window's hidden word, then the map again."""
    c.key("Escape")
    menu = c.settle("the main menu over the game", [on_map], **OVER_THE_MAP)
    options = c.click(GAME_OPTIONS, menu, "the options window")
    c.key(*"quidnep")
    time.sleep(1.5)  # the word's last key fades the screen to white and back
    options = c.settle("the options window after the word", [menu])
    menu = c.click(OPTIONS_EXIT, options, "the main menu after the options")
    return c.click(GAME_CONTINUE, menu, "the map again", **ON_THE_MAP)


def save_and_continue(c, demo, shown):
    """Escape, Save game, the first slot, a name and Return: SAVES/SAVE.001;
    then Continue. Returns the saved clock, the time before the click on
    Continue and the time the map surely runs again (settled after it)."""
    c.key("Escape")
    menu = c.settle("the main menu before saving", [shown], **OVER_THE_MAP)
    slots = c.click(GAME_SAVE, menu, "the saved-game list", noise=OVER_THE_MAP["noise"])
    c.point(FIRST_SLOT)
    c.settle("the pointer at the first slot", [slots], noise=OVER_THE_MAP["noise"])
    c.left_click()
    wait_words(c, SAVE_LIST, "Name of the saved game:", "the slot's name input")
    c.key("t", "Return")
    deadline = time.monotonic() + HANG_SECONDS
    while time.monotonic() < deadline and not find_file(demo, "SAVES/SAVE.001"):
        time.sleep(0.2)
    path = find_file(demo, "SAVES/SAVE.001")
    if not path:
        raise Failed("SAVES/SAVE.001 not written by Save game on map 302")
    menu = c.settle("the main menu after the save", [slots], noise=OVER_THE_MAP["noise"])
    c.point(GAME_CONTINUE)
    c.settle("the pointer on Continue", [menu], noise=OVER_THE_MAP["noise"])
    before = time.monotonic()
    c.left_click()
    shown = c.settle("the 3D map after the save", [menu], **ON_THE_MAP)
    return clock_of(path), before, time.monotonic(), shown


def quit_game(c, demo, shown, times=None):
    """Escape, Quit, Yes: the game in progress goes to SAVES/SAVE.100; its
    camera and clock. `times` gets the time before Escape was sent and the
    time the main menu was shown (the map's clock stopped)."""
    escaping = time.monotonic()
    c.key("Escape")
    menu = c.settle("the main menu before quitting", [shown], **OVER_THE_MAP)
    if times is not None:
        times.extend((escaping, time.monotonic()))
    requester = c.click(GAME_QUIT, menu, "the quit requester", **OVER_THE_MAP)
    c.point(REQUESTER_YES)
    c.settle("the pointer on Yes", [requester], noise=ON_THE_MAP["noise"])
    c.left_click()
    code = c.wait_game_end()
    if code not in (0, 1):
        raise Failed("KX-Main ended with code %d after Quit" % code)
    path = find_file(demo, "SAVES/SAVE.100")
    if not path:
        raise Failed("no SAVES/SAVE.100 after Quit during the game")
    return camera_of(path) + (clock_of(path),)


def within(what, value, per_tick, times):
    """value lies within the rate's range for the key's inner and outer time."""
    inner, outer = times[0] / TICK, times[1] / TICK
    low, high = per_tick * max(0.0, inner - MISSING_TICKS), per_tick * (outer + EXTRA_TICKS)
    print("%s: %.1f in %.3f to %.3f s (%.1f to %.1f ticks; %.1f to %.1f allowed)"
          % (what, value, times[0], times[1], inner, outer, low, high))
    if not low <= value <= high:
        raise Failed("%s %.1f for %.3f to %.3f s held: outside %.1f to %.1f (%.2f expected a tick)"
                     % (what, value, times[0], times[1], low, high, per_tick))


def within_both(what, value, rates):
    """value lies within the sum of the ranges of several (rate, times)."""
    low = sum(per_tick * max(0.0, times[0] / TICK - MISSING_TICKS) for per_tick, times in rates)
    high = sum(per_tick * (times[1] / TICK + EXTRA_TICKS) for per_tick, times in rates)
    print("%s: %.1f (%.1f to %.1f allowed)" % (what, value, low, high))
    if not low <= value <= high:
        raise Failed("%s %.1f: outside %.1f to %.1f" % (what, value, low, high))


def other_window(c):
    """A small window of another X client (ImageMagick's display); its id."""
    p = c.spawn(["display", "-geometry", "+700+540", "-size", "40x40", "xc:gray"], env=c.env(),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + HANG_SECONDS
    while time.monotonic() < deadline:
        # display names no process id on its windows: its picture window by its title.
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^ImageMagick"], env=c.env(),
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
        if r.stdout.split():
            return p, r.stdout.split()[-1].decode()
        time.sleep(0.2)
    raise Failed("no window of ImageMagick's display within %d s" % HANG_SECONDS)


def release_elsewhere(c, shown, clock_times):
    """The left button pressed on the turn zone, the focus given to another
    window, the button released there FOCUS_LOST_SECONDS later: the game is
    given the release when its window loses the focus, so the view stands
    still and, the focus back, Escape opens the main menu. Returns the inner
    and outer time the button turned the party (move_times: the view
    recorded from before the press until it stands still) and the map
    again. `clock_times` gets when the map's clock stopped (Escape sent, the
    menu shown) and ran again (before the click on Continue, the map
    shown)."""
    other, other_id = other_window(c)
    c.point(TURN_ZONE)
    pointed = c.settle("the pointer on the turn zone", [shown], noise=ON_THE_MAP["noise"])
    recording = ViewRecording(c)
    try:
        pressing = time.monotonic()
        c.x("xdotool", "mousedown", "1")
        try:
            time.sleep(PRESS_SECONDS)
            moving = time.monotonic()
            c.x("xdotool", "windowfocus", "--sync", other_id)
            time.sleep(FOCUS_LOST_SECONDS)
        finally:
            c.x("xdotool", "mouseup", "1")
        # Held for ever, the party would go on turning and the view never settle.
        still = c.settle("the 3D view standing still after the release in another window", [pointed],
                         noise=ON_THE_MAP["noise"], change=2000)
    finally:
        pictures = recording.stop()
    times = move_times("the button held while the focus went", pictures, pressing, moving)
    c.x("xdotool", "windowfocus", "--sync", c.window)
    c.end(other)
    time.sleep(0.5)  # SDL reports a focus change 200 ms after the X server
    escaping = time.monotonic()
    c.key("Escape")
    menu = c.settle("the main menu after the release in another window", [still], **OVER_THE_MAP)
    shown_at = time.monotonic()
    c.point(GAME_CONTINUE)
    pointed = c.settle("the pointer on Continue", [menu], noise=OVER_THE_MAP["noise"])
    continuing = time.monotonic()
    c.left_click()
    again = c.settle("the map after the release in another window", [pointed], **ON_THE_MAP)
    clock_times.extend((escaping, shown_at, continuing, time.monotonic()))
    return times, again


def walk_and_turn(c, demo):
    on_map = debug_mode(c, new_game(c, demo, "walk"))
    c.alt_key("F2")
    asked = c.settle("the map number requester", [on_map], **OVER_THE_MAP)
    c.key(*"302")
    c.key("Return")
    arrived = c.settle("the 3D map 302", [asked], **ON_THE_MAP)
    saved_clock, continuing, running, arrived = save_and_continue(c, demo, arrived)
    up, walked = held(c, "Up", UP_SECONDS, arrived)
    right, after = held(c, "Right", RIGHT_SECONDS, walked)
    # The menu that Escape opens there stops the game clock for a while.
    paused = []
    pressed, again = release_elsewhere(c, after, paused)
    stopped = []
    game_map, x, z, angle, clock = quit_game(c, demo, again, stopped)
    start_x, start_z = centre(ARRIVAL)
    if game_map != 302 or z != start_z:
        raise Failed("the walk west left map 302 or row 10: map %d, z %d (%d expected)" % (game_map, z, start_z))
    within("units walked west", start_x - x, UP_PER_TICK, up)
    # The key's turn and the button's together.
    within_both("angle units turned right by the key and the button", (WEST - angle) & 0x3FFF,
                ((RIGHT_PER_TICK, right), (MOUSE_RIGHT_PER_TICK, pressed)))
    # Two stretches of running: from the save's Continue to the release's
    # Escape, and from its Continue to the Quit's Escape.
    within("game clock units on map 302", clock - saved_clock, CLOCK_PER_TICK,
           ((paused[0] - running) + (stopped[0] - paused[3]), (paused[1] - continuing) + (stopped[1] - paused[2])))


# Up and Left stay held this long after map 302's view has come: a walk
# of several squares and turns had they acted there.
HELD_ON_SECONDS = 2.0
# The dungeon's palette shares no colour with map 300's: a map area of
# which at most this share has a colour of the 2D map is no 2D map (the
# 3D view, or the dark frames between), and one of which this much has is.
NOT_2D_SHARE = 0.2
IS_2D_SHARE = 0.8
# How far the party's square is looked for on the 2D map after the held
# keys missed the exit: a loaded machine may let go of them a step late.
MISSED_REACH = 4
# The held keys' outcome is seen within this time of the press: only a game
# that hangs takes longer.
CARRY_SECONDS = HANG_SECONDS


def carried(c, near):
    """Up and Left pressed together on the square south-east of the Map
    exit (`near` its settled 2D map) and held until map 302 has stood a
    second, then HELD_ON_SECONDS more. Returns None when the party went
    through the exit; else the settled 2D map and the squares (east, south)
    the party stands from `near`, None where not found: the two presses
    were taken in different ticks, so that the first step went one way and
    the next one past the exit.

    Where the party is comes from the pictures, never from the time held:
    a picture with none of the 2D map's colours standing still a second is
    map 302; the 2D map moved from `near` is a step elsewhere, the party's
    square found on the settled map after the keys are let go."""
    colours = colour_share(c, near, set())[1]
    # Both presses in one go: xdotool waits 12 ms between keys by default,
    # time for the game to take the first alone.
    c.x("xdotool", "keydown", "--delay", "0", "Up", "Left")
    try:
        deadline = time.monotonic() + CARRY_SECONDS
        other_since, last = None, None
        while time.monotonic() < deadline:
            now = c.shot()
            share = colour_share(c, now, colours)[0]
            if share <= NOT_2D_SHARE:
                if last is None or differing(now, last) > ON_THE_MAP["noise"]:
                    other_since, last = time.monotonic(), now
                elif time.monotonic() - other_since >= 1.0:
                    time.sleep(HELD_ON_SECONDS)
                    return None
                continue
            other_since, last = None, None
            # The step onto the exit changes the map at once: the 2D map
            # scrolling (no whole-square shift found) or shifted is a step
            # elsewhere.
            if share >= IS_2D_SHARE and view_shift(c, near, now, reach=1) not in ((0, 0), (-1, -1)):
                break
        else:
            dump(c, {"carry_last": c.shot()})
            raise Failed("Up and Left held beside the Map exit: neither map 302 nor a step elsewhere seen in %d s"
                         % CARRY_SECONDS)
    finally:
        c.x("xdotool", "keyup", "--delay", "0", "Left", "Up")
    after = c.settle("the 2D map after the held keys missed the exit", [], **ON_THE_MAP)
    return after, view_shift(c, near, after, reach=MISSED_REACH)


def exit_carry(c, demo):
    """Up and Left from the start, square by square, to the square south-east
    of the Map exit; then held together onto the exit and on in map 302.
    Held keys that missed the exit are let go, and the party walked back
    square by square (or the game started anew where the party is not found
    on the picture) and the keys held again, up to four times."""
    start = new_game(c, demo, "exit")
    near = walk_squares(c, start, (-2, -2), "the square beside the Map exit")
    for attempt in range(4):
        missed = carried(c, near)
        if missed is None:
            break
        after, where = missed
        print("the held keys missed the Map exit (party %s squares from beside it): again" % (where,), flush=True)
        if where is None:
            quit_game(c, demo, after)
            start = new_game(c, demo, "exit")
            near = walk_squares(c, start, (-2, -2), "the square beside the Map exit")
        else:
            near = walk_squares(c, after, (-where[0], -where[1]), "the square beside the Map exit again")
    else:
        raise Failed("Up and Left held beside the Map exit missed it four times")
    shown = c.settle("map 302 after the exit", [start], **ON_THE_MAP)
    game_map, x, z, angle, _ = quit_game(c, demo, shown)
    if game_map != 302:
        raise Failed("Up and Left held from the start did not lead through the exit to map 302 (map %d)" % game_map)
    print("after the exit: x %d z %d angle %d" % (x, z, angle))
    if (x, z) != centre(ARRIVAL) or angle != WEST:
        raise Failed("keys held across the Map exit acted in map 302: camera (%d, %d) angle %d, not (%d, %d) angle %d"
                     % (x, z, angle, centre(ARRIVAL)[0], centre(ARRIVAL)[1], WEST))
    steps_up(c, demo, colour_share(c, start, set())[1])


def square_of(path):
    """Map number and the party's square (x, y) of a saved game."""
    data, state = game_state_of(path)
    return struct.unpack_from("<HHH", data, state + 10)


def steps_up(c, demo, colours_2d):
    """The way back up from map 302 as README.md words it: a third start
    with Continue (the party on the arrival square facing west, as the
    Quit before left it); Down held until the wall behind stops the party
    (the view stands still), then Alt and Left held together, a step
    sideways onto the flight of steps, until map 300's 2D map shows (most
    of the map area in `colours_2d`, the colours of its first picture);
    Quit: SAVE.100 has the party on map 300 beside the way down, east of
    it, and not on it."""
    _, shown = continue_game(c, demo, "up")
    if colour_share(c, shown, colours_2d)[0] > NOT_2D_SHARE:
        dump(c, {"up_continued": shown})
        raise Failed("Continue after the Quit on map 302 did not show the 3D view")
    c.x("xdotool", "keydown", "Down")
    try:
        back = c.settle("the party stopped by the wall behind", [shown], noise=ON_THE_MAP["noise"], change=2000)
    finally:
        c.x("xdotool", "keyup", "Down")
    c.x("xdotool", "keydown", "alt+Left")
    try:
        deadline = time.monotonic() + CARRY_SECONDS
        now = back
        while colour_share(c, now, colours_2d)[0] < IS_2D_SHARE:
            if time.monotonic() > deadline:
                dump(c, {"up_back": back, "up_last": now})
                raise Failed("Alt and Left held beside the steps: no 2D map of map 300 in %d s" % CARRY_SECONDS)
            time.sleep(0.1)
            now = c.shot()
    finally:
        c.x("xdotool", "keyup", "alt+Left")
    up = c.settle("map 300 after the steps", [back], **ON_THE_MAP)
    quit_game(c, demo, up)
    game_map, x, y = square_of(find_file(demo, "SAVES/SAVE.100"))
    print("after the steps: map %d square (%d, %d)" % (game_map, x, y))
    if (game_map, x, y) != (300,) + STEPS_UP_TO:
        raise Failed("the steps beside map 302's arrival led to map %d (%d, %d), not map 300 %s"
                     % ((game_map, x, y) + (STEPS_UP_TO,)))


def main():
    return run_check("x11_walk3d_check.py", "kx_x11_walk3d_", ("walk.log", "exit.log", "up.log"),
                     (("demo_walk", walk_and_turn), ("demo_exit", exit_carry)))


if __name__ == "__main__":
    sys.exit(main())
