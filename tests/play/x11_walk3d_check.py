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

Before them a start of its own on map 300: F10 on the welcome's text window
only closes it (no position text in the status band); F10 on the map then
names "Map: 300  X: 31  Y: 76"; Tab and M change nothing on the 2D map; the
left button held three squares east walks the party to the hedge (the
view's shift, F10 naming 33, 76); square by square to row 78 and Left held
west along it, its five text windows closed with Return, onto 17, 78 (F10):
Use item in the Actions menu of the square west, the torch chosen in the
item requester: its text, and in the inventory the torch gone from body
place 4 and the first herb stack with room one herb more (the demo's
PRTCHAR0 and item pictures); the Actions menu on the party's square offers
Rest in ink 6 (the demo's interface palette), 40 or more apart in L*a*b*
from the offered Main menu's ink 1 as drawn and readable (80 % of the
ground beside its glyphs at 3:1) plain and highlighted under the pointer,
and no Wait, the left button
held on Rest shows system text 603 in the status line, a right click
closes the menu, and F10's message after it prints in a message's ink. And in the third start, before the way up: Tab opens the
automap (the automap palette's colours over the map area), the pointer on
its left and right edges scrolls it (the picture shifts right, then left),
Tab closes it (the 3D view again), Tab and a right click likewise; Page Up
shifts the view down and Page Down brings it level, Page Down shifts it up
and Page Up brings it level.

A start of its own for the pointer: over map 300's grass by day (a new
game), then, after Quit, with SAVES/SAVE.100's hour made midnight and
Continue, over the same grass, darkened, and over the inn's question at the
end of the path row: each time the pointer's pixels are those that differ
from the picture with the pointer moved away, and at least a third of them
contrast 3:1 or more (WCAG) with the ground under them.

Usage: x11_walk3d_check.py BUILD_DIR. Exit 0 passed, 1 failed, 77 skipped
(Xvfb could not start). Every wait is bounded; every process started here
is ended by its PID; files go to one temporary directory only.
"""
import math
import os
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from play_check.files import find_file, item_picture, system_text, xld_subfile  # noqa: E402
from play_check.forge_and_spell_school import ITEM_CHOICE, ITEM_CHOICE_TORCH, REFUSED_INK  # noqa: E402
from play_check.game_starts import continue_game, new_game  # noqa: E402
from play_check.inventory import backpack_box, leader_backpack  # noqa: E402
from play_check.layout import (  # noqa: E402
    CRATE_SQUARE, FIRST_SLOT, GAME_CONTINUE, GAME_OPTIONS, GAME_QUIT, GAME_SAVE, GAME_W, HANG_SECONDS,
    INSPECTOR_REST, INVENTORY_EXIT, INVENTORY_REST, IN_THE_INVENTORY, MAIN_MENU, MAP_MENU, MAP_REST, ON_THE_MAP,
    OPTIONS_EXIT, REQUESTER_ROW, REQUESTER_YES, SAVE_LIST, STARTUP_NEW_GAME, STATUS_LINE, STATUS_MESSAGES,
    TEXT_BAND, TEXT_WINDOW_INKS, VIEW_3D_MIDDLE, YES_NO)
from play_check.map_exit_to_3d import colour_share  # noqa: E402
from play_check.pictures import (  # noqa: E402
    differing, picture_shown, region_pixels, relative_luminance, shown_component, text_window_shown, uniform_row)
from play_check.runner import run_check  # noqa: E402
from play_check.screens import touch_west, wait_for, wait_text_window  # noqa: E402
from play_check.walking import game_rows, view_shift, walk_squares  # noqa: E402
from play_check.words import (  # noqa: E402
    expect_words, interface_colours, label_centre, missing_words, read_on_ground, wait_words, watch_words, word_at)
from play_check.xserver import Failed, Screen, dump  # noqa: E402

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


# ---- The automap and the look up and down on map 302 ----

# The share of the map area that the automap's own colours (colours 152-191
# of the demo's automap palettes, PALETTE0.XLD sub-files 21 and 46: its
# parchment, ink, frame and markers) cover at least while it is open, and
# at most in the 3D view.
AUTOMAP_SHARE = 0.6
VIEW_AUTOMAP_SHARE = 0.1
# The pointer on the automap's left and right edge bands (16 pixels wide),
# half way down, where it scrolls the picture; the least share of the
# pieces compared that a scroll or a look shift must bring back.
AUTOMAP_LEFT_EDGE = (2, 96)
AUTOMAP_RIGHT_EDGE = (GAME_W - 3, 96)
SHIFT_MATCH = 0.8
# Pictures that show the same 3D view (or the same automap) differ in at
# most this many window pixels: the pointer, the animated walls.
SAME_VIEW = 4000


def automap_colours(demo):
    """The colours 152-191 of both automap palettes as the window shows them."""
    path = find_file(demo, "XLDLIBS/PALETTE0.XLD")
    colours = set()
    for sub_file in (21, 46):
        palette = xld_subfile(path, sub_file - 1)
        for k in range(152, 192):
            colours.add(bytes(shown_component(v) for v in palette[3 * k:3 * k + 3]))
    return colours


def rows_of(c, shot):
    """The map area of a shot as 192 rows of game pixels (bytes, 3 a pixel)."""
    return [b"".join(r) for r in game_rows(c, shot)]


def picture_shift(c, before, now, vertical, reach, x0=24, x1=GAME_W - 24):
    """The shift d (game pixels; right or down) under which pieces 8 pixels
    wide of every other row of the map area of `before`, columns x0 to x1,
    are found again in `now` at (x + d, y) or (x, y + d), and the share
    found under it."""
    a, b = rows_of(c, before), rows_of(c, now)
    best, best_share = None, 0.0
    for d in range(-reach, reach + 1):
        same = total = 0
        for y in range(0, 192, 2):
            ny = y + d if vertical else y
            if not 0 <= ny < 192:
                continue
            for x in range(x0, x1 - 8, 8):
                nx = x if vertical else x + d
                if not 0 <= nx <= GAME_W - 8:
                    continue
                total += 1
                same += a[y][3 * x:3 * x + 24] == b[ny][3 * nx:3 * nx + 24]
        share = same / max(1, total)
        if share > best_share:
            best, best_share = d, share
    return best, best_share


def automap_shown(c, shot, colours):
    return colour_share(c, shot, colours)[0] >= AUTOMAP_SHARE


def same_view(c, now, view, what):
    """The 3D view `view` shown again (the pointer and the animated walls aside)."""
    off = differing(now, view)
    if off > SAME_VIEW:
        dump(c, {"view_before": view, "view_now": now})
        raise Failed("%s: the picture differs from the 3D view before in %d pixels" % (what, off))


def automap_step(c, demo, shown):
    """On map 302, the pointer in the middle of the 3D view: Tab opens the
    automap (most of the map area in the automap palette's colours, the 3D
    view had few of them), the pointer on its left edge scrolls the picture
    (it shifts right, pixel for pixel), on its right edge back (it shifts
    left), Tab closes it: the 3D view again. Opened with Tab once more, a
    right click closes it: the 3D view again, no menu. Returns the view."""
    colours = automap_colours(demo)
    c.point(VIEW_3D_MIDDLE)
    view = c.settle("the 3D view with the pointer in its middle", [], noise=ON_THE_MAP["noise"])
    before = colour_share(c, view, colours)[0]
    if before > VIEW_AUTOMAP_SHARE:
        dump(c, {"automap_view": view})
        raise Failed("the 3D view of map 302 has %.2f of its pixels in the automap's colours" % before)
    c.key("Tab")
    wait_for(c, "the automap after Tab", lambda now: automap_shown(c, now, colours), timeout=HANG_SECONDS,
             dump_as="automap_tab", why=lambda now: "automap colours on %.2f" % colour_share(c, now, colours)[0])
    opened = c.settle("the automap standing", [view], noise=SAME_VIEW, change=20000)
    for edge, direction in ((AUTOMAP_LEFT_EDGE, 1), (AUTOMAP_RIGHT_EDGE, -1)):
        c.point(edge)
        scrolled = c.settle("the automap scrolled by the pointer at x %d" % edge[0], [opened], noise=SAME_VIEW,
                            change=5000)
        if not automap_shown(c, scrolled, colours):
            dump(c, {"automap_scrolled": scrolled})
            raise Failed("the automap gone with the pointer at its edge x %d" % edge[0])
        d, share = picture_shift(c, opened, scrolled, False, 48)
        print("automap: the pointer at x %d shifted the picture %d pixels (%.2f of its pieces)"
              % (edge[0], d, share), flush=True)
        if share < SHIFT_MATCH or d * direction <= 0:
            dump(c, {"automap_before_scroll": opened, "automap_scrolled": scrolled})
            raise Failed("the pointer at the automap's %s edge did not scroll it: the best shift %d pixels, "
                         "%.2f of the picture" % ("left" if direction > 0 else "right", d, share))
        opened = scrolled
    c.point(VIEW_3D_MIDDLE)
    time.sleep(0.3)
    c.key("Tab")
    closed = c.settle("the 3D view after Tab on the automap", [opened], noise=ON_THE_MAP["noise"], change=20000)
    same_view(c, closed, view, "Tab on the automap")
    c.key("Tab")
    wait_for(c, "the automap after Tab again", lambda now: automap_shown(c, now, colours), timeout=HANG_SECONDS,
             dump_as="automap_tab_again")
    opened = c.settle("the automap standing again", [view], noise=SAME_VIEW, change=20000)
    c.right_click()
    closed = c.settle("the 3D view after a right click on the automap", [opened], noise=ON_THE_MAP["noise"],
                      change=20000)
    same_view(c, closed, view, "a right click on the automap")
    return closed


# A press of Page Up or Page Down shifts the 3D view at most this far
# (game pixels): half the view's height.
LOOK_REACH = 96


def look_step(c, view):
    """Page Up shifts the 3D view down (the party looks up), Page Down then
    brings the level view back; Page Down shifts it up, Page Up brings it
    back. Returns the level view."""
    for key, back, direction in (("Prior", "Next", 1), ("Next", "Prior", -1)):
        c.key(key)
        looked = c.settle("the 3D view after %s" % key, [view], noise=ON_THE_MAP["noise"], change=5000)
        d, share = picture_shift(c, view, looked, True, LOOK_REACH)
        print("%s shifted the 3D view %d pixels down (%.2f of its pieces)" % (key, d, share), flush=True)
        if share < SHIFT_MATCH or d * direction <= 0:
            dump(c, {"look_level": view, "look_" + key: looked})
            raise Failed("%s did not look %s: the view's best vertical shift %d pixels, %.2f of the picture" %
                         (key, "up" if direction > 0 else "down", d, share))
        c.key(back)
        level = c.settle("the 3D view after %s" % back, [looked], noise=ON_THE_MAP["noise"], change=5000)
        same_view(c, level, view, "%s after %s" % (back, key))
        view = level
    return view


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
    shown = look_step(c, automap_step(c, demo, shown))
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


# ---- Map 300: F10, Tab, the Actions menu's Rest and the walk by the mouse ----

# The party's square in the 2D view (the view's middle; the crate's square,
# east of the party on the hedge, is one square to the right of it).
PARTY_SQUARE = (CRATE_SQUARE[0] - 16, CRATE_SQUARE[1])
# The start square (README.md: F10 names it) and where the hedge east of it
# stops the party (two squares east).
START_SQUARE = (31, 76)
HEDGE_STOP = (33, 76)
# F10's message prints in ink 1 or 7.
MESSAGE_INKS = (1, 7)
# How long the map is watched for a message that must not come.
NO_MESSAGE_SECONDS = 1.5


def position_words(c, shot, square):
    """The words of F10's message for map 300 and the square (x, y) found
    in the status band's message window of the shot."""
    px, rw, rh = region_pixels(c, shot, STATUS_MESSAGES)
    texts = ("Map: 300", "X: %d" % square[0], "Y: %d" % square[1])
    return [t for t in texts if any(word_at(px, rw, rh, c.texts.drawn(t, ink=ink)) is not None
                                    for ink in MESSAGE_INKS)]


def no_position_text(c, what):
    """No "Map:" of F10's message in the status band for NO_MESSAGE_SECONDS."""
    deadline = time.monotonic() + NO_MESSAGE_SECONDS
    while time.monotonic() < deadline:
        now = c.shot()
        px, rw, rh = region_pixels(c, now, STATUS_MESSAGES)
        if any(word_at(px, rw, rh, c.texts.drawn("Map:", ink=ink)) is not None for ink in MESSAGE_INKS):
            dump(c, {"f10_shown": now})
            raise Failed("%s: F10's position text shown in the status band" % what)
        time.sleep(0.1)


def position_shown(c, square, what):
    """F10 with the pointer at rest on the map: its message names map 300
    and the square."""
    c.point(MAP_REST)
    time.sleep(0.2)
    c.key("F10")
    wait_for(c, "F10's message naming map 300, square %d, %d (%s)" % (square + (what,)),
             lambda now: len(position_words(c, now, square)) == 3, timeout=HANG_SECONDS, dump_as="f10_" + what[:20],
             why=lambda now: "found only %s" % position_words(c, now, square))


def close_text_window(c, key, what):
    """`key` on the open text window until it closes: the window takes input
    only after its 40-tick pause and drops what came before, so the key is
    given again while it stays open (a starved game may have taken the first
    before its pause was over), as answer_text does with Return."""
    for _ in range(8):
        time.sleep(0.8)
        c.key(key)
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline and text_window_shown(c, c.shot()):
            time.sleep(0.05)
        if not text_window_shown(c, c.shot()):
            return
    wait_for(c, what, lambda now: not text_window_shown(c, now), timeout=HANG_SECONDS,
             dump_as=what.replace(" ", "_")[:20])


def welcome_f10(c, demo):
    """A new game whose welcome (a text window) is closed with F10: the map
    shows and F10's position text does not. Returns the settled map."""
    c.start_game(demo, "map")
    menu = c.settle("the start-up menu of the map start")
    expect_words(c, menu, MAIN_MENU, "New game Load game Quit", "the start-up menu of the map start")
    requester = c.click(STARTUP_NEW_GAME, menu, "the new-game requester")
    expect_words(c, requester, YES_NO, "Start a new game? Yes No", "the new-game requester")
    welcome = c.click(REQUESTER_YES, requester, "the welcome", change=ON_THE_MAP["change"])
    if not text_window_shown(c, welcome):
        dump(c, {"welcome": welcome})
        raise Failed("no text window of the welcome after New game")
    close_text_window(c, "F10", "the welcome closed by F10")
    no_position_text(c, "F10 on the welcome's text window")
    c.point(MAP_REST)
    return c.settle("map 300 after F10 on the welcome", [welcome], **ON_THE_MAP)


def no_automap_2d(c, demo, shown):
    """Tab and M on the 2D map do nothing: the map stands where it was, in
    the 2D map's colours, no automap's."""
    colours_2d = colour_share(c, shown, set())[1]
    automap = automap_colours(demo)
    for key in ("Tab", "m"):
        c.key(key)
        time.sleep(NO_MESSAGE_SECONDS)
        now = c.settle("map 300 after %s" % key, [], **ON_THE_MAP)
        if (colour_share(c, now, colours_2d)[0] < IS_2D_SHARE or view_shift(c, shown, now) != (0, 0) or
                colour_share(c, now, automap)[0] > VIEW_AUTOMAP_SHARE):
            dump(c, {"before_" + key: shown, "after_" + key: now})
            raise Failed("%s on the 2D map changed the picture: no longer map 300 as it stood" % key)
        shown = now
    return shown


def rest_refused(c, demo, shown):
    """The Actions menu on the party's own square (a right click): Rest is
    offered in ink 6, its glyphs in the colours of the demo's interface
    palette for ink 6's indices, and Wait is not; the left button held on
    Rest puts its reason (system text 603) in the status line; a right
    click closes the menu: the map as it stood."""
    c.right_click_at(PARTY_SQUARE)
    menu = c.settle("the Actions menu on the party's square", [shown], noise=ON_THE_MAP["noise"], change=5000)
    at = label_centre(c, menu, MAP_MENU, "Rest", "Rest in ink %d" % REFUSED_INK, ink=REFUSED_INK)
    for ink in (1, REFUSED_INK):
        if not missing_words(c, menu, MAP_MENU, "Wait", ink=ink):
            dump(c, {"rest_menu": menu})
            raise Failed("map 300's Actions menu offers Wait")
    # The glyphs' colours against the palette.
    px, rw, rh = region_pixels(c, menu, MAP_MENU)
    drawn = c.texts.drawn("Rest", ink=REFUSED_INK)
    ox, oy = word_at(px, rw, rh, drawn)
    palette = interface_colours(demo)
    checked = 0
    for x, y, v in drawn[2]:
        if v in drawn[4] or v not in palette:
            continue
        got = px[(oy + y) * rw + ox + x]
        want = palette[v]
        if got != (want[0] << 16 | want[1] << 8 | want[2]):
            dump(c, {"rest_menu": menu})
            raise Failed("Rest's glyph pixel of colour %d shows #%06x, the demo's palette has #%s"
                         % (v, got, want.hex()))
        checked += 1
    if not checked:
        raise Failed("ink %d draws Rest in no colour of the interface palette" % REFUSED_INK)
    refused_rest_looks_refused(c, menu, at)
    reason = system_text(demo, 603)
    c.point(at)
    time.sleep(0.3)
    try:
        watch_words(c, STATUS_LINE, reason, "the reason Rest is refused", lambda: c.x("xdotool", "mousedown", "1"))
    finally:
        c.x("xdotool", "mouseup", "1")
    c.point(MAP_REST)
    time.sleep(0.3)
    c.right_click()
    closed = c.settle("the map after a right click on the Actions menu", [menu], noise=ON_THE_MAP["noise"],
                      change=5000)
    if view_shift(c, shown, closed) != (0, 0) or not missing_words(c, closed, MAP_MENU, "Rest", ink=REFUSED_INK):
        dump(c, {"rest_before": shown, "rest_after": closed})
        raise Failed("a right click on the Actions menu did not close it onto the map as it stood")
    return closed


# The Actions menu offers "Main menu" in ink 1. A refused entry is told
# from an offered one at a glance: their glyphs' colours as drawn lie this
# far apart at least in CIE L*a*b* (the 1976 difference).
OFFERED_INK = 1
REFUSED_APART = 40.0
# The pointer this far right of the middle of Rest's label highlights its
# entry (an entry is as wide as the menu's widest label and more) and
# stands clear of the label's ground.
BESIDE_THE_LABEL = 20


def lab(rgb):
    """The CIE L*a*b* of a packed 0xRRGGBB sRGB colour (D65 white)."""
    def linear(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = linear(rgb >> 16 & 255), linear(rgb >> 8 & 255), linear(rgb & 255)
    xyz = ((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * b,
           (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883)
    f = [v ** (1 / 3) if v > 216 / 24389 else (24389 / 27 * v + 16) / 116 for v in xyz]
    return 116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])


def glyph_colours(c, shot, region, word, ink):
    """The colours the glyphs of `word` (drawn in the region in `ink`) show,
    shadows left out."""
    px, rw, rh = region_pixels(c, shot, region)
    drawn = c.texts.drawn(word, ink=ink)
    at = word_at(px, rw, rh, drawn)
    if at is None:
        dump(c, {"glyphs_" + word: shot})
        raise Failed("%r not drawn in ink %d in the game region %s" % (word, ink, region))
    return {px[(at[1] + y) * rw + at[0] + x] for x, y, v in drawn[2] if v not in drawn[4]}


def ground_luminance(c, shot, region, word, ink):
    """The mean relative luminance of the ground beside the glyphs of `word`
    drawn in the region in `ink` (the pixels next to a glyph pixel that are
    neither glyph nor shadow); None when the word is not drawn."""
    px, rw, rh = region_pixels(c, shot, region)
    drawn = c.texts.drawn(word, ink=ink)
    at = word_at(px, rw, rh, drawn)
    if at is None:
        return None
    text = {(x + at[0], y + at[1]) for x, y, _ in drawn[2]}
    ground = {(gx, gy) for x, y, v in drawn[2] if v not in drawn[4]
              for gx in (x + at[0] - 1, x + at[0], x + at[0] + 1) for gy in (y + at[1] - 1, y + at[1], y + at[1] + 1)
              if (gx, gy) not in text and 0 <= gx < rw and 0 <= gy < rh}
    return sum(relative_luminance(px[gy * rw + gx]) for gx, gy in ground) / len(ground)


def refused_rest_looks_refused(c, menu, at):
    """On map 300's Actions menu (the shot `menu`, Rest's label in the middle
    at `at`): the refused Rest's glyphs lie REFUSED_APART or more from the
    offered "Main menu"'s in L*a*b*, and Rest reads on the window's ground
    (READABLE_SHARE of the ground beside its glyphs at READABLE_CONTRAST),
    plain and with its entry highlighted under the pointer (its ground then
    lighter than plain)."""
    refused = glyph_colours(c, menu, MAP_MENU, "Rest", REFUSED_INK)
    offered = glyph_colours(c, menu, MAP_MENU, "Main", OFFERED_INK)
    apart = min(math.dist(lab(a), lab(b)) for a in refused for b in offered)
    print("the refused Rest (%s) and the offered Main menu (%s): %.1f apart in L*a*b*" %
          (", ".join("#%06x" % v for v in sorted(refused)), ", ".join("#%06x" % v for v in sorted(offered)), apart),
          flush=True)
    if apart < REFUSED_APART:
        dump(c, {"rest_apart": menu})
        raise Failed("the refused Rest and the offered Main menu lie %.1f apart in L*a*b*, less than %.0f: the "
                     "refused entry looks offered" % (apart, REFUSED_APART))
    read_on_ground(c, menu, MAP_MENU, "Rest", REFUSED_INK, "the refused Rest on the Actions menu")
    c.point((at[0] + BESIDE_THE_LABEL, at[1]))
    plain = ground_luminance(c, menu, MAP_MENU, "Rest", REFUSED_INK)

    def lighter(now):
        return (ground_luminance(c, now, MAP_MENU, "Rest", REFUSED_INK) or 0) > plain
    highlighted = wait_for(c, "Rest's entry highlighted under the pointer", lighter, timeout=HANG_SECONDS,
                           dump_as="rest_highlight")
    read_on_ground(c, highlighted, MAP_MENU, "Rest", REFUSED_INK, "the refused Rest highlighted under the pointer")


# The left button is held this far east of the party's square (three
# squares): the party walks east until the hedge stops it two squares on.
MOUSE_WALK_TARGET = (PARTY_SQUARE[0] + 48, PARTY_SQUARE[1])
MOUSE_WALK_SECONDS = HANG_SECONDS
# The button stays held this long after the view showed the hedge's square:
# a walk on past the hedge would show.
HELD_AT_HEDGE = 1.0


def mouse_walk(c, shown):
    """The left button held three squares east of the party: the view
    shifts two squares west (the party walks east to the hedge); F10 then
    names the square by the hedge."""
    c.point(MOUSE_WALK_TARGET)
    pointed = c.settle("the pointer east of the party", [], **ON_THE_MAP)
    c.x("xdotool", "mousedown", "1")
    try:
        deadline = time.monotonic() + MOUSE_WALK_SECONDS
        while view_shift(c, pointed, c.shot(), reach=3) != (2, 0):
            if time.monotonic() > deadline:
                dump(c, {"mouse_walk_before": pointed, "mouse_walk_last": c.shot()})
                raise Failed("the left button held east of the party: the view did not show the party two squares "
                             "east within %d s" % MOUSE_WALK_SECONDS)
            time.sleep(0.1)
        time.sleep(HELD_AT_HEDGE)
    finally:
        c.x("xdotool", "mouseup", "1")
    walked = c.settle("the map after the walk by the left button", [pointed], **ON_THE_MAP)
    moved = view_shift(c, pointed, walked, reach=3)
    if moved != (2, 0):
        dump(c, {"mouse_walk_before": pointed, "mouse_walk_after": walked})
        raise Failed("the left button held east of the party moved it %s squares, not to the hedge (2, 0)" % (moved,))
    position_shown(c, HEDGE_STOP, "the hedge after the walk by the left button")
    return walked


# Row 78 west of the course: five squares tell what happened as the party
# steps on them (the snare at x 26 to the box at x 18), each in a text
# window; the party's square's western neighbour in the view there (the
# view stands against the map's southern edge: row 78 spans game rows 89 to
# 104).
ROW_78_TEXTS = 5
USE_ITEM_SQUARE = (17, 78)
WEST_OF_PARTY_ON_ROW_78 = (PARTY_SQUARE[0] - 16, 97)
# What Use item with the torch on the square west of (17, 78) says, and the
# demo's item numbers of the torch and the healing herb (ITEMLIST.DAT).
HERB_TEXT = "The torch turns into a herb."
TORCH_ITEM, HERB_ITEM = 1, 2
# The leader's body place 4, where a new game's torch lies (18 x 18 at
# (151, 67) in the inventory).
BODY_PLACE_4_BOX = (151, 67, 169, 85)


# A stack's amount is printed over the lower rows of its picture, from this
# row on, on a shaded ground.
AMOUNT_TOP_ROW = 12


def above_amount(picture):
    """The rows of a 16 x 16 item picture above its stack's amount; the
    others transparent."""
    return picture[:16 * AMOUNT_TOP_ROW] + bytes(16 * (16 - AMOUNT_TOP_ROW))


def number_drawn(c, shot, region, number):
    """Whether `number` is drawn in the region as the game prints a stack's
    amount (ink 1 and its shadow): each palette index of its pixels in one
    colour, and none of the other pixels of its box in a colour of its
    glyphs. Stricter than word_at, whose allowance lets one digit pass for
    another."""
    px, rw, rh = region_pixels(c, shot, region)
    w, h, ink_px, paper, shadows, _ = c.texts.drawn(str(number))
    for oy in range(rh - h + 1):
        for ox in range(rw - w + 1):
            colours = {}
            if not all(colours.setdefault(v, px[(oy + y) * rw + ox + x]) == px[(oy + y) * rw + ox + x]
                       for x, y, v in ink_px):
                continue
            glyphs = {colour for v, colour in colours.items() if v not in shadows}
            if not any(px[(oy + y) * rw + ox + x] in glyphs for x, y in paper):
                return True
    return False


def use_item_step(c, demo, shown):
    """From the hedge east of the start, square by square to row 78, then
    Left held west along it, each of its five text windows closed with
    Return, and a square on west: F10 names 17, 78. The Actions menu on the
    square west of the party, Use item: the item requester asks "Use which
    item?" (system text 430); the torch: its text window says it turned into
    a herb. F1: the leader's body place 4 shows no torch's picture (as its
    item record names it) and the backpack's first herb stack with room
    one herb more."""
    c.point(MAP_REST)
    now = walk_squares(c, c.settle("the map by the hedge", [], **ON_THE_MAP), (-2, 2), "row 78 below the start",
                       limit=8)
    c.x("xdotool", "keydown", "Left")
    try:
        for n in range(ROW_78_TEXTS):
            wait_text_window(c, "text window %d of row 78" % (n + 1), True)
            c.x("xdotool", "keyup", "Left")
            close_text_window(c, "Return", "text window %d of row 78 closed" % (n + 1))
            if n + 1 < ROW_78_TEXTS:
                c.x("xdotool", "keydown", "Left")
    finally:
        c.x("xdotool", "keyup", "Left")
    c.point(MAP_REST)
    now = walk_squares(c, c.settle("the map on the box's square", [], **ON_THE_MAP), (-1, 0), "the square west of "
                       "the box")
    position_shown(c, USE_ITEM_SQUARE, "the square west of the box")
    c.right_click_at(WEST_OF_PARTY_ON_ROW_78)
    menu = c.settle("the Actions menu west of the party", [now], noise=ON_THE_MAP["noise"], change=5000)
    c.point(label_centre(c, menu, MAP_MENU, "Use", "Use item in the Actions menu"))
    time.sleep(0.3)
    c.left_click()
    asked = wait_words(c, ITEM_CHOICE, system_text(demo, 430), "the item requester of Use item")
    c.point(ITEM_CHOICE_TORCH)
    time.sleep(0.3)
    c.left_click()
    told = wait_text_window(c, "the text window of the torch used", True)
    expect_words(c, c.settle("the text window of the torch used", [asked], steady=0.4), TEXT_BAND, HERB_TEXT,
                 "the text window of the torch used", ink=TEXT_WINDOW_INKS)
    close_text_window(c, "Return", "the torch's text window closed")
    c.point(MAP_REST)
    on_map = c.settle("the map after the torch used", [told], **ON_THE_MAP)
    c.key("F1")
    c.point(INVENTORY_REST)
    inventory = c.settle("the inventory after the torch used", [on_map], **ON_THE_MAP)
    inventory = c.settle("the inventory standing", **IN_THE_INVENTORY)
    # The herb joins the first herb stack with room of the leader's
    # backpack as the demo's PRTCHAR0 fills it: one more drawn on it.
    slot, count = next((slot, n) for slot, item, n, _ in leader_backpack(demo) if item == HERB_ITEM and n < 99)
    box = backpack_box(slot)
    number = (box[0] - 2, box[1] + 10, box[2] + 2, box[3] + 2)
    if (picture_shown(c, inventory, BODY_PLACE_4_BOX, item_picture(demo, TORCH_ITEM)) or
            not number_drawn(c, inventory, number, count + 1) or number_drawn(c, inventory, number, count) or
            not picture_shown(c, inventory, box, above_amount(item_picture(demo, HERB_ITEM)))):
        dump(c, {"used_torch_inventory": inventory})
        raise Failed("after the torch was used west of 17, 78 the leader's body place 4 still shows the torch or "
                     "backpack slot %d does not show %d herbs" % (slot, count + 1))
    return c.click(INVENTORY_EXIT, inventory, "the map after the inventory", **ON_THE_MAP)


def map_300(c, demo):
    """A start of its own: F10 on the welcome's window, F10 on the map, Tab
    and M on the 2D map, the walk by the left button, Use item with the
    torch west of 17, 78, the Actions menu's refused Rest there and F10's
    message after it; the game ended by its PID."""
    shown = welcome_f10(c, demo)
    position_shown(c, START_SQUARE, "the start")
    shown = no_automap_2d(c, demo, c.settle("map 300 with F10's message", [], **ON_THE_MAP))
    shown = use_item_step(c, demo, mouse_walk(c, shown))
    rest_refused(c, demo, shown)
    # After a menu with a refused entry (drawn in ink 6), the next message
    # still prints in a message's own ink.
    position_shown(c, USE_ITEM_SQUARE, "after the refused Rest")
    c.end(c.game)


# The pointer over the 2D map's grass by day and at midnight, and over a
# place's requester at midnight: at least this share of its pixels contrast
# POINTER_CONTRAST or more (WCAG relative luminance) with the ground under
# them, whatever the map's palette and the hour make of the ground.
POINTER_SHARE = 1 / 3
POINTER_CONTRAST = 3.0
# Grass north-west of map 300's start (off the path's row and column),
# where the pointer is looked at, and where it goes to show the ground under
# it (the pointer's shape there is another arrow).
GRASS_SPOT = (130, 40)
GRASS_AWAY = (250, 150)
# Where the pointer is looked at on the inn's question (on its text, above
# the buttons, which would light up under it), and away from it.
REQUESTER_SPOT = (150, 70)
REQUESTER_AWAY = INSPECTOR_REST
# The pointer's pixels lie within this reach of its hot spot (game pixels
# left, up, right, down): the largest shape is 28 x 25, its hot spot at
# most 14, 13 from its corner.
POINTER_REACH = (15, 14, 29, 26)
# The hour in the game state (the minute after it); midnight is hour 0,
# minute 0, and time step 0 of the day (CLOCK_IN_STATE, the sub-step after it).
HOUR_IN_STATE = 6
MIDNIGHT = 0
# The grass at midnight is at most this share of its daylight luminance.
NIGHT_DARKER = 0.5


def pointer_box(c, at):
    """The window pixels (x0, y0, x1, y1) of the pointer's reach at `at`."""
    scale = c.geometry[2] // GAME_W
    return (max(0, (at[0] - POINTER_REACH[0]) * scale), max(0, (at[1] - POINTER_REACH[1]) * scale),
            min(c.geometry[2], (at[0] + POINTER_REACH[2]) * scale),
            min(c.geometry[3], (at[1] + POINTER_REACH[3]) * scale))


def box_pixels(c, shot, box):
    x0, y0, x1, y1 = box
    row = 3 * c.geometry[2]
    return [shot[y * row + 3 * x:y * row + 3 * x + 3] for y in range(y0, y1) for x in range(x0, x1)]


def packed(rgb):
    return rgb[0] << 16 | rgb[1] << 8 | rgb[2]


def wcag_contrast(a, b):
    la, lb = relative_luminance(packed(a)), relative_luminance(packed(b))
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def pointer_moved(c, to, box, before, what):
    """The pointer moved to `to`: the picture of the reach changes from
    `before` (the pointer comes or goes), then the map's animation aside
    stands still. Returns that picture."""
    c.point(to)
    wait_for(c, what, lambda now: box_pixels(c, now, box) != before, dump_as="pointer_moved")
    return c.settle(what, [], noise=ON_THE_MAP["noise"])


def pointer_over(c, at, away, what):
    """The pointer away from `at`, at `at`, and away again: its pixels are
    those of its reach that differ from the picture without it, which
    stands the same before and after (a ground that changed under it would
    show). Each pointer pixel with the ground's pixel under it; the share
    of them that contrast POINTER_CONTRAST or more must be POINTER_SHARE
    at least. Returns the ground's pixels of the reach."""
    box = pointer_box(c, at)
    c.point(away)
    before = box_pixels(c, c.settle("the pointer away from %s" % what, [], noise=ON_THE_MAP["noise"]), box)
    pointed = pointer_moved(c, at, box, before, "the pointer on %s" % what)
    with_it = box_pixels(c, pointed, box)
    ground = pointer_moved(c, away, box, with_it, "the pointer away from %s again" % what)
    without = box_pixels(c, ground, box)
    pixels = [(p, g) for p, g in zip(with_it, without) if p != g]
    if not pixels or without != before:
        dump(c, {"pointer_on": pointed, "pointer_away": ground})
        raise Failed("%s: no pointer found at %s, or the picture under it changed" % (what, at))
    standing = sum(1 for p, g in pixels if wcag_contrast(p, g) >= POINTER_CONTRAST)
    print("%s: %d of the pointer's %d pixels contrast %.0f:1 or more with the ground"
          % (what, standing, len(pixels), POINTER_CONTRAST))
    if standing < POINTER_SHARE * len(pixels):
        dump(c, {"pointer_on": pointed, "pointer_away": ground})
        raise Failed("%s: only %d of the pointer's %d pixels contrast %.0f:1 or more with the ground under them"
                     % (what, standing, len(pixels), POINTER_CONTRAST))
    return without


def mean_luminance(pixels):
    return sum(relative_luminance(packed(p)) for p in pixels) / len(pixels)


def at_midnight(path):
    """The saved game's clock set to midnight: hour, minute, time step and
    sub-step 0."""
    data, state = game_state_of(path)
    data = bytearray(data)
    struct.pack_into("<HH", data, state + HOUR_IN_STATE, MIDNIGHT, 0)
    struct.pack_into("<HH", data, state + CLOCK_IN_STATE, 0, 0)
    with open(path, "wb") as f:
        f.write(data)


def pointer_step(c, demo):
    """The pointer over map 300's grass by day (a new game's hour 8); Quit
    writes the game to SAVES/SAVE.100, whose hour is then made midnight;
    Continue: the same grass, darkened by the night, and the pointer over
    it; Left held along the path row to the inn's door, Touch on it: the
    pointer over the inn's question. Each time a third of the pointer's
    pixels at least must stand out 3:1 from the ground under them."""
    new_game(c, demo, "pointer")
    day = pointer_over(c, GRASS_SPOT, GRASS_AWAY, "map 300's grass by day")
    if sum(1 for p in day if p[1] > p[0] and p[1] > p[2]) < 0.9 * len(day):
        raise Failed("the ground under the pointer at %s on map 300 is not grass" % (GRASS_SPOT,))
    c.point(MAP_REST)
    shown = c.settle("map 300 with the pointer at rest", [], **ON_THE_MAP)
    quit_game(c, demo, shown)
    at_midnight(find_file(demo, "SAVES/SAVE.100"))
    _, night = continue_game(c, demo, "pointer_night")
    dark = pointer_over(c, GRASS_SPOT, GRASS_AWAY, "map 300's grass at midnight")
    if mean_luminance(dark) > NIGHT_DARKER * mean_luminance(day):
        raise Failed("map 300's grass after Continue at midnight is not darker than by day: the hour did not take")
    c.point(MAP_REST)
    c.x("xdotool", "keydown", "Left")
    try:
        at_door = c.settle("the party stopped by the inn's door at midnight", [night], steady=1.5, **ON_THE_MAP)
    finally:
        c.x("xdotool", "keyup", "Left")
    touch_west(c, at_door, "the inn's door")
    wait_for(c, "the inn's question", lambda now: uniform_row(c, now, *REQUESTER_ROW) is not None,
             dump_as="no_inn")
    pointer_over(c, REQUESTER_SPOT, REQUESTER_AWAY, "the inn's question at midnight")
    c.end(c.game)


def main():
    return run_check("x11_walk3d_check.py", "kx_x11_walk3d_",
                     ("walk.log", "exit.log", "up.log", "map.log", "pointer.log", "pointer_night.log"),
                     (("demo_map", map_300), ("demo_pointer", pointer_step), ("demo_walk", walk_and_turn),
                      ("demo_exit", exit_carry)))


if __name__ == "__main__":
    sys.exit(main())
