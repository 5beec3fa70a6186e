#!/usr/bin/env python3
"""KX-Main in a real X window, played from outside as a person would.

Starts Xvfb on a free display, writes a fresh demo directory with demo_gen
and runs the built KX-Main there (its own timer thread, SDL's x11 driver).
Only xdotool gives input: at the first start's menu Intro and Credits,
each video's frame read and the video stopped by its key (Escape, Tab),
then the pointer onto "New game" and a click, Yes in
the requester, Return on the welcome's text window, arrow keys held on the map, Escape, "Save game" into slot 1
with a typed name and Return, Quit, then a second start and Continue; a
third start with a new game, debug mode through the options window's hidden
word, Alt+F11 twice and the left arrow held until the event inspector stops
the walk on the chain square west of the start, its windows closed with
Space, then Alt+F2 to the 3D map 302 and the up arrow held until its wall
stops the party, then Escape, Load game and SAVE.097 (the clearing, its
party on the battlefield's back row), a talk with Corwen as a member from
the second portrait's member menu (key 3 with the pointer in its choice
window makes Ilsa lead: her name on the plate and the same choices again;
key 1 Tamsin again; the two name plates each time in ink 1, 80 % of the
ground beside their glyphs at 3:1), ended by its end entry, Alt+F8 for the debug battle, in its
tactical window Tamsin's cast (a right click on her square, the
participant menu's spell entry, a line of her spell list and a monster's
square), Corwen's and Ilsa's flight (the flee entry of each one's menu; a leader
struck down before it is replaced in the window asking for a member)
and the round button (the pointer left on it through the round: it must go
out once the pointer leaves the window; the round's view, recorded by
ffmpeg, changes no more often than its 20 updates a second allow, and each
message of the round stands 0.4 s at least); after the round Tamsin flees
the same way (her round's messages too): the clearing again; Alt+F11 (debug level 0), Alt+F2 to map 302, the game
saved there into slot 2, Wait an hour
from its pop-up menu and the walk, each leg to a wall or a person, into the
southern corridor, where the bandit of the western corridor sees the party
(on (8, 11) the refused Wait held in the pop-up menu, its reason in the
status line, the menu closed with the pointer on it) and comes for it
("Monsters attack!" in ink 1, standing out from the darkened view,
the battle in the stone vault, no sky or hill beside the tactical window): Tamsin's Attack refused (no monster near: text 436 in the
status band for 0.4 s at least), then rounds, recorded, that show the combat
view and messages that each stand 0.4 s at least, then Ilsa's Great glitter each round until he falls (should she fall
first, SAVE.097 is loaded from the battle's main menu and the wait and the
battle begin again, four battles at most), the experience's text over the
loot screen,
Yes on leaving his goods and the map with every portrait; Load game of
slot 2 and the walk again (with the refused Wait, should the bandit have
come before it was held), and the bandit: "Monsters attack!" in ink 1
after the load too; a fourth start walking north along the path to its text square and
west onto the narration square, each text window seen open and closed with
Return and 3 seconds standing still without a window coming back; a fifth
start reading the leader's gold in the inventory (the pointer over it,
the status line), walking south onto row 78, where the snare, the spring and the
stump show what they are, and west over them, the gate and the box, their
five text windows read and closed with Return, each followed by 3 seconds
standing still without a window, the snare's damage and the spring's
healing caught on the status band (recorded frames): each number over its
splash, 80 % of the ground beside its glyphs at 3:1, the stump's gold seen flying to the
leader's portrait and the gate and the box seen for what they are, and
the leader's gold read again, the stump's text's more; then
F1, the pocket clock's Activate from its item menu, its message in the
status band and the clock window on the map; a sixth start walking east against the hedge,
Touch from the pop-up menu of the crate beside it: its text (its glyphs
against the darkened scene behind them: a contrast) closed with Return, its chest screen, its one herb carried into the backpack, the
screen closing itself; Touch on the merchant's square beyond the hedge: his greeting closed with Return, a torch bought from the stock's
menu (OK on the amount, Yes on the price), the done text closed with
Return, the exit button: the map; five squares north along the hedge, Touch on the
locked door: its lock text closed with Return, its lock screen, the key
carried from the backpack onto the padlock, the open text closed with
Return, the map; the same for the locked chest up to its chest screen,
where the moon ring carried from the backpack and dropped on the leader's
portrait goes into the first empty backpack slot, and whose exit button
gives the map back; back beside the crate, then west
along the path row until the inn's door stops the party, Touch on the door
from its pop-up menu, its question answered with the mouse,
its done text and the
night's text closed with Return, the sleep picture seen under the latter
and every portrait of the status band there after the night; Touch again,
"Walk on", 3 seconds standing still without a window, then the walk on
east;
a seventh start with Up and Left together, square by square (the party's
square read from the view's shift), onto the Map exit north-west of the start: map 302's 3D view in the colours of the debug jump's view;
an eighth start west along the path row to Dunstan's Forge and the
Lantern School: each names itself, the left button held on a refused entry
(the torch that is not broken, the known Binding in ink 6, whose names read
on the window's ground: a contrast) shows its reason in the status line,
the broken bow is mended and Lesser heal learned.
A ninth start north along the path (its square's text closed) to row 27
and east to the wolves' pen's gate, F10 naming the squares, into the pen
until the wolves meet the party ("Monsters attack!" in ink 1, as after the
refused Wait and the load): each round Tamsin's Attack on a square the
selection blinks on (or no order), the round button, the battle won within
a few rounds, the experience's text, Tamsin's level-up text (her new level,
maximum life and spell points, training points and attacks per round as
her record in the demo's files gives them), and the wolf pelt's picture on
the loot screen, Yes: the map.
A tenth start loads "Party of three" from its start-up menu and walks west
out of the clearing onto map 300 (F10 naming 19, 62), to 33, 53 (F10), and
holds Up: with Corwen in the party his hedge gap stands empty, and the
party walks through it to row 49 or beyond (F10). An eleventh start
loads it again, walks onto the reeds west of the way in and round to 21,
66 beside the stone arch, and taps Left once (0.1 s), three times: each
time F10 names 22, 62, where the arch sets the party down, a second after
the tap.
The first start's map shows the leader's portrait in the status
band; a right click on it opens the member menu beside the pointer, whose
Inventory entry opens the leader's inventory, closed by its exit button.
After the second start's comparison: F1 opens the leader's
inventory, each single item of its backpack showing its own picture (as
its item record names it) and no other's, the torch is dragged from body place 4 into the backpack (the
pointer on it there names it in the status line), the
wand's item menu opens the examine window and its Details button the
details window, both closed with their buttons, the conditions display's
formation button opens the battle formation window and its exit button
closes it, and the inventory's exit button closes it; the party walks north along the
hedge until Corwen stops it (F10 naming 33, 51): Talk from his pop-up menu, Return on his
greeting, his farewell topic from the conversation's menu and Return: the
map again; a second talk: Ask about a word, "ford" (the word of his answer
about the road north) typed, his answer and Return; Ask about a word, "path" typed, his answer
and Return, his twenty topics of the demo's places and people paged down by the scroll bar to the
spring, the last but one, its answer, the end
entry at the list's end: the map again; Touch on the hedge square beside him: the loot screen of his
goods, two of them carried into the backpack, the exit button and Yes; then south along the hedge over the animation square: its
animation plays over the still map, the screen fades to black and back;
then to the border and west onto the script square: the scene's text
windows answered with Return (the first over the party's own view), its fades, the chain's narration, the map;
then west until a short hedge stops the party and north onto the riddle
square: its question in the yes/no requester answered with the first
button, the paid text closed with Return, 3 seconds standing on it without
a window; Touch on the number lock's post west of it: the riddle carved on
it read and closed with Return, then OK on 0 gives one text, closed with
Return, 3 seconds still; Touch again, the riddle, its answer (7) counted out
by seven clicks on the slider's arrow, each read on the knob, and OK
another, closed with Return. There the window is closed as its close
button does: KX-Main ends without writing SAVES/SAVE.100, SAVED_GAME_NR
stays 1, and a start after it with Continue shows the map of slot 1's save
again.
On each screen with the inventory half (inventory, loot, chest, merchant,
lock) the exit button's picture is looked for at its place.
The results are checked from outside: X screenshots of the window compared
with each other, SAVES/SAVE.001 and SETUP.INI's SAVED_GAME_NR, and the
words that the windows offering choices or showing messages must draw: each
word drawn by tools/text_render with the demo's fonts, as the game draws it,
and looked for anywhere in the window's region of a shot (scaled back to game
pixels), so that a blank or wrong label fails its step naming the words.
Each step waits for the state it needs (the words drawn, the map back), not
for a still picture: a blinking cursor or an animated item never stands
still on a loaded machine.

Usage: x11_play_check.py BUILD_DIR. Exit 0 passed, 1 failed, 77 skipped
(Xvfb could not start). Every wait is bounded; every process started here
is ended by its PID; files go to one temporary directory only.
"""
import ctypes
import ctypes.util
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
GAME_W = 360  # game pixels across; the window shows each one scaled
# The limit of every wait for what the game must show: only a game that
# hangs, or a step that went wrong, reaches it. A loaded machine only makes
# the game slow (a wait of 5 s for a reason held under the button, 20 s for
# a name input, failed there without a fault), so no wait for an answer is
# shorter.
HANG_SECONDS = 120
# F10's position message: F10 given again while none but the one shown
# before it came (see f10_message), this many times, this far apart.
F10_PRESSES = 3
F10_AGAIN_SECONDS = 1.0
# A right click whose menu has not shown after this long is given again: a
# click the game lost, not one it is slow to answer (a second click would
# close the menu that comes late).
RETRY_SECONDS = 30

# Where the demo's screens put what is clicked, in game pixels: the
# centres of the pop-up menu's entries at start-up (no game loaded) and in a
# game (with "Save game"), the requester's Yes button and the first slot of
# the saved-game list.
STARTUP_CONTINUE = (180, 60)
STARTUP_NEW_GAME = (180, 76)
GAME_CONTINUE = (180, 54)
GAME_LOAD = (180, 82)
GAME_SAVE = (180, 94)
GAME_OPTIONS = (180, 110)
GAME_QUIT = (180, 149)
OPTIONS_EXIT = (180, 166)
# The event inspector's window (game pixels x0, y0, x1, y1): paper with a
# few lines of text, while the map there is many colours; the pointer rests
# outside it while it is looked for.
INSPECTOR = (0, 0, 150, 200)
INSPECTOR_REST = (330, 170)
REQUESTER_YES = (124, 114)
FIRST_SLOT = (49, 28)
# The load list's second entry: with the first start's SAVE.001 it lists
# SAVE.001, 097, 098 and 099, one 12-pixel row each from y 62.
LOAD_BACK_ROW = (180, 81)
# The battle's tactical window (211 x 175 at (74, 7)): the middles of the
# back row's six squares (82 + 32c, 128, 32 x 24) and its round button
# (138, 155, 80 x 13).
BACK_ROW_SQUARES = [(98 + 32 * c, 140) for c in range(6)]
ROUND_BUTTON = (178, 161)
ROUND_BUTTON_FIELD = (138, 155, 218, 168)
# Beside the tactical window, over the battle's sky.
BESIDE_TACTICAL = (30, 30)
# SAVE.097's party on the back row: Tamsin on column 1, Ilsa on 4, Corwen
# on 5. Their participant menus (pop-up entries 12 high; the places the
# headless scenario flee of prog_play_map reports and test_play_map pins):
# Tamsin's spell entry, the first line of her spell list (spell 0:1, aimed
# at a monster) and the bandit's square (column 1, row 1) as its target.
# The flee entries of the menus are found by their label: a menu's height
# depends on where the monsters stand.
TAMSIN_SQUARE, ILSA_SQUARE, CORWEN_SQUARE = BACK_ROW_SQUARES[1], BACK_ROW_SQUARES[4], BACK_ROW_SQUARES[5]
TAMSIN_SPELL_ENTRY = (194, 111)
FIRST_SPELL_LINE = (174, 60)
BANDIT_SQUARE = (130, 68)
# The pointer rests here on the map when pictures are compared.
MAP_REST = (124, 114)
# The party's figure on map 300 at the start position (game pixels x0, y0,
# x1, y1): a saved game keeps where the party stands and where it looks, but
# not the step of its walk, so a loaded party stands with both feet down.
PARTY_FIGURE = (160, 64, 184, 120)
# Corwen on map 300: held north from the hedge's end of the course the
# party stops in front of him at the view's centre, on the square F10 names
# there (CORWEN_STOP, the square README.md gives). His square's centre,
# the Talk entry of the pop-up menu opened there, and the farewell topic
# (the third line) of the conversation's menu at the bottom of the screen.
CORWEN = (172, 81)
CORWEN_STOP = (33, 51)
CORWEN_TALK = (221, 68)
CORWEN_FAREWELL = (179, 172)
# The conversation's menu: the window at the bottom of the screen (game
# pixels x0, y0, x1, y1) and the labels it must show, with their inks: his
# topics in the topic ink, the end entry in the standard entries' ink.
TALK_MENU = (0, 140, 360, 240)
# A list taller than the screen takes the screen's height (its window 303
# wide at x 28): its entries' region, the lower end of its scroll bar (6
# wide at x 28 + 289, from y 10 to 230), where a click pages down, and a
# resting place for the pointer beside the window.
SCREEN = (0, 0, 360, 240)
LONG_LIST = (28, 0, 317, 240)
# The script's one-line text windows end above this game row.
SCRIPT_WINDOW_BOTTOM = 64
LONG_LIST_PAGE_DOWN = (320, 227)
LONG_LIST_REST = (345, 120)
CORWEN_LABELS = (("The road north", 2), ("The weather", 2), ("Goodbye for now", 2), ("Goodbye", 1))
# The map's animated tiles change a few hundred pixels between two shots; a
# new screen changes far more.
ON_THE_MAP = dict(noise=4000, change=20000)
# The darkened map under a talk: its animated tiles and cycled colours
# change more between two shots the longer a shot takes on a loaded machine.
IN_THE_TALK = dict(noise=12000, change=20000)
# The inventory's exit button (56 x 17 at (289, 171)).
INVENTORY_EXIT = (317, 179)
# Its picture (56 x 16 at (289, 171)): a plate whose top row (light) and
# bottom row (dark) are each one colour across, a face of a third colour
# and an arrow whose shaft (game row 178, x 307 to 329) is of a fourth.
EXIT_PLATE = (289, 171, 56, 16)
EXIT_ARROW_SHAFT = (178, 307, 330)
# The animation square's animation over the view (game pixels x0, y0, x1,
# y1) while the party steps onto the square beside the hedge five rows south
# of the path: the region changes from frame to frame while the rest of the
# window stands still; around it a margin where the view may still be
# easing toward the party.
ANIMATION = (100, 44, 244, 148)
# The leader's body place 4 (character 1: 18 x 18 at (151, 67)) and the
# empty backpack slot 5 (16 x 20 at (281, 33)); the pointer rests between
# the two lists while they are compared.
BODY_PLACE_4 = (160, 76, 152, 68, 168, 84)
BACKPACK_SLOT_5 = (289, 43, 281, 33, 297, 45)
INVENTORY_REST = (276, 150)
# The inventory stands still; a carried or dropped item changes a few
# hundred window pixels.
IN_THE_INVENTORY = dict(noise=0, change=50)
# What may still change on the loot screen while the pointer rests.
LOOT_NOISE = 400
# The inventory's third mode button (14 x 13 at (119, 175): the inventory
# covers the map area above the status band), the conditions display's
# formation button (127 x 13 at (4, 159)) and the exit button of
# the formation window (270 x 117, centred: 50 x 11 at (155, 156)).
MODE_3 = (126, 181)
FORMATION_BUTTON = (67, 165)
FORMATION_EXIT = (180, 161)
# The remedies of the leader's backpack: the stack of 3 healing draughts in
# slot 11 (16 x 20 at (315, 54)) and of 2 soothing salves in slot 13 (at
# (281, 75)), as fields after their centres; a stack's number is drawn over
# the lower rows of its slot (12 rows below its top), none for a single
# item. A right click on a slot opens its item menu beside it (in
# ITEM_MENU); the salve's Use on asks for a member in a window over the map
# area whose only portrait, the leader's, is at MEMBER_CHOICE_LEADER.
DRAUGHT_SLOT = (323, 64, 315, 54, 331, 74)
SALVE_SLOT = (289, 85, 281, 75, 297, 95)
ITEM_MENU = (180, 0, 360, 192)
MEMBER_CHOICE = (40, 40, 320, 150)
MEMBER_CHOICE_LEADER = (180, 75)
# The examine window from the item menu of the wand (backpack slot 15, at
# (315, 75)): the right click on the slot, the menu's Examine entry beside
# it, the Details button of the examine window (260 x 151, centred over the
# map area at (50, 20): 50 x 11 at (247, 149)), the close button of the
# details window (220 x 117 at (70, 37): 50 x 11 at (155, 132)) and the
# examine window's (at (155, 149)).
WAND_SLOT = (323, 85)
WAND_EXAMINE = (309, 122)
EXAMINE_DETAILS = (272, 154)
DETAILS_CLOSE = (180, 137)
EXAMINE_CLOSE = (180, 154)
# Map 300's leave square, the hedge square west of Corwen (the party in
# front of him): its centre and the Touch entry of the pop-up menu opened
# there. On the loot screen: slots 1 and 3 (16 x 20 at (17, 15) and
# (51, 15)) and the empty backpack slots 6 and 7 (at (298, 33) and (315, 33)).
LEAVE_SQUARE = (156, 81)
LEAVE_TOUCH = (205, 68)
LOOT_SLOT_1 = (25, 25, 17, 15, 33, 35)
LOOT_SLOT_3 = (59, 25, 51, 15, 67, 35)
BACKPACK_SLOT_6 = (306, 43, 298, 33, 314, 45)
BACKPACK_SLOT_7 = (323, 43, 315, 33, 331, 45)
# Map 300's crate, the hedge square east of the party stopped by the hedge
# on the path row: its centre and the Touch entry of its pop-up menu; on its
# chest screen its slot 1 (as the loot screen's).
CRATE_SQUARE = (188, 97)
# The status line of the status band (176 x 10 at (181, 195)), where a
# hovered item's name shows, centred, in ink 1.
STATUS_LINE = (178, 193, 360, 207)
# The least contrast (as between relative luminances) of a text window's
# glyphs against the ground right behind them.
TEXT_CONTRAST = 2.5
CRATE_TOUCH = (237, 84)
# The kind-7 merchant's square, east of the crate beyond the hedge, and the
# Touch entry of its pop-up menu; on the merchant screen the stock's slot 2
# (the torches) and the Buy entry of its menu, opened beside it.
MERCHANT_SQUARE = (204, 97)
MERCHANT_TOUCH = (253, 84)
STOCK_SLOT_2 = (42, 25, 34, 15, 50, 35)
STOCK_BUY = (75, 50)
# The yes/no requester (260 x 74 at (50, 59)): its row 127 is one colour
# from x 60 to 300, which the map's row there never is. Its first button is
# REQUESTER_YES.
REQUESTER_ROW = (127, 60, 300)
# The sleep picture (PICTURE0 31, 160 x 96, centred over the map area at
# (100, 48)): its stone frame's inner and outer bottom rows, each one colour
# from x 102 to 258.
SLEEP_FRAME_ROWS = (142, 143, 102, 258)
# The party's row of the status band (game pixels x0, y0, x1, y1): the
# members' strips (28 wide from x 4, the sixth 34), left of the status line.
MEMBER_ROW = (0, 192, 181, 240)
MEMBER_STRIP_LEFT, MEMBER_STRIP = 4, 28
# Columns of a member's strip that its left neighbour's portrait or splash reach.
PORTRAIT_REACH = 7
# A new game's welcome: a text window at the top of the screen (game rows 0
# to 63), whose closing changes at least this many window pixels there.
WELCOME_BAND = (5000, 64)
# The riddle square and the number lock on map 300. The frames (game pixels:
# the outer border's left and top, right and bottom rows) of the yes/no
# requester (260 x 74, centred over the map area) and of the number
# requester (200 x 92): along their long sides three rows of one colour
# each, which the map never has. The riddle's first answer is the yes/no
# requester's first button (REQUESTER_YES); the number requester's OK
# button takes the number.
YES_NO_FRAME = (54, 63, 305, 128)
NUMBER_FRAME = (84, 54, 275, 137)
NUMBER_OK = (180, 123)
# The number requester's slider (104 x 12 at (128, 100)): its ">" arrow
# button (the last 10 pixels), a click on which counts one up, and its
# track, where the knob shows the number. The riddle carved on the number
# lock's post and its answer, which a player counts out on the arrow.
NUMBER_INCREASE = (227, 106)
NUMBER_KNOB = (139, 99, 221, 113)
LOCK_RIDDLE = "Carved on the post: I am an odd number. Take away one letter and I become even"
LOCK_ANSWER = 7
ARROW_PACE = 0.4
# The leader's portrait in the status band (member 1's strip: 28 x 46 at
# (4, 194), the band starting at row 192). A right click there opens the
# member menu at the pointer + (5, -40): its window's corner at (23, 172),
# its first entry (Inventory: 12 rows from 21 below the window's top, from 9
# right of its left edge) under MEMBER_MENU_INVENTORY. MEMBER_MENU_CORNER is
# a field (see field_differs) of the window's top left, MEMBER_MENU_ABOVE and
# MEMBER_MENU_LEFT the map's fields just outside it.
LEADER_PORTRAIT = (18, 212)
MEMBER_MENU_INVENTORY = (45, 199)
MEMBER_MENU_CORNER = (0, 0, 23, 172, 63, 190)
MEMBER_MENU_ABOVE = (0, 0, 23, 150, 63, 170)
MEMBER_MENU_LEFT = (0, 0, 0, 172, 20, 190)
# The leader's moon ring in backpack slot 10 (16 x 20 at (298, 54)); dropped
# on the leader's portrait it goes into the first empty backpack slot, on
# the sixth start's chest screen slot 7 (BACKPACK_SLOT_7: the bought torch
# took slot 5, the crate's herb slot 6).
RING_SLOT = (306, 64, 298, 54, 314, 70)
# The pointer rests here on the walk to the riddle.
RIDDLE_REST = (MAP_REST[0] + 16, MAP_REST[1])
# The square west of the party's: the inn's door from the path row, the
# number lock's post from the riddle square on row 79 (where the view, near the map's southern
# edge, shows the party up to 7 pixels lower than elsewhere); the yes/no
# requester's second button (the inn's "Walk on").
WEST_SQUARE = (156, 103)
REQUESTER_NO = (235, 114)
# How long the party stands still on a square whose window was answered:
# about four time steps of the clock, each of which runs the square's
# chain again.
STAND_STILL = 3.0
# A text window's texts differ from each other's in at least this many
# window pixels of its band.
OTHER_TEXT = 200
# The main menu's videos (tools/demo_gen/demo_videos.cpp), stretched over
# the whole window: each a card of its own background colour on which a
# disc of its own colour crosses the track at video row 176 (of 200) from x
# 24 to 296 (of 320) over the whole video, the intro's 60 frames and the
# credits' 80 of 100 ms each, so a frame tells how far the video has
# played. Colours as the window shows them (the palette's 6-bit components
# expanded as the decoder does). Each entry: its label, the key that stops
# it, the background and the disc.
VIDEOS = (("Intro", "Escape", (0x10, 0x18, 0x59), (0xFF, 0x61, 0x00)),
          ("Credits", "Tab", (0x59, 0x10, 0x20), (0x20, 0xE3, 0xF3)))
VIDEO_W, VIDEO_H = 320, 200
MENU_REST = (30, 100)  # beside the main menu's pop-up
VIDEO_TRACK = (176, 24, 296)  # row, first and last x of the disc's centre
VIDEO_DISC = 6  # radius

# Where the windows that offer choices or show messages draw their labels
# (game pixels x0, y0, x1, y1): the main menu's pop-up menu, centred over the
# view area; the yes/no requester (REQUESTER_ROW's window); the number
# requester (NUMBER_FRAME's); a text window's band (WELCOME_BAND); the
# saved-game list and its name input; the map's pop-up menus beside the
# party; the member menu (MEMBER_MENU_CORNER's window); the merchant
# screen's stock menu; the tactical window's participant menus and its
# message line. Their labels are drawn in font 0, style NORS, ink 1 with
# shadow ink 0 (the standard style of menus, buttons and requesters).
MAIN_MENU = (90, 0, 270, 192)
YES_NO = (50, 59, 310, 133)
NUMBER_REQUESTER = (84, 54, 276, 138)
TEXT_BAND = (0, 0, 360, 64)
SAVE_LIST = (0, 0, 360, 192)
MAP_MENU = (100, 0, 360, 192)
MEMBER_MENU = (20, 100, 200, 240)
STOCK_MENU = (0, 0, 200, 150)
TACTICAL = (74, 0, 360, 240)
SCREEN_ABOVE_BAND = (0, 0, 360, 192)
# The status band's message window (game pixels x0, y0, x1, y1): its
# texts are grey on the band's brown, which a fresh message only brightens.
STATUS_MESSAGES = (181, 208, 358, 238)
# On map 302 (its 3D view fills the map area): the middle of the view, where
# a right click opens the map's pop-up menu, and the view's top right
# corner, where a click turns the party a quarter to the right.
VIEW_3D_MIDDLE = (180, 96)
VIEW_3D_TURN_RIGHT = (350, 8)
# The number requester's OK button when it asks for the hours to wait.
WAIT_OK = NUMBER_OK
# The Talk entry of the map's pop-up menu: its label, system text 6 as the
# demo writes it.
MAP_MENU_TALK = "Talk"
# The second member's portrait in the status band (28 x 46 at (32, 194))
# and the conversation screen's name plates of the active member and of
# the partner.
SECOND_PORTRAIT = (46, 212)
NAME_PLATE = (44, 4, 124, 16)
PARTNER_PLATE = (236, 4, 316, 16)
# The plates print the names in ink 1 whatever was drawn before them (the
# status band's member row, drawn again for a new active member, sets ink
# 7 for its point changes and leaves it so).
NAME_PLATE_INK = 1
# The inks a text may be printed in (ink 0 is the shadows' black): a text
# is looked for in all of them and then told which it shows. Inks 1 and 8
# are both white in the demo's palette.
TEXT_INKS = tuple(range(1, 9))
# A text reads on its ground when this share at least of the ground beside
# its glyphs (the pixels next to a glyph pixel, diagonals included, that
# are neither glyph nor shadow) contrasts this much or more (WCAG relative
# luminance) with the glyph beside it.
READABLE_SHARE = 0.8
READABLE_CONTRAST = 3.0
# The conversation's text area (242 x 153 at (59, 29)); the game's own
# words there (the system texts of an entry nobody answers) print in ink 1
# whatever was drawn before them; a word typed in the dictionary window
# that no dictionary holds and no partner answers.
TALK_TEXT_AREA = (59, 29, 301, 182)
SYSTEM_TEXT_INK = 1
UNANSWERED_WORD = "moon"
# Inside the choice window at the bottom of the screen, below its last
# entry: a key takes the object under the pointer as its focus, and the
# window's Key method makes a member active.
IN_CHOICE_WINDOW = (100, 236)
# The map texts' windows print in the narration's ink or the speaker's.
TEXT_WINDOW_INKS = (1, 2)


class Failed(Exception):
    pass


class XImage(ctypes.Structure):
    """The head of Xlib's XImage, as far as the pixels are read."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class Screen:
    """The X server's root window read through Xlib in this process. A
    check takes thousands of pictures while it waits; a program started for
    each (ImageMagick's import) cost about a tenth of a second of processor
    each, a fifth of a core over the whole check, taken from the passes beside it."""
    Z_PIXMAP = 2
    ALL_PLANES = 0xFFFFFFFF

    def __init__(self, display):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        try:
            x11 = ctypes.CDLL(name)
        except OSError as e:
            raise Failed("Xlib (%s) could not be loaded: %s" % (name, e))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(XEvent)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.connection = x11.XOpenDisplay(display.encode())
        if not self.connection:
            raise Failed("the X display %s could not be opened to read the screen" % display)
        self.root = x11.XDefaultRootWindow(self.connection)

    def close(self):
        if self.connection:
            self.x11.XCloseDisplay(self.connection)
            self.connection = None

    CLIENT_MESSAGE = 33

    def close_window(self, window):
        """What a window manager sends when the player closes the window
        (its close button): WM_PROTOCOLS with WM_DELETE_WINDOW."""
        e = XEvent()
        e.xclient.type = self.CLIENT_MESSAGE
        e.xclient.window = window
        e.xclient.message_type = self.x11.XInternAtom(self.connection, b"WM_PROTOCOLS", 0)
        e.xclient.format = 32
        e.xclient.data[0] = self.x11.XInternAtom(self.connection, b"WM_DELETE_WINDOW", 0)
        if not self.x11.XSendEvent(self.connection, window, 0, 0, ctypes.byref(e)):
            raise Failed("the close request could not be sent to window %d" % window)
        self.x11.XFlush(self.connection)

    def read(self, x, y, w, h):
        """The rectangle's pixels as RGB bytes, row by row."""
        image = self.x11.XGetImage(self.connection, self.root, x, y, w, h, self.ALL_PLANES, self.Z_PIXMAP)
        if not image:
            raise Failed("the X server gave no picture of %dx%d+%d+%d" % (w, h, x, y))
        try:
            i = image.contents
            # Xvfb's 24-bit screen: 32 bits a pixel, blue in the lowest byte.
            if (i.bits_per_pixel != 32 or i.byte_order != 0 or i.red_mask != 0xFF0000 or
                    i.green_mask != 0xFF00 or i.blue_mask != 0xFF):
                raise Failed("the X server's pictures are not 32-bit BGRX (%d bits, order %d, masks %x %x %x)" %
                             (i.bits_per_pixel, i.byte_order, i.red_mask, i.green_mask, i.blue_mask))
            rows = [ctypes.string_at(i.data + r * i.bytes_per_line, 4 * w) for r in range(h)]
        finally:
            self.x11.XDestroyImage(image)
        raw = b"".join(rows)
        rgb = bytearray(3 * w * h)
        rgb[0::3] = raw[2::4]
        rgb[1::3] = raw[1::4]
        rgb[2::3] = raw[0::4]
        return bytes(rgb)


class Check:
    def __init__(self, build_dir, work):
        self.build_dir = build_dir
        self.work = work
        self.procs = []
        self.display = None
        self.game = None
        self.window = None
        self.geometry = None
        self.screen = None

    # ---- processes ----

    def spawn(self, args, **kw):
        p = subprocess.Popen(args, **kw)
        self.procs.append(p)
        return p

    def end(self, p, wait=5.0):
        if p.poll() is None:
            os.kill(p.pid, signal.SIGTERM)
            try:
                p.wait(wait)
            except subprocess.TimeoutExpired:
                os.kill(p.pid, signal.SIGKILL)
                try:
                    p.wait(30)
                except subprocess.TimeoutExpired:
                    # Still there: the other processes are ended all the same.
                    print("process %d (%s) not ended 30 s after SIGKILL: %s" % (p.pid, p.args[0], threads_of(p.pid)))

    def end_all(self):
        if self.screen:
            self.screen.close()
        for p in reversed(self.procs):
            self.end(p)

    def start_xvfb(self):
        r, w = os.pipe()
        xvfb = shutil.which("Xvfb")
        if not xvfb:
            return False
        # -noreset: without it the server resets whenever its last client
        # leaves, and a game started between two others may find no display.
        p = self.spawn([xvfb, "-displayfd", str(w), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"],
                       pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "xvfb.log"), "w"))
        os.close(w)
        number = b""
        # A loaded machine has taken 12 s to bring Xvfb up (its keyboard
        # map compiled by a child process).
        deadline = time.monotonic() + 60
        os.set_blocking(r, False)
        while time.monotonic() < deadline and not number.endswith(b"\n") and p.poll() is None:
            try:
                chunk = os.read(r, 16)
                if not chunk:
                    break
                number += chunk
            except BlockingIOError:
                time.sleep(0.05)
        os.close(r)
        if not number.strip().isdigit():
            self.end(p)
            return False
        self.display = ":" + number.strip().decode()
        self.screen = Screen(self.display)
        return True

    def env(self):
        e = dict(os.environ)
        e.update(DISPLAY=self.display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
        # As for the other child processes of the suite: a sanitizer build's
        # leak report at exit would change the game's exit code.
        e["ASAN_OPTIONS"] = "detect_stack_use_after_return=0:detect_leaks=0"
        e.pop("XAUTHORITY", None)
        return e

    # An X client's call, bounded: 30 s covers an X server starved by a loaded
    # machine (10 s did not).
    def x(self, *args, timeout=30):
        r = subprocess.run(list(args), env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout)
        if r.returncode != 0:
            raise Failed("%s: %s" % (" ".join(args), r.stderr.decode(errors="replace").strip()))
        return r.stdout

    # ---- the game ----

    def start_game(self, demo, label):
        log = open(os.path.join(self.work, label + ".log"), "w")
        self.game = self.spawn([os.path.join(self.build_dir, "KX-Main"), "--game-dir=" + demo], cwd=demo,
                               env=self.env(), stdout=log, stderr=subprocess.STDOUT)
        # The renderer's set-up can take long on a loaded machine: Mesa's
        # software GL moves its thread onto every processor in turn to learn
        # the caches, and waits for each (seen past 30 s beside busy loops).
        deadline = time.monotonic() + WINDOW_SECONDS
        while time.monotonic() < deadline:
            if self.game.poll() is not None:
                raise Failed("KX-Main ended at its start with code %d" % self.game.returncode)
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.game.pid)], env=self.env(),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
            ids = r.stdout.split()
            if ids:
                self.window = ids[-1].decode()
                out = self.x("xdotool", "getwindowgeometry", "--shell", self.window).decode()
                g = dict(line.split("=", 1) for line in out.split() if "=" in line)
                self.geometry = tuple(int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
                return
            time.sleep(0.2)
        raise Failed("no window of KX-Main within %d s: %s" % (WINDOW_SECONDS, threads_of(self.game.pid)))

    def wait_game_end(self, timeout=HANG_SECONDS, after="Quit"):
        try:
            return self.game.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failed("KX-Main did not end within %d s after %s" % (timeout, after))

    # ---- the picture ----

    def shot(self):
        """The window's pixels (RGB bytes), read from the X server's root window."""
        return self.screen.read(*self.geometry)

    def settle(self, what, differs_from=(), timeout=None, noise=0, change=1, steady=0.6, unless=None):
        """Polls until the shots stay the same for `steady` seconds (each
        differing from the one before in at most `noise` pixels: the map's
        animated tiles; the menus stand still) and the last one differs from
        every picture in differs_from in at least `change` pixels; returns it,
        or at once the first shot for which unless(shot) holds.
        The timeout (HANG_SECONDS unless given) bounds a hang."""
        deadline = time.monotonic() + (HANG_SECONDS if timeout is None else timeout)
        last, previous, since = None, None, None
        while time.monotonic() < deadline:
            if self.game.poll() is not None:
                raise Failed("KX-Main ended (code %d) waiting for %s" % (self.game.returncode, what))
            taken = time.monotonic()
            now = self.shot()
            if unless is not None and unless(now):
                return now
            if (last is None or differing(now, last) > noise or not any(b != 0 for b in now[::97]) or
                    not all(differing(now, d) >= change for d in differs_from)):
                since = taken
            elif taken - since >= steady:
                return now
            previous, last = last, now
            time.sleep(0.1)
        why = ""
        if last is not None:
            shots = {"timeout_last": last}
            shots.update(("timeout_reference_%d" % i, d) for i, d in enumerate(differs_from))
            if previous is not None:
                shots["timeout_previous"] = previous
                why = " (the last two shots differ in %d pixels, noise %d allowed" % (differing(last, previous), noise)
                why += "".join("; %d from reference %d, %d needed" % (differing(last, d), i, change)
                               for i, d in enumerate(differs_from)) + ")"
            dump(self, shots)
        raise Failed("timeout waiting for %s%s" % (what, why))

    def samples(self, n):
        return [self.shot() for _ in range(n)]

    # ---- input ----

    def point(self, at):
        scale = self.geometry[2] / GAME_W
        self.x("xdotool", "mousemove", "--window", self.window, str(int(at[0] * scale + scale / 2)),
               str(int(at[1] * scale + scale / 2)))

    def click(self, at, before, what, **after):
        """Pointer onto `at`; waits until the pointer shows there (the picture
        changes), then a left click; returns the settled picture after it
        (`after`: settle's arguments for it; its noise holds for both waits)."""
        self.point(at)
        pointed = self.settle("the pointer at " + what, [before], noise=after.get("noise", 0))
        self.left_click()
        return self.settle(what, [pointed], **after)

    def right_click(self):
        """The right button pressed and released a moment later, as
        left_click does."""
        self.x("xdotool", "mousedown", "3", "sleep", "0.3", "mouseup", "3")

    def right_click_at(self, at):
        """Pointer onto `at`, a moment to show there, then right_click."""
        self.point(at)
        time.sleep(0.3)
        self.right_click()

    def left_click(self):
        """The left button pressed and released a moment later: the game
        tracks a click over frames, and on a loaded machine one frame can
        take longer than xdotool's own click. One xdotool does both: a
        release from a process of its own came up to 0.74 s after the press
        on a loaded machine (xdotool's start), and a button held that long
        is a hold (the number requester's arrow steps again after 21 calls
        of two frames each)."""
        self.x("xdotool", "mousedown", "1", "sleep", "0.15", "mouseup", "1")

    def key(self, *names):
        self.x("xdotool", "key", "--delay", "120", *names)

    def hold(self, name, seconds):
        self.x("xdotool", "keydown", name)
        time.sleep(seconds)
        self.x("xdotool", "keyup", name)

    def alt_key(self, name):
        """name with Alt held: the game reads the modifier when it takes the key."""
        self.x("xdotool", "keydown", "Alt_L")
        time.sleep(0.1)
        self.key(name)
        time.sleep(0.2)
        self.x("xdotool", "keyup", "Alt_L")

    def corner(self, shot):
        """The inspector's corner of a shot: one game pixel (3 bytes) each."""
        scale = self.geometry[2] // GAME_W
        x0, y0, x1, y1 = (v * scale for v in INSPECTOR)
        row = 3 * self.geometry[2]
        return [shot[y * row + i:y * row + i + 3] for y in range(y0, y1, scale) for i in range(3 * x0, 3 * x1, 3 * scale)]

    def inspector_shown(self, shot):
        """The event inspector's corner: one colour (its paper) on most pixels."""
        counts = {}
        for px in self.corner(shot):
            counts[px] = counts.get(px, 0) + 1
        return max(counts.values()) >= 0.8 * sum(counts.values())

    def wait_inspector(self, what, shown, timeout=HANG_SECONDS):
        """Polls until the inspector is shown (or gone); returns that shot."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            now = self.shot()
            if self.inspector_shown(now) == shown:
                return now
            time.sleep(0.05)
        dump(self, {"inspector_wait": now})
        raise Failed("timeout waiting for %s" % what)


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


def find_file(root, rel):
    """A file below root, its path's letters in any case; None when missing."""
    at = root
    for part in rel.split("/"):
        if not os.path.isdir(at):
            return None
        match = [n for n in os.listdir(at) if n.lower() == part.lower()]
        if not match:
            return None
        at = os.path.join(at, match[0])
    return at


def saved_game_nr(demo):
    path = find_file(demo, "SETUP.INI")
    if not path:
        return None
    for line in open(path, errors="replace"):
        key, _, value = line.strip().partition("=")
        if key.strip().upper() == "SAVED_GAME_NR":
            return value.strip()
    return None


# The longest a start of KX-Main may take to show its window.
WINDOW_SECONDS = 120


def threads_of(pid):
    """A process's state and where in the kernel each of its threads waits
    (from /proc), for a process that does not answer."""
    try:
        states = []
        for t in sorted(os.listdir("/proc/%d/task" % pid), key=int):
            stat = open("/proc/%d/task/%s/stat" % (pid, t)).read()
            name, rest = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:]
            wchan = open("/proc/%d/task/%s/wchan" % (pid, t)).read().strip() or "-"
            states.append("%s %s %s" % (name, rest.split()[0], wchan))
        return "threads " + "; ".join(states)
    except OSError as e:
        return "no state (%s)" % e


def dump(c, pictures):
    """Writes the pictures as PPM files into $KX_PLAY_DUMP, when set, for looking at a failure."""
    where = os.environ.get("KX_PLAY_DUMP")
    if not where:
        return
    os.makedirs(where, exist_ok=True)
    for name, rgb in pictures.items():
        with open(os.path.join(where, name + ".ppm"), "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (c.geometry[2], c.geometry[3]) + rgb)


def inspect_chain_square(c, start):
    """Debug level 2, then west along the path onto the demo's chain square:
    the inspector stops the walk before the chain's first block and again
    before its second, each a window of its own; after it the map shows
    again."""
    c.key("Escape")
    menu = c.settle("the main menu over the game", [start], change=ON_THE_MAP["change"])
    options = c.click(GAME_OPTIONS, menu, "the options window")
    # The word's last key fades the screen to white and back.
    c.key(*"quidnep")
    time.sleep(1.5)
    options = c.settle("the options window after the word", [menu])
    menu = c.click(OPTIONS_EXIT, options, "the main menu after the options")
    c.click(GAME_CONTINUE, menu, "the map again", **ON_THE_MAP)
    c.point(INSPECTOR_REST)
    c.settle("the map with the pointer aside", [], **ON_THE_MAP)
    c.alt_key("F11")
    c.alt_key("F11")
    levelled = c.settle("the map at debug level 2", [], **ON_THE_MAP)
    if c.inspector_shown(levelled):
        raise Failed("the map's corner looks like the inspector before any chain ran")
    # Left stays held through the windows, which wait for a key press of
    # their own: once the chain has ended the party walks on off the square,
    # whose chain every time step of the clock (a fraction of a second)
    # would run again.
    c.x("xdotool", "keydown", "Left")
    try:
        c.wait_inspector("the inspector on the way west", True)
        first = c.settle("the first block's inspector", [], steady=0.4)
        c.key("space")
        second = c.settle("the second block's inspector", [first], change=10, steady=0.4)
        if not c.inspector_shown(second):
            raise Failed("the second block shows no inspector")
        # The windows differ in a few lines only (block number, type, byte 1, next).
        lines = sum(1 for a, b in zip(c.corner(first), c.corner(second)) if a != b)
        if not 0 < lines < len(c.corner(first)) // 10:
            dump(c, {"first": first, "second": second})
            raise Failed("the second window differs from the first in %d of its pixels" % lines)
        c.key("space")
        # Walking on, the party may not leave the square before the next
        # time step has run the chain again: its windows are closed too,
        # until the map has shown for a second and a half.
        deadline = time.monotonic() + HANG_SECONDS
        clear_since = None
        while clear_since is None or time.monotonic() - clear_since < 1.5:
            if time.monotonic() > deadline:
                raise Failed("the inspector kept coming back on the chain square")
            if c.inspector_shown(c.shot()):
                clear_since = None
                c.key("space")
            elif clear_since is None:
                clear_since = time.monotonic()
    finally:
        c.x("xdotool", "keyup", "Left")


def dungeon_walk(c):
    """The debug jump (Alt+F2, 302, Return) to the 3D map: its view fills the
    map area; Up held walks the party west from (10, 10) until the wall of
    (7, 10) stops it, and the view changed on the way."""
    before = c.settle("the map before the jump", [], **ON_THE_MAP)
    arrived = jump_to_map_302(c, before, "from the 2D map")
    c.x("xdotool", "keydown", "Up")
    try:
        time.sleep(2.0)
    finally:
        c.x("xdotool", "keyup", "Up")
    c.settle("the 3D view after the walk", [arrived], noise=ON_THE_MAP["noise"], change=2000)
    return arrived


def colour_share(c, shot, colours):
    """The share of the map area's pixels (game rows 0-191, every 7th
    pixel) whose colour is among `colours`, and the set of those colours."""
    end = 192 * (c.geometry[2] // GAME_W) * c.geometry[2] * 3
    seen = [shot[i:i + 3] for i in range(0, min(end, len(shot)), 21)]
    return sum(1 for px in seen if px in colours) / max(1, len(seen)), set(seen)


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


# The window that asks for a new leader when the leader has not come back
# from a battle (game pixels x0, y0, x1, y1: 270 x 99, centred over the map
# area) and its title; the present members' small portraits stand side by
# side in it, 34 x 37 each, 38 apart and centred in its width, 11 below
# its top.
MEMBER_CHOICE = (45, 46, 315, 145)
CHOOSE_LEADER = "Choose a member."


def leader_asked(c, shot):
    """The window asking for a new leader shows its title."""
    return not missing_words(c, shot, MEMBER_CHOICE, CHOOSE_LEADER)


def choose_leader(c, asked):
    """The members' portraits in the window asking for a new leader clicked
    one after another until the window is gone (a member who may not lead
    is refused in the status line and the window stays); the settled map."""
    n = len(portraits_shown(c, asked)) or 3
    first = (274 - 38 * n) // 2
    now = asked
    for i in range(n):
        at = (MEMBER_CHOICE[0] + first + 38 * i + 17, MEMBER_CHOICE[1] + 11 + 18)
        now = c.click(at, now, "member %d of %d chosen to lead" % (i + 1, n), noise=ON_THE_MAP["noise"])
        if not leader_asked(c, now):
            print("the leader did not come back from the battle: member %d of %d chosen to lead" % (i + 1, n),
                  flush=True)
            return c.settle("the map after the new leader's choice", [], **ON_THE_MAP)
    dump(c, {"leader_choice": now})
    raise Failed("none of the %d members in the window asking for a new leader was taken" % n)


def debug_battle_flight(c):
    """Escape, Load game, SAVE.097: the clearing, its party on the
    battlefield's back row. Alt+F8 (debug mode is on) starts the debug
    battle, whose background replaces the map and whose monsters stand on
    it beside the tactical window. Tamsin casts: a right click on her square
    opens her participant menu, its spell entry her spell list, whose first
    line asks for a monster's square, and the bandit's square is chosen.
    Corwen and Ilsa flee, each by the flee entry of his or her menu. The
    round button runs the round (the tactical window goes and comes back);
    then Tamsin, still on the field, flees by her menu in the next round:
    the clearing as before."""
    before = c.shot()
    c.key("Escape")
    menu = c.settle("the main menu over the 3D map", [before], change=ON_THE_MAP["change"])
    slots = c.click(GAME_LOAD, menu, "the load list")
    expect_words(c, slots, SAVE_LIST, "Load which game?", "the load list")
    c.click(LOAD_BACK_ROW, slots, "the clearing of SAVE.097", **ON_THE_MAP)
    c.point(MAP_REST)
    clearing = c.settle("the clearing with the pointer at rest", [], **ON_THE_MAP)
    clearing = member_talk_step(c, clearing)
    c.alt_key("F8")
    battle = c.settle("the debug battle", [clearing], change=ON_THE_MAP["change"])
    # The monsters stand in the view beside the window: the poacher (green)
    # left of it, the viper (yellow-green) right of it; the sand and the sky
    # behind them are never green.
    for side, box in (("left", (40, 90, 100, 160)), ("right", (270, 330, 120, 165))):
        if green_pixels(c, battle, box) < 20:
            dump(c, {"battle": battle})
            raise Failed("no monster stands %s of the tactical window (%d green pixels)" %
                         (side, green_pixels(c, battle, box)))
    menu = participant_menu(c, TAMSIN_SQUARE, battle, "Tamsin's participant menu", "Cast")
    expect_words(c, menu, TACTICAL, "Cast a spell", "Tamsin's participant menu")
    spells = c.click(TAMSIN_SPELL_ENTRY, menu, "Tamsin's spell list")
    # The target squares blink while the square selection waits.
    c.point(FIRST_SPELL_LINE)
    c.settle("the pointer on the spell line", [spells])
    c.left_click()
    wait_for(c, "the blinking target squares", lambda now: differing(now, spells) > 1000, HANG_SECONDS, "target_wait")
    c.point(BANDIT_SQUARE)
    wait_words(c, TACTICAL, "Choose a monster.", "the tactical window's prompt for Tamsin's target")
    c.left_click()
    c.point(MAP_REST)
    chosen = c.settle("Tamsin's spell chosen", [battle])
    for square, who in ((CORWEN_SQUARE, "Corwen"), (ILSA_SQUARE, "Ilsa")):
        menu = participant_menu(c, square, chosen, who + "'s participant menu", "Flee")
        flee = label_centre(c, menu, TACTICAL, "Flee", who + "'s participant menu")
        chosen = c.click(flee, menu, who + "'s flight chosen")
    no_message = empty_messages(c, battle)
    c.point(ROUND_BUTTON)
    c.settle("the pointer on the round button", [chosen])
    # The round's messages, recorded from the click on: each stands its time.
    messages = record_messages(c, ROUND_MESSAGES_SECONDS)
    c.left_click()
    # The pointer stays on the round button through the round, so that the
    # button is lit when the window comes back and must go out when the
    # pointer leaves the window.
    # The clearing back, give or take a member the monsters struck down
    # before the flight (his figure and portrait gone): the battle's scene
    # differs from the clearing in far more pixels.
    on_map = lambda now: map_differing(now, clearing) <= ON_THE_MAP["change"]
    # A leader who did not come back from the battle (struck down before
    # the flight) is replaced: the game asks for a member first.
    round_end = lambda now: tactical_window_shown(c, now, battle) or on_map(now) or leader_asked(c, now)
    # What a round that never ended left on the screen.
    shown = lambda now: ("a text window: %s; %d pixels off the clearing, %d off the battle's start" %
                         ("yes" if text_window_shown(c, now) else "no", map_differing(now, clearing),
                          differing(now, battle)))
    after = first_round_time(c, battle, round_end, shown)
    check_messages(messages(stop=True), no_message, "the round of Tamsin's cast and the flights")
    if leader_asked(c, after):
        after = choose_leader(c, after)
    if not on_map(after):
        c.point(BESIDE_TACTICAL)
        try:
            left = c.settle("the pointer beside the tactical window after the round", [], timeout=20)
        except Failed:
            left = None  # the battle ended meanwhile: the map animates
        if left is not None and tactical_window_shown(c, left, battle):
            round_button_out(c, left, battle)
        after = c.shot()
    # Tamsin flees in the next round; a round in which her flight did not
    # happen (a click lost on a loaded machine) brings the window back, and
    # she chooses it again, as a player would.
    for attempt in range(3):
        if on_map(after):
            break
        try:
            planning = c.settle("the tactical window after the round", [], timeout=20)
        except Failed:
            # The battle ended meanwhile: the map animates and never settles
            # with no noise.
            after = c.shot()
            continue
        menu = participant_menu(c, TAMSIN_SQUARE, planning, "Tamsin's participant menu in a later round", "Flee")
        # The menu's height depends on where the monsters stand: its Flee
        # entry is found by its label.
        flee = label_centre(c, menu, TACTICAL, "Flee", "Tamsin's participant menu in a later round")
        chosen = c.click(flee, menu, "Tamsin's flight chosen")
        c.point(ROUND_BUTTON)
        c.settle("the pointer on the round button", [chosen])
        messages = record_messages(c, ROUND_MESSAGES_SECONDS)
        c.left_click()
        c.point(MAP_REST)
        wait_for(c, "the round", lambda now: not tactical_window_shown(c, now, battle) or on_map(now),
                 HANG_SECONDS, "round_wait")
        after = wait_for(c, "the round's end", round_end, ROUND_END_SECONDS, "round_end_wait", shown)
        check_messages(messages(stop=True), no_message, "the round of Tamsin's flight", at_least=0)
        if leader_asked(c, after):
            after = choose_leader(c, after)
    after = c.settle("the clearing after the flight", [battle], **ON_THE_MAP)
    if leader_asked(c, after):
        after = choose_leader(c, after)
    if not on_map(after):
        dump(c, {"clearing": clearing, "battle": battle, "after_flight": after})
        raise Failed("the map after the flight differs from the clearing before the battle in %d pixels" %
                     map_differing(after, clearing))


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


def jump_to_map_302(c, before, what):
    """The debug jump (Alt+F2, debug mode on): the map number requester,
    "302" typed and Return; the 3D map settled, differing from `before`."""
    c.alt_key("F2")
    # The requester's cursor blinks: its prompt, then the typed number, are
    # waited for, not a still picture.
    wait_words(c, SCREEN_ABOVE_BAND, "Enter map number", "the map number requester " + what)
    c.key(*"302")
    asked = wait_words(c, SCREEN_ABOVE_BAND, "302", "the typed map number " + what)
    c.key("Return")
    return c.settle("map 302 " + what, [asked, before], **ON_THE_MAP)


def encounter_shown(c, shot):
    """Whether a shot shows the encounter's text window: "Monsters attack!"
    in whichever ink (in_own_ink tells it). (A sign close ahead looks like a
    text window: its words tell.)"""
    return text_window_shown(c, shot) and not missing_words(c, shot, TEXT_BAND, ENCOUNTER_TEXT, ink=TEXT_INKS)


def bandit_met(c, shot):
    """Whether a shot shows the bandit met: "Monsters attack!" or, once a
    held key's repeats closed that window before a shot showed it, the
    battle's round button."""
    return encounter_shown(c, shot) or not missing_words(c, shot, ROUND_BUTTON_FIELD, "Round")


def turn_right(c, turns):
    """Quarter turns to the right by clicks on the 3D view's top right
    corner, each waited for to settle."""
    for _ in range(turns):
        # Off the turn zone first, so that pointing at it shows again.
        # A turn between two blank walls changes nothing in the view.
        c.point(MAP_REST)
        before = c.settle("the corridor before a turn", [], **ON_THE_MAP)
        c.point(VIEW_3D_TURN_RIGHT)
        c.settle("the pointer on the turn zone", [before], noise=ON_THE_MAP["noise"])
        c.left_click()
        c.settle("the party turned", [], **ON_THE_MAP)
    c.point(MAP_REST)


def walk_to_the_wall(c, what):
    """Up held until the view, having changed, stands still: the party
    stopped by a wall or a person ahead; or until the bandit met on the way
    shows "Monsters attack!", whose window is then looked at as it opened.
    How far the party went is the walls' doing, not how long the key was held."""
    before = c.settle("the corridor before the walk " + what, [], **ON_THE_MAP)
    c.x("xdotool", "keydown", "Up")
    try:
        return c.settle("the party stopped " + what, [before], noise=ON_THE_MAP["noise"], change=2000,
                        steady=1.5, unless=lambda now: encounter_shown(c, now))
    finally:
        c.x("xdotool", "keyup", "Up")


# The legs of the walk from map 302's arrival square (10, 10), facing west,
# to the bandit: the quarter turns to the right before each and what stops it.
BANDIT_LEGS = ((0, "west from the arrival square"), (3, "south to the southern corridor"),
               (1, "west along the southern corridor"))


def walk_to_the_bandit(c, seen, at_corner=None):
    """From the arrival square (10, 10) of map 302, facing west: Up held
    until the wall of (7, 10) stops the party at (8, 10); a quarter turn left
    (three to the right), south to the wall at (8, 11); a quarter turn right,
    west along the southern corridor until the watcher Maren at (5, 11)
    stops the party. From (8, 11) on the bandit who waits at (2, 10) sees the
    party along the western corridor and comes for it: the walk waits for
    him, standing. at_corner(the view) runs on (8, 11), and tells whether it
    held the refused Wait there before he came. Returns the shot that shows
    him met ("Monsters attack!" or the battle's round button), or None, and
    whether at_corner held the refused Wait; the view at the end of each leg
    goes into `seen`, for a failure to show."""
    held = False
    for leg, (turns, what) in enumerate(BANDIT_LEGS):
        # A turn's click would go on from "Monsters attack!".
        now = c.shot()
        if bandit_met(c, now):
            return now, held
        turn_right(c, turns)
        stopped = walk_to_the_wall(c, what)
        seen["bandit_walk_" + what.replace(" ", "_")] = stopped
        if bandit_met(c, stopped):
            return stopped, held
        if leg == 1 and at_corner is not None:
            held = at_corner(stopped)
            if not held:
                break
    # He walks four squares or so: seconds of game time; a loaded machine
    # draws few frames, and the wait bounds a hang, not a slow game.
    deadline = time.monotonic() + HANG_SECONDS
    while time.monotonic() < deadline:
        now = c.shot()
        if bandit_met(c, now):
            return now, held
        time.sleep(0.1)
    seen["bandit_wait_end"] = c.shot()
    return None, held


def actions_menu_3d(c, shown, what):
    """The 3D map's pop-up menu by a right click in the view; the click is
    given again when the menu has not come within RETRY_SECONDS."""
    for attempt in range(3):
        c.right_click_at(VIEW_3D_MIDDLE)
        try:
            return c.settle(what, [shown], timeout=RETRY_SECONDS, noise=ON_THE_MAP["noise"])
        except Failed:
            if attempt == 2:
                raise


def meet_the_bandit(c, clearing, on_arrival=None, at_corner=None):
    """From the clearing at debug level 0: the debug jump to map 302
    (on_arrival(the map) runs there and returns the map again), an hour's
    wait from the map's pop-up menu and the walk until the bandit meets the
    party (at_corner: see walk_to_the_bandit), "Monsters attack!"
    (encounter_step) closed with Return. Returns the map after the wait,
    the map on arrival, the battle's tactical window and whether the
    refused Wait was held before he came."""
    arrived = jump_to_map_302(c, clearing, "for the wait")
    if on_arrival is not None:
        arrived = on_arrival(arrived)
    menu = actions_menu_3d(c, arrived, "the 3D map's pop-up menu")
    wait_entry = label_centre(c, menu, MAP_MENU, "Wait", "the 3D map's pop-up menu")
    hours = c.click(wait_entry, menu, "the hours requester")
    expect_words(c, hours, NUMBER_REQUESTER, "Wait how many hours?", "the hours requester")
    waited = c.click(WAIT_OK, hours, "the 3D map after an hour's wait", **ON_THE_MAP)
    met, held = bandit_walk_step(c, "after the wait", at_corner)
    if encounter_shown(c, met):
        time.sleep(0.8)  # the window takes input after a 40-tick pause
        c.key("Return")
    c.point(BESIDE_TACTICAL)
    battle = c.settle("the battle after the wait", [waited], change=ON_THE_MAP["change"])
    expect_words(c, battle, ROUND_BUTTON_FIELD, "Round", "the tactical window of the battle after the wait")
    stone_vault(c, battle)
    return waited, arrived, battle, held


def bandit_walk_step(c, what, at_corner=None):
    """walk_to_the_bandit, which must end with him met; "Monsters attack!",
    when its window shows, in ink 1 (encounter_step). Returns the shot of
    the meeting and whether the refused Wait was held before it and its
    window seen."""
    seen = {}
    met, held = walk_to_the_bandit(c, seen, at_corner)
    if met is None:
        dump(c, seen)
        raise Failed("the bandit of the western corridor never came to the party standing in the southern "
                     "corridor %s (%d s)" % (what, HANG_SECONDS))
    shown = encounter_shown(c, met)
    if shown:
        encounter_step(c, met, "on the Cold Steps %s%s" % (what, " and the refused Wait held" if held else ""))
    elif held:
        print("the window of the bandit met after the refused Wait was not seen (closed by a click)", flush=True)
    return met, held and shown


# "Monsters attack!" (system text 734), in ink 1, over the scene its window
# darkens by half: the least contrast of its glyphs (as between relative
# luminances, see text_contrast).
ENCOUNTER_TEXT = "Monsters attack!"
ENCOUNTER_INK = 1
ENCOUNTER_CONTRAST = 4.5
# Beside the tactical window on the battle's backdrop (game x0, x1, y0, y1).
BACKDROP_STRIP = (0, 70, 0, 190)


def encounter_step(c, shot, where):
    """The encounter's "Monsters attack!" prints in ink 1 (ENCOUNTER_INK),
    whatever was drawn before it (a refused entry's ink 6, the member row's
    ink 7 after a load), and reads well against the darkened scene behind
    it."""
    in_own_ink(c, shot, TEXT_BAND, ENCOUNTER_TEXT, ENCOUNTER_INK, "the encounter's text window " + where)
    contrast = text_contrast(c, shot, TEXT_BAND, ENCOUNTER_TEXT, (ENCOUNTER_INK,))
    if contrast is None or contrast < ENCOUNTER_CONTRAST:
        dump(c, {"encounter_text": shot})
        raise Failed("\"%s\" %s stands out from its ground by %s, less than %.1f" %
                     (ENCOUNTER_TEXT, where, "nothing" if contrast is None else "%.2f" % contrast, ENCOUNTER_CONTRAST))
    print("\"%s\" %s in ink %d, contrast %.2f" % (ENCOUNTER_TEXT, where, ENCOUNTER_INK, contrast), flush=True)


def stone_vault(c, battle):
    """A battle on the 3D map stands in a stone vault: beside the tactical
    window the backdrop is grey stone, no sky and no green hill."""
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]
    x0, x1, y0, y1 = BACKDROP_STRIP
    coloured = total = 0
    for gy in range(y0, y1, 2):
        for gx in range(x0, x1, 2):
            at = gy * scale * row + 3 * gx * scale
            r, g, b = battle[at], battle[at + 1], battle[at + 2]
            total += 1
            coloured += max(r, g, b) - min(r, g, b) > 24
    if coloured > total // 50:
        dump(c, {"vault_battle": battle})
        raise Failed("the battle on the 3D map shows %d coloured pixels of %d beside the tactical window (sky or "
                     "hills), not the grey stone vault" % (coloured, total))


# Text windows a battle may open at its end, as the demo words them.
BATTLE_END_TEXTS = ("Every member gets experience points.", "Monsters attack!")


def battle_screen(c, shot, battle):
    """What a shot of a battle shows, in words for a failure: the tactical
    window (or the combat view over it), the round button, a text window
    and which of the known texts it shows, the window asking for a member,
    the members whose portraits the status band shows (one struck down has
    none)."""
    seen = ["the tactical window %s" % ("shown" if tactical_window_shown(c, shot, battle) else
                                        "gone (the combat view or another screen)"),
            "the round button %s" % ("shown" if not missing_words(c, shot, ROUND_BUTTON_FIELD, "Round") else
                                     "not shown")]
    if text_window_shown(c, shot):
        texts = [t for t in BATTLE_END_TEXTS if not missing_words(c, shot, TEXT_BAND, t)]
        seen.append("a text window (%s)" % ("; ".join('"%s"' % t for t in texts) or "none of %s" %
                                            "; ".join('"%s"' % t for t in BATTLE_END_TEXTS)))
    else:
        seen.append("no text window")
    if leader_asked(c, shot):
        seen.append('the window asking for a member ("%s")' % CHOOSE_LEADER)
    seen.append("portraits of members %s in the status band" % portraits_shown(c, shot))
    return ", ".join(seen)


# The longest a round may take to end once it runs (a round of casts and
# flights takes about ten seconds on a quiet machine).
ROUND_END_SECONDS = 180


def battle_round_end(c, battle, what):
    """Waits until no round of the battle runs: the tactical window back,
    a text window (the battle over) or the window asking for a member;
    returns that shot. A round that never ends names what it left on the
    screen."""
    return wait_for(c, "the end of " + what,
                    lambda now: tactical_window_shown(c, now, battle) or text_window_shown(c, now) or
                    leader_asked(c, now), ROUND_END_SECONDS, "round_end_wait",
                    lambda now: battle_screen(c, now, battle))


def wait_battle_step(c, demo):
    """From the clearing (debug mode on) the debug jump to map 302, where
    the game is saved (bandit_save_step); the map's pop-up menu (a right
    click in the 3D view), its Wait entry and OK on the hours requester: an
    hour passes. Then the walk, each leg to a wall or a person, into the
    southern corridor, where the bandit who waits in the western corridor
    sees the party and comes for it (walk_to_the_bandit); on (8, 11), where
    he has seen it, the refused Wait held (refused_wait_step): "Monsters
    attack!" in ink 1, closed with Return. In the battle Tamsin's
    Attack, with the bandit out of reach, shows its refusal (refusal_step).
    The round button runs a round, recorded by ffmpeg at 30 frames a second:
    it must show the combat view (the tactical window gone, the scene
    moving); its messages in the status band, recorded with their capture
    times, must each stand MESSAGE_STANDS at least (10 updates of the combat
    clock, 0.5 s, before the next may replace it or the round's end clears
    it). Up to three rounds, until two messages were seen. Once the battle
    is won, the game saved on arrival is loaded and the bandit meets the
    party again (loaded_bandit_step)."""
    clearing = c.settle("the clearing before the jump to map 302", [], **ON_THE_MAP)
    # Debug level 2 (set on the chain square) back to 0: at any other level
    # the combat scene prints its counters over the status band's messages.
    c.alt_key("F11")
    clearing = c.settle("the clearing at debug level 0", [], **ON_THE_MAP)
    waited, arrived, battle, held = meet_the_bandit(c, clearing, lambda shown: bandit_save_step(c, demo, shown),
                                                    lambda shown: refused_wait_step(c, shown))
    battle_frame = game_frame(c, battle)
    empty = empty_messages(c, battle)
    refusal_step(c, battle, empty)
    views, moving, messages = 0, False, 0
    for round_number in range(3):
        c.point(ROUND_BUTTON)
        c.settle("the pointer on the round button after the wait", [battle])

        def click_round():
            c.left_click()
            c.point(BESIDE_TACTICAL)
        recorded = record_messages(c, 6)
        frames = record_round(c, click_round)
        without = [f for f in frames if not tactical_frame_shown(f, battle_frame)]
        views += len(without)
        moving = moving or len(set(without)) >= 3
        messages += check_messages(recorded(), empty, "round %d after the wait" % (round_number + 1), at_least=0)
        print("round %d after the wait: %d of %d frames without the tactical window (%d distinct), %d messages "
              "in all" % (round_number + 1, len(without), len(frames), len(set(without)), messages), flush=True)
        # The round may run on past the recording (the game gets little of
        # the processor on a loaded machine): its end is waited for, never
        # taken for the battle's.
        end = battle_round_end(c, battle, "round %d after the wait" % (round_number + 1))
        if not tactical_window_shown(c, end, battle):
            dump(c, {"wait_round_end": end, "wait_battle": battle})
            raise Failed("round %d after the wait ended the battle before the party fought: %s" %
                         (round_number + 1, battle_screen(c, end, battle)))
        battle = c.settle("the tactical window after a round after the wait", [])
        battle_frame = game_frame(c, battle)
        if messages >= 2 and moving:
            break
    if not views:
        raise Failed("no round after the wait showed the combat view")
    if not moving:
        raise Failed("the combat view of the rounds after the wait does not move")
    if not messages:
        raise Failed("the rounds after the wait show no message in the status band")
    fight_until_won(c, battle, waited)
    loaded_bandit_step(c, held)


# The save list's second slot, free in the third start (the first holds the
# first start's game), and the name the game is saved under there.
SECOND_SLOT = (FIRST_SLOT[0], FIRST_SLOT[1] + 12)
BANDIT_SAVE = "bandit"
# System text 601 as the demo words it: why Wait is refused once a monster
# has seen the party; the map's pop-up menu's title (system text 14).
MONSTER_SEEN = "A monster has seen the party."
MAP_MENU_TITLE = "Actions"
# Loads of BANDIT_SAVE in which the bandit may come before the refused Wait
# is held on (8, 11): he sometimes is close already when the party gets there.
REFUSED_WAIT_TRIES = 3


def bandit_save_step(c, demo, shown):
    """On map 302's arrival square, before the bandit has seen the party:
    Escape, Save game into the second slot as BANDIT_SAVE, Continue.
    Returns the map."""
    c.key("Escape")
    menu = c.settle("the main menu on map 302's arrival square", [shown], change=ON_THE_MAP["change"])
    slots = save_game(c, menu, SECOND_SLOT, BANDIT_SAVE, "the second slot on map 302")
    wait_for(c, "SAVES/SAVE.002 written", lambda now: find_file(demo, "SAVES/SAVE.002") is not None,
             dump_as="bandit_save")
    menu = c.settle("the main menu after the save on map 302", [slots])
    return c.click(GAME_CONTINUE, menu, "the map after the save on map 302", **ON_THE_MAP)


def refused_wait_step(c, shown):
    """On (8, 11), where the bandit of the western corridor has seen the
    party: the map's pop-up menu (which stops the game's clock) offers Wait
    in ink 6 (refused); the left button held on it shows why in the status
    line (MONSTER_SEEN), and a right click with the pointer still on it
    closes the menu: the refused entry's ink is the last one set before the
    bandit comes. Returns False, having held nothing, when he came first."""
    menu = actions_menu_3d(c, shown, "the pop-up menu on (8, 11)")
    if missing_words(c, menu, MAP_MENU, MAP_MENU_TITLE, style=1):
        # No menu: the bandit came first (his window, or the battle after it).
        wait_for(c, "the pop-up menu on (8, 11) or the bandit", lambda now: bandit_met(c, now), RETRY_SECONDS,
                 dump_as="no_menu_on_8_11")
        print("the bandit met the party on (8, 11) before the refused Wait was held", flush=True)
        return False
    wait = label_centre(c, menu, MAP_MENU, "Wait", "Wait in ink %d on (8, 11)" % REFUSED_INK, ink=REFUSED_INK)
    refusal_read(c, wait, MONSTER_SEEN, "Wait on (8, 11)")
    # The right click is given again only while the menu still shows (its
    # title): a click the game lost.
    time.sleep(0.5)
    for attempt in range(3):
        c.right_click()
        try:
            wait_for(c, "the pop-up menu on (8, 11) closed by a right click on Wait",
                     lambda now: missing_words(c, now, MAP_MENU, MAP_MENU_TITLE, style=1) != [], RETRY_SECONDS,
                     dump_as="refused_wait_menu")
            break
        except Failed:
            if attempt == 2:
                raise
    c.point(MAP_REST)
    return True


def main_menu_over(c, what):
    """Escape until the main menu shows its title ("Monsters attack!" over
    the screen first closed with Return; the keys that come while a battle
    sets up are lost). Returns the menu."""
    for attempt in range(4):
        if encounter_shown(c, c.shot()):
            time.sleep(0.8)  # the window takes input after a 40-tick pause
            c.key("Return")
            wait_for(c, "\"%s\" over %s closed" % (ENCOUNTER_TEXT, what), lambda now: not encounter_shown(c, now),
                     dump_as="encounter_not_closed")
        c.point(MAP_REST)
        time.sleep(0.3)
        c.key("Escape")
        try:
            return wait_words(c, MAIN_MENU, "Main menu", "the main menu over " + what, timeout=RETRY_SECONDS, style=1)
        except Failed:
            if attempt == 3:
                raise


def load_bandit_save(c, what):
    """The main menu over the map or the battle, Load game, BANDIT_SAVE (its
    entry found by its name): map 302's arrival square as saved."""
    menu = main_menu_over(c, what)
    menu = c.settle("the main menu over " + what, [], noise=ON_THE_MAP["noise"])
    slots = c.click(label_centre(c, menu, MAIN_MENU, "Load", "the main menu over " + what), menu,
                    "the load list over " + what, noise=ON_THE_MAP["noise"])
    expect_words(c, slots, SAVE_LIST, "Load which game?", "the load list over " + what)
    c.point(label_centre(c, slots, SAVE_LIST, BANDIT_SAVE, "the load list over " + what))
    c.settle("the pointer at the saved game on map 302", [slots])
    c.left_click()
    c.point(MAP_REST)
    c.settle("map 302 of the saved game", [slots], **ON_THE_MAP)


def loaded_bandit_step(c, held):
    """After the won battle. Unless the refused Wait was held before the
    bandit came (held), BANDIT_SAVE is loaded and the walk to him, the
    refused Wait held on (8, 11) (refused_wait_step), is taken again, up to
    REFUSED_WAIT_TRIES times. Then BANDIT_SAVE loaded once more and the walk
    (no text on the way): "Monsters attack!" in ink 1 with nothing printed
    since the load."""
    for attempt in range(REFUSED_WAIT_TRIES):
        if held:
            break
        load_bandit_save(c, "the screen after the bandit's battle")
        _, held = bandit_walk_step(c, "after the load", lambda shown: refused_wait_step(c, shown))
    if not held:
        raise Failed("the bandit met the party on (8, 11) before the refused Wait was held in %d walks after the "
                     "load" % REFUSED_WAIT_TRIES)
    for attempt in range(REFUSED_WAIT_TRIES):
        load_bandit_save(c, "the screen after the bandit's battle")
        met, _ = bandit_walk_step(c, "after Load game")
        if encounter_shown(c, met):
            return
        print("the window of the bandit met after Load game was not seen (closed by a click): again", flush=True)
    dump(c, {"bandit_after_load": met})
    raise Failed("the bandit met the party after Load game without \"%s\" seen, %d times" %
                 (ENCOUNTER_TEXT, REFUSED_WAIT_TRIES))


# Battles after the wait that may be started before one is won: in some
# runs the bandit's arrows strike Ilsa down (her 24 life points) before her
# Great glitter fells him, and a run must see the battle won all the same.
WON_BATTLE_STARTS = 4


def fight_until_won(c, battle, waited):
    """won_battle_step, and while Ilsa is struck down before the bandit
    falls, the battle started again: the battlefield's menu's Main menu
    entry, Load game and SAVE.097 (the clearing, the party whole again),
    then the jump, the wait and the walk to the bandit as before."""
    for start in range(1, WON_BATTLE_STARTS + 1):
        lost = won_battle_step(c, battle, waited)
        if lost is None:
            return
        if start == WON_BATTLE_STARTS:
            raise Failed("Ilsa was struck down before the bandit fell in each of %d battles after the wait" %
                         WON_BATTLE_STARTS)
        print("battle after the wait %d of %d lost Ilsa: SAVE.097 again and a new battle" %
              (start, WON_BATTLE_STARTS), flush=True)
        entry = label_centre(c, lost, TACTICAL, "Main", "the battlefield's menu")
        menu = c.click(entry, lost, "the main menu from the battle", noise=ON_THE_MAP["noise"])
        load = label_centre(c, menu, MAIN_MENU, "Load", "the main menu from the battle")
        slots = c.click(load, menu, "the load list from the battle")
        expect_words(c, slots, SAVE_LIST, "Load which game?", "the load list from the battle")
        # The third start's save on (8, 11) lists before it: found by its name.
        c.click(label_centre(c, slots, SAVE_LIST, "Back", "the load list from the battle"), slots,
                "the clearing of SAVE.097 again", **ON_THE_MAP)
        c.point(MAP_REST)
        clearing = c.settle("the clearing again with the pointer at rest", [], **ON_THE_MAP)
        waited, _, battle, _ = meet_the_bandit(c, clearing)


# Rounds of Great glitter the bandit may stand: her spell points pay five
# casts, and his resistance takes much of each.
GLITTER_ROUNDS = 5


# System text 436 as the demo words it: the refusal of an attack with no
# monster beside the member.
NO_CLOSE_TARGET = "No enemy close enough to strike."


def attack_menu(c, battle):
    """The participant menu of the first of Tamsin, Corwen and Ilsa that
    offers Attack, and whose it is: a member struck down in the debug battle
    before the flight stands on no square, and a right click there opens
    the battlefield's menu, which the next right click closes again."""
    for square, who in ((TAMSIN_SQUARE, "Tamsin"), (CORWEN_SQUARE, "Corwen"), (ILSA_SQUARE, "Ilsa")):
        what = who + "'s participant menu for an attack"
        try:
            return who, participant_menu(c, square, battle, what, "Attack")
        except Failed:
            # Only a member who is not there is passed over: a menu of hers
            # without Attack is a fault to report.
            if missing_words(c, c.shot(), TACTICAL, "View"):
                raise
            print("%s is not on the battlefield (its menu opened): the next member" % who, flush=True)
            c.right_click()
            c.point(BESIDE_TACTICAL)
            battle = c.settle("the tactical window after " + what, [])
    dump(c, {"no_attack": battle})
    raise Failed("no member's participant menu offers Attack in the battle after the wait")


def refusal_step(c, battle, empty):
    """The Attack entry of the first member's participant menu (Tamsin's,
    or the next member's when she did not come back from the debug battle)
    while the bandit stands
    two rows off: no square to strike, so the refusal (system text 436)
    shows in the status band, recorded from the click on, and stands
    MESSAGE_STANDS at least; no square selection starts (the tactical
    window's picture as before)."""
    who, menu = attack_menu(c, battle)
    attack = label_centre(c, menu, TACTICAL, "Attack", who + "'s participant menu for an attack")
    c.point(attack)
    c.settle("the pointer on the Attack entry", [menu])
    # Recorded from before the click until the refusal has been seen a
    # while: as long as it must stand and more, however late it came.
    recorded = record_messages(c, HANG_SECONDS)
    c.left_click()
    refused = wait_words(c, STATUS_MESSAGES, NO_CLOSE_TARGET, "the refusal of an attack with no monster near")
    time.sleep(2 * MESSAGE_STANDS)
    samples = recorded(stop=True)
    stood = messages_stood(samples, empty)
    check_messages(samples, empty, "the refusal of an attack with no monster near")
    if not any(t >= MESSAGE_STANDS for t, ended in stood):
        dump(c, {"refusal": refused})
        raise Failed("the refusal of an attack with no monster near was not seen standing %.0f ms" %
                     (MESSAGE_STANDS * 1000))
    c.point(BESIDE_TACTICAL)
    planning = c.settle("the tactical window after the refusal", [])
    if not tactical_window_shown(c, planning, battle):
        dump(c, {"after_refusal": planning})
        raise Failed("the tactical window is gone after the refusal of an attack")


def play_round(c, chosen, battle, button, what, dump_as):
    """The round button clicked once the orders are `chosen`, the round's
    view seen, and the shot of its end returned: a text window (the battle
    over) or the tactical window again."""
    click_round_button(c, chosen, button)
    c.point(BESIDE_TACTICAL)
    wait_for(c, "the round " + what, lambda now: not tactical_window_shown(c, now, battle), HANG_SECONDS,
             dump_as + "_wait")
    return wait_for(c, "the end of the round " + what,
                    lambda now: text_window_shown(c, now) or tactical_window_shown(c, now, battle),
                    ROUND_END_SECONDS, dump_as + "_end_wait")


def won_battle_step(c, battle, waited):
    """The battle after the wait fought to its end: each round Ilsa casts
    Great glitter (on all the monsters, so no square is chosen), the others
    stand, until the bandit falls.
    When he falls, the experience's text window opens over the loot screen
    of his goods with every portrait of the status band as before the
    battle; the loot screen left with Yes gives the map back, every
    portrait still there. (The map under the text window after a battle
    without loot is the headless tests' part: every demo battle leaves
    loot.) Returns None, or when Ilsa was struck down first the
    battlefield's menu that her square then opens."""
    before = portraits_shown(c, waited)
    planning = battle_round_end(c, battle, "the round before the fight to the end")
    if tactical_window_shown(c, planning, battle):
        planning = c.settle("the tactical window before the fight to the end", [])
    text = None
    rounds = {}
    for round_number in range(GLITTER_ROUNDS):
        rounds["glitter_round_%d_planning" % round_number] = planning
        if not tactical_window_shown(c, planning, battle):
            dump(c, {"fight_planning": planning, "fight_battle": battle})
            raise Failed("the battle after the wait ended before the party fought: %s" %
                         battle_screen(c, planning, battle))
        try:
            menu = participant_menu(c, ILSA_SQUARE, planning, "Ilsa's participant menu after the wait", "Cast")
        except Failed:
            # The bandit's arrows may strike her down in the rounds before
            # (her 24 life points): her square then opens the battlefield's
            # menu, and the battle is started again.
            menu = c.shot()
            if not missing_words(c, menu, TACTICAL, "View"):
                print("Ilsa was struck down before the bandit fell (round %d of Great glitter)" %
                      (round_number + 1), flush=True)
                return menu
            raise
        cast = label_centre(c, menu, TACTICAL, "Cast", "Ilsa's participant menu after the wait")
        spells = c.click(cast, menu, "Ilsa's spell list")
        great = label_centre(c, spells, SCREEN_ABOVE_BAND, "Great", "Ilsa's spell list")
        chosen = c.click(great, spells, "Great glitter chosen")
        rounds["glitter_round_%d_spells" % round_number] = spells
        rounds["glitter_round_%d_chosen" % round_number] = chosen
        end = play_round(c, chosen, battle, "for Great glitter", "of Great glitter", "glitter_round")
        if not text_window_shown(c, end):
            # The tactical window shows once more at the end of the round
            # that wins, before the experience's text window opens.
            try:
                planning = c.settle("the tactical window after a round of Great glitter", [], timeout=20)
            except Failed:
                planning = c.shot()
        won = text_window_shown(c, end) or text_window_shown(c, planning)
        print("Great glitter round %d: %s" % (round_number + 1, "the battle won" if won else
                                              "the tactical window again"), flush=True)
        if won:
            # Off the window's words.
            c.point(INVENTORY_REST)
            text = c.settle("the experience's text window", [], noise=LOOT_NOISE)
            break
    if text is None:
        dump(c, rounds)
        raise Failed("the bandit still stands after %d rounds of Ilsa's Great glitter" % GLITTER_ROUNDS)
    expect_words(c, text, TEXT_BAND, "Every member gets experience points.", "the experience's text window")
    if portraits_shown(c, text) != before:
        dump(c, {"portraits_before_battle": waited, "experience_text": text})
        raise Failed("the status band shows the portraits of members %s under the experience's text window, "
                     "of %s before the battle" % (portraits_shown(c, text), before))
    time.sleep(0.8)  # the window takes input after a 40-tick pause
    c.key("Return")
    wait_text_window(c, "the experience's text window closed", False)
    loot = c.settle("the loot screen after the battle", [text], noise=LOOT_NOISE)
    requester = c.click(INVENTORY_EXIT, loot, "the question whether to leave the bandit's goods", noise=LOOT_NOISE)
    c.point(REQUESTER_YES)
    c.settle("the pointer on Yes", [requester], noise=LOOT_NOISE)
    c.left_click()
    c.point(MAP_REST)
    back = c.settle("the map after the battle's loot", [loot], **ON_THE_MAP)
    portraits_step(c, waited, back, "the won battle and its loot")
    return None


# The combat view's clock: one update every 3 ticks of the 60 Hz timer,
# 20 a second at any frame rate; a clock at twice the rate makes 40. The
# most changes of the view allowed in one second of a round lie midway
# between the two: as far above the true clock's (a change at either edge
# of the second, the capture times' rounding, an update caught half drawn
# on a loaded machine) as below a doubled clock's.
COMBAT_VIEW_UPDATES = 60 // 3
ROUND_VIEW_CHANGES = (COMBAT_VIEW_UPDATES + 2 * COMBAT_VIEW_UPDATES) // 2


def first_round_time(c, battle, round_end, shown):
    """The first round's combat view, recorded by ffmpeg from the X server
    at up to 60 frames a second with each frame's capture time: Tamsin's
    spell on the bandit, the flights and the monsters' moves step on the
    combat view's clock, one update every 3 ticks, 20 a second however many
    frames the game draws, and the view (the top 192 rows) changes only
    when an update moves something. Recorded from before the click until
    the round's end is seen, it must change in a few frames at least (the
    round was seen: a loaded machine may draw only a few frames a second, so
    no rate is asked of it), and in its busiest second no more than
    ROUND_VIEW_CHANGES times (see there).
    Returns the shot of the round's end (the tactical window or the map
    back); shown(shot) tells what the screen showed if it never came."""
    out = os.path.join(c.work, "round_view.md5")
    x, y, w, h = c.geometry
    view = "crop=iw:%d:0:0" % (192 * (w // GAME_W))
    rec = c.spawn(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-framerate", "60",
                   "-video_size", "%dx%d" % (w, h), "-i", "%s+%d,%d" % (c.display, x, y),
                   "-t", str(HANG_SECONDS + ROUND_END_SECONDS), "-fps_mode", "passthrough", "-vf", view,
                   "-f", "framemd5", out],
                  env=c.env(), stdin=subprocess.DEVNULL)
    wait_for(c, "the round", lambda now: not tactical_window_shown(c, now, battle), dump_as="round_wait")
    after = wait_for(c, "the round's end", round_end, ROUND_END_SECONDS, "round_end_wait", shown)
    if rec.poll() is None:
        rec.send_signal(signal.SIGINT)  # ffmpeg closes its output whole
    try:
        rec.wait(HANG_SECONDS)
    except subprocess.TimeoutExpired:
        c.end(rec)
        raise Failed("ffmpeg did not end its recording of the round's view within %d s" % HANG_SECONDS)
    with open(out) as f:
        lines = f.read().splitlines()
    os.remove(out)
    base = [line.split(":", 1)[1].strip() for line in lines if line.startswith("#tb 0:")]
    frames = [[v.strip() for v in line.split(",")] for line in lines if line and not line.startswith("#")]
    if not base or len(frames) < 2:
        raise Failed("ffmpeg recorded no frames of the round's view (code %s)" % rec.returncode)
    num, den = (int(v) for v in base[0].split("/"))
    changes = [int(now[2]) * num / den for before, now in zip(frames, frames[1:]) if now[5] != before[5]]
    busiest = max((sum(1 for t in changes[i:] if t < at + 1.0) for i, at in enumerate(changes)), default=0)
    print("the round's combat view: %d changes, %d in its busiest second" % (len(changes), busiest), flush=True)
    if len(changes) < 5:
        raise Failed("the round's combat view changed only %d times (%d frames recorded)" % (len(changes), len(frames)))
    if busiest > ROUND_VIEW_CHANGES:
        raise Failed("the round's combat view changed %d times in its busiest second: more than the combat "
                     "view's %d updates a second allow (at most %d)" % (busiest, COMBAT_VIEW_UPDATES, ROUND_VIEW_CHANGES))
    return after


def round_button_out(c, left, battle):
    """The round button, lit under the pointer through the round, is out
    once the pointer left the tactical window: its field looks as it did
    when the battle began (the pointer then rested inside the window, away
    from the button)."""
    lit = field_differs(c, left, battle, ROUND_BUTTON + ROUND_BUTTON_FIELD)
    if lit > 8:
        dump(c, {"battle": battle, "left": left})
        raise Failed("the round button is still lit in the round after its click: %d of its pixels differ "
                     "from its look before the first round" % lit)


def member_talk_step(c, clearing):
    """On the clearing with SAVE.097's party of three (Tamsin leading): the
    member menu of member 2 (a right click on the second portrait), its Talk
    entry: a conversation with Corwen (the event inspector of debug level 2
    stopping his chains' blocks), the choice window with its labels and
    Tamsin on the leader's name plate; key 3 (the pointer in the choice
    window) makes Ilsa lead: the window closes, the screen is drawn again
    with her name on the plate and the same labels come again; key 1 gives
    Tamsin the lead back the same way; a word nobody answers asked about
    (member_system_text_step); the end entry: the clearing again. Returns
    its settled picture."""
    c.point(SECOND_PORTRAIT)
    pointed = c.settle("the pointer on the second portrait", [clearing], noise=ON_THE_MAP["noise"])
    c.right_click()
    menu = c.settle("the second member's menu", [pointed], noise=ON_THE_MAP["noise"], change=5000)
    # The menu keeps within the screen and hides entries that do not apply:
    # its Talk entry is found by its label.
    expect_words(c, menu, MEMBER_MENU, "Corwen", "the second member's menu's title", style=1)
    c.point(label_centre(c, menu, MEMBER_MENU, "Talk", "the second member's menu"))
    c.settle("the pointer at the member menu's Talk entry", [menu], noise=ON_THE_MAP["noise"])
    c.left_click()
    labelled = lambda now: not missing_words(c, now, SCREEN, "Goodbye", ink=1)
    talk = talk_until(c, "the talk with the second member's choices", labelled)
    if missing_words(c, talk, NAME_PLATE, "Tamsin", ink=TEXT_INKS):
        dump(c, {"member_talk": talk})
        raise Failed("the talk with the second member: 'Tamsin' not drawn on the leader's name plate %s" %
                     (NAME_PLATE,))
    name_plates_step(c, talk, "Tamsin", "the talk with the second member")
    # SAVE.097's members all may lead (a dead member's key is refused
    # without a word, as SAVE.098's Ilsa's would be).
    for key, name, other in (("3", "Ilsa", "Tamsin"), ("1", "Tamsin", "Ilsa")):
        c.point(IN_CHOICE_WINDOW)
        time.sleep(0.5)
        c.key(key)
        # Found in any ink, so that a name in a leftover ink fails as such.
        led = lambda now: (not missing_words(c, now, NAME_PLATE, name, ink=TEXT_INKS) and
                           missing_words(c, now, NAME_PLATE, other, ink=TEXT_INKS) and labelled(now))
        what = "key %s in the choice window" % key
        name_plates_step(c, talk_until(c, "%s: %s on the leader's name plate and the choices again" % (what, name),
                                       led), name, what)
    choices = c.settle("the choices of the talk with the second member", [], noise=IN_THE_TALK["noise"])
    choices = member_system_text_step(c, choices, labelled)
    end = label_centre(c, choices, SCREEN, "Goodbye", "the end entry of the talk with the second member", ink=1)
    c.point(end)
    c.settle("the pointer at the end entry", [], noise=IN_THE_TALK["noise"])
    c.left_click()
    c.point(MAP_REST)
    talk_until(c, "the clearing after the talk with the second member",
               lambda now: map_differing(now, clearing) <= ON_THE_MAP["change"])
    return c.settle("the clearing after the talk with the second member", [], **ON_THE_MAP)


def member_system_text_step(c, choices, labelled):
    """Right after keys 3 and 1 had the status band's member row drawn
    again, its point changes included (which leave ink 7 in force): Ask
    about a word, UNANSWERED_WORD typed, which no dictionary holds and
    Corwen does not answer: the game's own words for it (system text 510,
    a member's variant) in the talk's text area in ink 1 (SYSTEM_TEXT_INK,
    looked for in every ink, so that a leftover ink fails as such), on a
    ground they read on; Return: the choices again. Returns their shot."""
    what = "the unanswered word %r in the talk with the second member" % UNANSWERED_WORD
    text = system_text(c.texts.demo, 510)
    ask_about_word(c, choices, UNANSWERED_WORD, menu=SCREEN)
    shown = wait_for(c, what + ": system text 510", lambda now: inks_drawn(c, now, TALK_TEXT_AREA, text),
                     dump_as="system_text_510")
    in_own_ink(c, shown, TALK_TEXT_AREA, text, SYSTEM_TEXT_INK, what)
    for word in text.split():
        read_on_ground(c, shown, TALK_TEXT_AREA, word, SYSTEM_TEXT_INK, what)
    answer_talk_text(c, shown, what + ": the choices again", labelled)
    return c.settle(what + ": the choices again", [], noise=IN_THE_TALK["noise"])


def name_plates_step(c, shot, leader, what):
    """The conversation's two name plates, the leader's (`leader`) and
    Corwen's, print their names in ink 1 (NAME_PLATE_INK) on grounds they
    read on (read_on_ground)."""
    for plate, name, whose in ((NAME_PLATE, leader, "the leader's"), (PARTNER_PLATE, "Corwen", "the partner's")):
        step = "%s: %s name plate" % (what, whose)
        in_own_ink(c, shot, plate, name, NAME_PLATE_INK, step)
        read_on_ground(c, shot, plate, name, NAME_PLATE_INK, step)


def talk_until(c, what, ready, timeout=HANG_SECONDS):
    """Polls until ready(shot) holds through a talk at debug level 2: the
    event inspector's windows (each block of the partner's chains) closed
    with Space, a text that waits longer than a few seconds answered with
    Return. Returns the ready shot."""
    deadline = time.monotonic() + timeout
    acted = time.monotonic()
    while True:
        now = c.shot()
        if ready(now):
            return now
        if time.monotonic() > deadline:
            dump(c, {"talk_until": now})
            raise Failed("timeout waiting for %s" % what)
        if c.inspector_shown(now):
            c.key("space")
            acted = time.monotonic()
        elif time.monotonic() - acted > 4:
            c.key("Return")
            acted = time.monotonic()
        time.sleep(0.1)


def click_round_button(c, planned, what):
    """The pointer onto the round button, waited for there (the picture
    changes from `planned`), and a click: the round starts."""
    c.point(ROUND_BUTTON)
    c.settle(("the pointer on the round button " + what).strip(), [planned])
    c.left_click()


def participant_menu(c, square, before, what, label=None):
    """A right click on the square of the tactical window, and the
    participant menu settled; a right click lost on a loaded machine (no
    menu after RETRY_SECONDS, or no `label` drawn in the tactical window:
    the pointer on the square changes the picture too) is given again."""
    for attempt in range(3):
        c.right_click_at(square)
        try:
            menu = c.settle(what, [before], timeout=RETRY_SECONDS)
            if label is None or not missing_words(c, menu, TACTICAL, label):
                return menu
            if attempt == 2:
                return expect_words(c, menu, TACTICAL, label, what)
        except Failed:
            if attempt == 2:
                raise
        c.point(MAP_REST)
        time.sleep(0.5)


def game_pixel(c, shot, x, y):
    """The RGB bytes of game pixel (x, y) in a shot."""
    scale = c.geometry[2] // GAME_W
    at = y * scale * 3 * c.geometry[2] + 3 * x * scale
    return shot[at:at + 3]


def tactical_window_shown(c, shot, battle):
    """The tactical window's frame as in the battle's first shot: the top
    row of its border (TACTICAL_TOP_ROW, x 80 to 270), which no state of the
    window changes and the round's combat view covers."""
    return all(game_pixel(c, shot, x, TACTICAL_TOP_ROW) == game_pixel(c, battle, x, TACTICAL_TOP_ROW)
               for x in range(80, 270, 5))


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


def wait_for(c, what, test, timeout=HANG_SECONDS, dump_as="wait", why=None):
    """Polls until test(shot) holds; returns that shot. On a timeout, why(last
    shot) tells what the screen showed instead."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        now = c.shot()
        if test(now):
            return now
        time.sleep(0.05)
    dump(c, {dump_as: now})
    raise Failed("timeout waiting for %s%s" % (what, " (%s)" % why(now) if why else ""))


def wait_text_window(c, what, shown, timeout=HANG_SECONDS):
    """Polls until a text window is shown (or gone); returns that shot."""
    return wait_for(c, what, lambda now: text_window_shown(c, now) == shown, timeout, "text_window_wait")


def window_or_requester(c, shot):
    """A text window, the yes/no requester or the number requester shown."""
    return (text_window_shown(c, shot) or frame_shown(c, shot, YES_NO_FRAME) or
            frame_shown(c, shot, NUMBER_FRAME) or uniform_row(c, shot, *REQUESTER_ROW) is not None)


def stand_still(c, what, seconds=STAND_STILL):
    """The party stands still for `seconds` after the window of `what` was
    answered: no window or requester may come back meanwhile (each time step
    of the clock runs the chain of the party's square again). Returns the
    last shot."""
    deadline = time.monotonic() + seconds
    while True:
        now = c.shot()
        if window_or_requester(c, now):
            dump(c, {"came_back": now})
            raise Failed("a window came back while the party stood still after %s" % what)
        if time.monotonic() > deadline:
            return now
        time.sleep(0.1)


def close_and_stand(c, what):
    """Return on the open text window of `what` (after its 40-tick pause),
    the window gone, then stand_still; returns the settled map."""
    time.sleep(0.8)
    c.key("Return")
    wait_text_window(c, "the window of %s closed" % what, False)
    stand_still(c, what)
    return c.settle("the map after %s" % what, [], **ON_THE_MAP)


def touch_west(c, before, what):
    """Touch from the pop-up menu of the square west of the party (a door or
    a post the party stands against), the entry found by its label."""
    c.right_click_at(WEST_SQUARE)
    menu = c.settle("the pop-up menu of " + what, [before])
    c.point(label_centre(c, menu, MAP_MENU, "Touch", "the pop-up menu of " + what))
    pointed = c.settle("the pointer at Touch for " + what, [menu])
    c.left_click()
    return pointed


def narration_square(c, start):
    """Up held along the path until its Normal square's text window stops the
    walk, Return: standing there, no window comes back (the square tells its
    text once a visit). Then Left held: west of it the narration square's
    window, Return, and again nothing comes back while the party stands."""
    if text_window_shown(c, start):
        raise Failed("a text window on the map before any walk")
    c.x("xdotool", "keydown", "Up")
    try:
        wait_text_window(c, "the path square's window", True)
    finally:
        c.x("xdotool", "keyup", "Up")
    path = c.settle("the path square's window", [], steady=0.4)
    close_and_stand(c, "the path square's text")
    c.x("xdotool", "keydown", "Left")
    try:
        wait_text_window(c, "the narration square's window", True)
    finally:
        c.x("xdotool", "keyup", "Left")
    shown = c.settle("a text window west of the path", [], steady=0.4)
    if differing(shown, path) <= ON_THE_MAP["change"]:
        dump(c, {"path_window": path, "narration_window": shown})
        raise Failed("the window west of the path shows the path square's map")
    close_and_stand(c, "the narration square's text")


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


def inn_square(c, start):
    """Left held from the start along the path row until the inn's door at
    its western end stops the party; Touch on the door: the question; its
    first button (Take a room) clicked with the mouse; the done text closed
    with Return; then the sleep picture over the middle of the screen under
    the day's text window (the bottom rows of its stone frame, two colours),
    closed with Return: the map. Touch again: the question, its second
    button (Walk on); standing there, no window comes back; then the walk
    goes on east."""
    c.point(MAP_REST)
    c.x("xdotool", "keydown", "Left")
    try:
        at_door = c.settle("the party stopped by the inn's door", [start], steady=1.5, **ON_THE_MAP)
    finally:
        c.x("xdotool", "keyup", "Left")

    def ask(before):
        touch_west(c, before, "the inn's door")
        wait_for(c, "the inn's question", lambda now: uniform_row(c, now, *REQUESTER_ROW) is not None,
                 dump_as="no_inn")
        return c.settle("the inn's question", [], steady=0.4)

    asked = ask(at_door)
    # Off the first button and back.
    c.point(INSPECTOR_REST)
    away = c.settle("the pointer off the question", [asked])
    done = c.click(REQUESTER_YES, away, "the inn's done text", change=200)
    wait_text_window(c, "the inn's done text", True)
    time.sleep(0.8)  # a text window takes input after its 40-tick pause
    c.key("Return")
    deadline = time.monotonic() + HANG_SECONDS
    while True:
        shot = c.shot()
        inner, outer = (uniform_row(c, shot, y, *SLEEP_FRAME_ROWS[2:]) for y in SLEEP_FRAME_ROWS[:2])
        if text_window_shown(c, shot) and inner is not None and outer is not None and inner != outer:
            break
        if time.monotonic() > deadline:
            dump(c, {"no_sleep_picture": shot, "done": done})
            raise Failed("no sleep picture under a text window after the inn")
        time.sleep(0.05)
    time.sleep(0.8)
    c.key("Return")
    night = c.settle("the map after the night at the inn", [shot], change=200, **{"noise": ON_THE_MAP["noise"]})
    portraits_step(c, start, night, "the night at the inn")
    # The question again, answered "Walk on": nothing comes back while the
    # party stands at the door, and the walk goes on.
    asked = ask(night)
    c.point(INSPECTOR_REST)
    away = c.settle("the pointer off the question", [asked])
    c.click(REQUESTER_NO, away, "the map after Walk on", change=200, noise=ON_THE_MAP["noise"])
    c.point(MAP_REST)
    still = stand_still(c, "Walk on at the inn")
    c.hold("Right", 1.0)
    c.settle("the party walked on east from the inn", [still], change=200, noise=ON_THE_MAP["noise"])


def portraits_shown(c, shot):
    """The party slots whose strip in the status band shows a portrait:
    colours that the strip of the empty sixth slot (the band's own picture)
    does not hold. Each strip is read from its eighth column on: the
    portrait on its left (34 wide, 28 apart) and that member's splash of a
    life change (at 3 + 28 i, 32 wide) reach into its first columns, and
    portraits with a transparent ground leave them the band's own colours
    otherwise."""
    empty, _ = inside(c, shot, (MEMBER_STRIP_LEFT + 5 * MEMBER_STRIP + PORTRAIT_REACH, 194, MEMBER_ROW[2], 236))
    shown = []
    for k in range(5):
        x = MEMBER_STRIP_LEFT + k * MEMBER_STRIP
        strip, _ = inside(c, shot, (x + PORTRAIT_REACH, 194, x + MEMBER_STRIP, 236))
        if len(set(strip) - set(empty)) > 2:
            shown.append(k + 1)
    return shown


def portraits_step(c, before, after, what):
    """Every portrait of the status band before `what` is there after it (a
    member whose strip did not change is not drawn again, so a wiped
    portrait would stay wiped)."""
    if not portraits_shown(c, before) or portraits_shown(c, after) != portraits_shown(c, before):
        dump(c, {"portraits_before": before, "portraits_after": after})
        raise Failed("the status band shows the portraits of members %s after %s, of %s before it" %
                     (portraits_shown(c, after), what, portraits_shown(c, before)))


def field_differs(c, a, b, field):
    """Game pixels of the field (x0, y0, x1, y1, after the click point) in
    which two shots differ."""
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]
    x0, y0, x1, y1 = field[2:]
    return sum(1 for y in range(y0 * scale, y1 * scale, scale) for x in range(x0 * scale, x1 * scale, scale)
               if a[y * row + 3 * x:y * row + 3 * x + 3] != b[y * row + 3 * x:y * row + 3 * x + 3])


def drag_step(c, shown):
    """The torch taken off body place 4 and dropped on backpack slot 5: the
    place shows the picture behind it, the slot the torch."""
    carried = c.click(BODY_PLACE_4, shown, "the torch carried off place 4", **IN_THE_INVENTORY)
    c.click(BACKPACK_SLOT_5, carried, "the torch dropped in backpack slot 5", **IN_THE_INVENTORY)
    c.point(INVENTORY_REST)
    after = c.settle("the pointer off the lists")
    if field_differs(c, shown, after, BODY_PLACE_4) < 20 or field_differs(c, shown, after, BACKPACK_SLOT_5) < 20:
        dump(c, {"inventory": shown, "carried": carried, "after_drag": after})
        raise Failed("the torch did not move from body place 4 to backpack slot 5")
    return after


def hover_step(c, shown):
    """The pointer on backpack slot 5: the status line names the torch that
    lies there; back at rest, the inventory as it was but for the line."""
    c.point(BACKPACK_SLOT_5)
    wait_words(c, STATUS_LINE, "Torch", "the torch's name on hover")
    c.point(INVENTORY_REST)
    return c.settle("the pointer off the torch", **IN_THE_INVENTORY)


def relative_luminance(rgb):
    """The relative luminance (0 to 1) of a packed 0xRRGGBB colour."""
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    return (0.2126 * channel(rgb >> 16 & 255) + 0.7152 * channel(rgb >> 8 & 255) +
            0.0722 * channel(rgb & 255))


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


def stack_number(slot):
    """The game region of a backpack slot where the number of its stack is
    drawn."""
    return slot[2] - 2, slot[3] + 10, slot[4] + 2, slot[5] + 2


def remedies_step(c, shown):
    """The healing draught's item menu, Use: the draught's words in a text
    window, Return, the stack of 3 drawn as 2. The soothing salve's item
    menu, Use on, the leader chosen in the member window: the salve's
    words, Return, the stack of 2 down to one salve (no number drawn, the
    salve's picture as before). Returns the inventory after them."""
    def use(slot, entry, what, words, choose=None):
        c.right_click_at(slot[:2])
        menu = c.settle("the item menu of " + what, [shown], **IN_THE_INVENTORY)
        at = label_centre(c, menu, ITEM_MENU, entry, "the item menu of " + what)
        c.point(at)
        pointed = c.settle("the pointer at %s in the item menu of %s" % (entry, what), [menu], steady=0.3)
        c.left_click()
        if choose:
            wait_words(c, MEMBER_CHOICE, "Choose a member", "the member window for " + what)
            c.point(choose)
            time.sleep(0.3)
            c.left_click()
        wait_text_window(c, "the text window of " + what, True)
        wait_words(c, TEXT_BAND, words, "the text of " + what, ink=TEXT_WINDOW_INKS)
        time.sleep(0.8)  # a text window takes input after its 40-tick pause
        c.key("Return")
        wait_text_window(c, "the text window of %s closed" % what, False)
        c.point(INVENTORY_REST)
        return c.settle("the inventory after " + what, [pointed], **IN_THE_INVENTORY)

    expect_words(c, shown, stack_number(DRAUGHT_SLOT), "3", "the stack of healing draughts")
    expect_words(c, shown, stack_number(SALVE_SLOT), "2", "the stack of soothing salves")
    shown = use(DRAUGHT_SLOT, "Use", "the healing draught",
                "The draught warms you and mends what wounds there are")
    if missing_words(c, shown, stack_number(DRAUGHT_SLOT), "2"):
        dump(c, {"after_draught": shown})
        raise Failed("the stack of healing draughts is not drawn as 2 after one was drunk")
    before = shown
    shown = use(SALVE_SLOT, "on", "the soothing salve", "The salve soothes what wounds there are",
                MEMBER_CHOICE_LEADER)
    picture = SALVE_SLOT[:4] + (SALVE_SLOT[4], SALVE_SLOT[3] + 10)
    if (not missing_words(c, shown, stack_number(SALVE_SLOT), "2") or
            field_differs(c, before, shown, picture) > 0 or field_differs(c, before, shown, SALVE_SLOT) < 5):
        dump(c, {"before_salve": before, "after_salve": shown})
        raise Failed("the stack of soothing salves is not down to one salve after one was used")
    return shown


def formation_step(c, shown):
    """The conditions display (mode 3), its formation button: the battle
    formation window opens over the inventory, and its exit button closes it
    again, the conditions display back but for the pointer."""
    def press(at, before, what):
        # The pointer's move and the click reach the game in this order, so
        # only what the click brings is waited for.
        c.point(at)
        c.left_click()
        return c.settle(what, [before], **IN_THE_INVENTORY)

    conditions = press(MODE_3, shown, "the conditions display")
    window = press(FORMATION_BUTTON, conditions, "the formation window")
    closed = press(FORMATION_EXIT, window, "the formation window closed")
    if differing(closed, conditions) * 4 > differing(window, conditions):
        dump(c, {"conditions": conditions, "formation": window, "after_formation": closed})
        raise Failed("the formation window did not open and close from the conditions display")
    return closed


def examine_step(c, shown):
    """The wand's item menu (a right click on its slot), Examine: the examine
    window; its Details button: the details window over it; both closed with
    their buttons, the inventory back but for the pointer."""
    def press(at, before, what, button="1"):
        c.point(at)
        if button == "1":
            c.left_click()
        else:
            c.x("xdotool", "click", button)
        return c.settle(what, [before], **IN_THE_INVENTORY)

    menu = press(WAND_SLOT, shown, "the wand's item menu", "3")
    examine = press(WAND_EXAMINE, menu, "the examine window")
    details = press(EXAMINE_DETAILS, examine, "the details window")
    back = press(DETAILS_CLOSE, details, "the details window closed")
    closed = press(EXAMINE_CLOSE, back, "the examine window closed")
    if (differing(details, examine) < 2000 or differing(back, examine) * 4 > differing(details, examine) or
            differing(closed, shown) * 4 > differing(examine, shown)):
        dump(c, {"before_examine": shown, "examine": examine, "details": details, "after_examine": closed})
        raise Failed("the examine and details windows did not open and close from the wand's item menu")
    return closed


def exit_button_step(c, shot, what):
    """The exit button of a screen with the inventory half is drawn: its
    plate's light top row and dark bottom row, its face and its arrow's
    shaft, each of one colour and the four different."""
    x, y, w, h = EXIT_PLATE
    top = uniform_row(c, shot, y, x + 1, x + w - 1)
    bottom = uniform_row(c, shot, y + h - 1, x + 1, x + w - 1)
    shaft = uniform_row(c, shot, *EXIT_ARROW_SHAFT)
    face = game_pixel(c, shot, x + 4, y + 3)
    found = [top, bottom, face, shaft]
    if None in found or len(set(found)) != 4 or game_pixel(c, shot, x + w - 4, y + h - 4) != face:
        dump(c, {"exit_button": shot})
        raise Failed("no exit button drawn at (%d, %d) on %s" % (x, y, what))


def inventory_step(c, demo, on_map):
    """F1 opens the leader's inventory over the map; each single item of the
    backpack shows its own picture; the torch is carried
    from body place 4 into the backpack; the wand's examine and details
    windows open and close; a healing draught and a soothing salve are
    used; the formation window opens and
    closes; the exit button gives the map back
    (the map's animated tiles and the pointer aside)."""
    c.key("F1")
    c.point(INVENTORY_REST)
    shown = c.settle("the inventory after F1", [on_map], **ON_THE_MAP)
    backpack_pictures_step(c, demo, shown)
    exit_button_step(c, shown, "the inventory")
    shown = drag_step(c, shown)
    shown = hover_step(c, shown)
    shown = examine_step(c, shown)
    shown = remedies_step(c, shown)
    shown = formation_step(c, shown)
    closed = c.click(INVENTORY_EXIT, shown, "the map after the inventory's exit button", **ON_THE_MAP)
    if map_differing(closed, on_map) * 4 > map_differing(shown, on_map):
        dump(c, {"map_before_inventory": on_map, "inventory": shown, "after_inventory": closed})
        raise Failed("the map did not come back when the inventory's exit button was clicked")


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


def animation_square(c, east_first=True):
    """Right held until the hedge east of the walking course stops the party
    (the map stands still; left out when the party walks the hedge's column
    already), then Down held: on the animation square beside the hedge the
    animation plays over the middle of the view while the rest stands still,
    the screen fades to black and back to the map, and the walk goes on
    south off the square."""
    c.point(MAP_REST)
    if east_first:
        c.x("xdotool", "keydown", "Right")
        try:
            c.settle("the party at the hedge", [], **ON_THE_MAP)
        finally:
            c.x("xdotool", "keyup", "Right")
    c.x("xdotool", "keydown", "Down")
    try:
        deadline = time.monotonic() + HANG_SECONDS
        frames, last, black = 0, None, None
        while time.monotonic() < deadline and black is None:
            now = c.shot()
            if dark(now):
                black = now
            elif last is not None:
                a_in, a_out = inside(c, last, ANIMATION)
                b_in, b_out = inside(c, now, ANIMATION)
                changed_in = sum(1 for p, q in zip(a_in, b_in) if p != q)
                changed_out = sum(1 for p, q in zip(a_out, b_out) if p != q)
                if changed_in > len(a_in) // 4 and changed_out < len(a_out) // 100:
                    frames += 1
            last = now
        if black is None:
            dump(c, {"no_fade": last})
            raise Failed("no fade to black on the animation square")
        if frames < 2:
            dump(c, {"before_fade": last})
            raise Failed("%d animation frames seen over a still map before the fade" % frames)
        c.settle("the map after the fade", [black], **ON_THE_MAP)
    finally:
        c.x("xdotool", "keyup", "Down")


def window_over_scene(c, shot):
    """A text window whose border is not black (a fade or a filled map area
    is one black colour across the border's rows too)."""
    if not text_window_shown(c, shot):
        return False
    scale = c.geometry[2] // GAME_W
    y = 5 * scale * 3 * c.geometry[2]
    px = shot[y + 3 * 180 * scale:y + 3 * 180 * scale + 3]
    return max(px) > 24


def script_square(c):
    """From the hedge's column south of the animation square: Down held to
    the tree border, then Left held: two squares west, at the path's end,
    the script square's scene runs: the narrator's, Brannock's and Tamsin's
    text windows one after the other, each answered with Return (the
    narrator's over the view the party has after the scene, not the raised
    one); the fades
    around the picture and the filled map area, the animation, then the
    narration of the chain the script runs, answered with Return: the map
    again."""
    c.point(MAP_REST)
    c.hold("Down", 1.0)
    c.x("xdotool", "keydown", "Left")
    try:
        shown = wait_text_window(c, "the narrator's window of the script", True)
    finally:
        c.x("xdotool", "keyup", "Left")
    shown = narrator = c.settle("the narrator's window", [], steady=0.4)
    for what in ("Brannock's window", "Tamsin's window"):
        time.sleep(0.8)  # a text window takes input after its 40-tick pause
        c.key("Return")
        shown = c.settle(what, [shown], change=200, steady=0.4)
        if not window_over_scene(c, shown):
            dump(c, {"script_window": shown})
            raise Failed("no text window for %s" % what)
    time.sleep(0.8)
    c.key("Return")
    deadline = time.monotonic() + HANG_SECONDS
    black, now = False, shown
    while True:
        if time.monotonic() > deadline:
            dump(c, {"script_scene": now})
            raise Failed("no narration of the script's chain after the scene (faded to black: %s)" % black)
        now = c.shot()
        black = black or dark(now)
        if black and window_over_scene(c, now) and differing(now, shown) > 200:
            break
        time.sleep(0.05)
    chain = c.settle("the chain's narration", [], steady=0.4)
    time.sleep(0.8)
    c.key("Return")
    after = c.settle("the map after the script", [chain], **ON_THE_MAP)
    # The texts came over the view the party sees once the scene is over
    # (the party whole in it), not over the view the camera raised: the map
    # below the narrator's window is the map after the script, unshifted.
    cut = SCRIPT_WINDOW_BOTTOM * (c.geometry[2] // GAME_W) * 3 * c.geometry[2]
    if view_shift(c, after[:cut] + narrator[cut:], after, reach=0) != (0, 0):
        dump(c, {"narrator_window": narrator, "after_script": after})
        raise Failed("the narrator's window stood over another view than the party's after the scene")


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


def press(c, at, before, what, **after):
    """A click on `at` with the pointer moved there afresh from beside it: a
    window keeps the game's pointer within it, so the pointer seen may stand
    elsewhere than the X pointer, and a move onto the same place would bring
    no motion. The pointer must not stand at `at` in `before`."""
    c.point((at[0] + 24, at[1] - 16))
    time.sleep(0.1)
    c.point(at)
    pointed = c.settle("the pointer at " + what, [before], steady=0.3)
    c.left_click()
    return c.settle(what, [pointed], **after)


def answer_text(c, shown, what, test, dump_as):
    """Return on the text window of `shown` (it takes input only after its
    40-tick pause and drops what came before) until test(shot) holds; returns
    that shot."""
    for _ in range(8):
        time.sleep(0.8)
        c.key("Return")
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline:
            now = c.shot()
            if test(now):
                return now
            time.sleep(0.05)
    dump(c, {dump_as: now, dump_as + "_before": shown})
    raise Failed("timeout waiting for %s" % what)


def riddle_square(c):
    """From the script square's neighbour north of it, Left held until the
    short hedge west of it stops the party three rows south of the riddle
    square, then Up held onto it: the yes/no requester asks the riddle. Its
    first answer, by mouse, pays and sets the quest bit: the paid text
    window, closed with Return; standing on the square, nothing comes back
    (it asks once a visit). Returns the settled map."""
    # The script's text windows kept the game's pointer in their band; it
    # rests beside the requester's first button for the walk.
    c.point(RIDDLE_REST)
    c.x("xdotool", "keydown", "Left")
    try:
        c.settle("the party stopped by the short hedge", [], steady=1.0, **ON_THE_MAP)
    finally:
        c.x("xdotool", "keyup", "Left")
    c.x("xdotool", "keydown", "Up")
    try:
        wait_for(c, "the riddle's question", lambda now: frame_shown(c, now, YES_NO_FRAME), dump_as="riddle_wait")
    finally:
        c.x("xdotool", "keyup", "Up")
    asked = c.settle("the riddle's question", [], steady=0.4)
    paid = press(c, REQUESTER_YES, asked, "the text after the riddle's answer", steady=0.4)
    if frame_shown(c, paid, YES_NO_FRAME) or not text_window_shown(c, paid):
        dump(c, {"riddle": asked, "riddle_answered": paid})
        raise Failed("the riddle's first answer brought no text window")
    c.point(RIDDLE_REST)
    return close_and_stand(c, "the riddle's paid text")


def number_lock(c, beside):
    """From the riddle square (beside: the settled map there), Touch on the
    number lock's post west of it: the riddle carved on it in a text window,
    read and answered with Return, then its number requester. OK on the
    first 0: the shut text, closed with Return, and nothing comes back while
    the party stands; Touch again, the riddle again, and its answer counted
    out with single clicks on the slider's ">" arrow, each number read on
    the knob, then OK: the open text, closed with Return."""
    def ask(before):
        touch_west(c, before, "the lock's post")
        wait_text_window(c, "the riddle carved on the lock's post", True)
        riddle = c.settle("the riddle carved on the lock's post", [], steady=0.4)
        expect_words(c, riddle, TEXT_BAND, LOCK_RIDDLE, "the riddle carved on the lock's post", ink=TEXT_WINDOW_INKS)
        answer_text(c, riddle, "the number lock's requester", lambda now: frame_shown(c, now, NUMBER_FRAME),
                    "lock_wait")
        asked = c.settle("the number lock's requester", [], steady=0.4)
        expect_words(c, asked, NUMBER_KNOB, "0", "the number lock's requester at 0")
        return asked

    asked = ask(beside)
    shut = press(c, NUMBER_OK, asked, "the text after OK on 0", steady=0.4)
    if frame_shown(c, shut, NUMBER_FRAME) or not text_window_shown(c, shut):
        dump(c, {"lock": asked, "lock_zero": shut})
        raise Failed("OK on the number lock's requester brought no text window")
    expect_words(c, shut, TEXT_BAND, "The lock stays shut", "the lock's text after OK on 0", ink=TEXT_WINDOW_INKS)
    c.point(MAP_REST)
    shown = ask(close_and_stand(c, "the lock's shut text"))
    c.point(NUMBER_INCREASE)
    c.settle("the pointer on the slider's arrow", [shown], steady=0.3)
    for n in range(1, LOCK_ANSWER + 1):
        c.left_click()
        shown = wait_words(c, NUMBER_KNOB, str(n), "the knob at %d after %d clicks on the arrow" % (n, n))
        # The game drops a click that comes while it still handles the one
        # before (its input flushed after a click): the player counts at a
        # steady pace.
        time.sleep(ARROW_PACE)
    opened = press(c, NUMBER_OK, shown, "the text after OK on %d" % LOCK_ANSWER, steady=0.4)
    if frame_shown(c, opened, NUMBER_FRAME) or not text_window_shown(c, opened):
        dump(c, {"lock_shut": shut, "lock_open": opened})
        raise Failed("OK on %d brought no text window" % LOCK_ANSWER)
    expect_words(c, opened, TEXT_BAND, "The lock clicks open", "the lock's text after OK on %d" % LOCK_ANSWER,
                 ink=TEXT_WINDOW_INKS)
    answer_text(c, opened, "the open lock's text closed", lambda now: not text_window_shown(c, now), "lock_closed")


def answer_talk_text(c, shown, what, ready, why=lambda now: ""):
    """Return on the conversation's text until ready(shot) holds (the text
    takes input only after its 40-tick pause and drops what came before):
    Return again only while the picture has not moved on from the text's
    (a Return taken on a loaded machine may need long to show its
    outcome); returns the first shot that is ready. `why` says what the
    last shot lacked."""
    now = shown
    for _ in range(10):
        time.sleep(0.8)
        c.key("Return")
        pressed = time.monotonic()
        while True:
            if c.game.poll() is not None:
                raise Failed("KX-Main ended (code %d) waiting for %s" % (c.game.returncode, what))
            now = c.shot()
            if ready(now):
                return now
            waited = time.monotonic() - pressed
            if waited > 30 or (waited > 4 and differing(now, shown) < ON_THE_MAP["change"]):
                break
            time.sleep(0.1)
        if waited > 30:
            break
    dump(c, {"talk_wait": now, "talk_wait_before": shown})
    raise Failed("timeout waiting for %s%s" % (what, why(now)))


def corwen_menu(c, shown, what):
    """The right button on Corwen's square: his pop-up menu, settled."""
    c.right_click_at(CORWEN)
    return c.settle(what, [shown])


def talk_to_corwen(c, start):
    """Right held to the hedge (where the party stands already), Up held
    until Corwen stops the walk, as README.md leads there: F10 names the
    square where the party stands (CORWEN_STOP); the right
    button on his square opens his pop-up menu, Talk the conversation: his
    greeting over the darkened map, Return, the menu with its labels, the
    farewell topic, its text, Return: the map as before the talk (but for
    its animations); in a second talk "path" asked about brings twenty
    topics, the last reached by the scroll bar and answered, and the
    standard end entry at the list's end brings the map back."""
    c.hold("Right", 0.8)
    before = start
    for attempt in range(3):
        c.point(MAP_REST)
        # Up held until the view stops scrolling: the party stands in front
        # of him.
        hold_until_stopped(c, "Up", "the party stopped by Corwen", [start], **ON_THE_MAP)
        if not party_square_shown(c, CORWEN_STOP[0], CORWEN_STOP[1], "Corwen"):
            # On a loaded machine the view can stand still a second while
            # Up is held: the walk is taken up again, as a player would.
            if attempt == 2:
                dump(c, {"corwen_stop": c.shot()})
                raise Failed("F10 does not name square %d, %d where Corwen stopped the walk north" % CORWEN_STOP)
            said = f10_message(c)
            rows = [y for y in sorted(range(CORWEN_STOP[1], 80), key=lambda y: (y < 10, y)) if said("Y: %d" % y)]
            print("retry: F10 names another square than %d, %d (attempt %d: x %s, y %s); Up held again" %
                  (CORWEN_STOP + (attempt + 1, "33" if said("X: 33") else "not 33", rows[:1] or "?")), flush=True)
            continue
        # The map as the talks leave it: F10's message gone from the band.
        wait_for(c, "F10's message gone",
                 lambda now: missing_words(c, now, STATUS_MESSAGES, "Map:", ink=(1, 7)), HANG_SECONDS,
                 "f10_message")
        before = c.settle("the party beside Corwen", [], **ON_THE_MAP)
        menu = corwen_menu(c, before, "Corwen's pop-up menu")
        # The darkened map under the talk keeps its animated tiles and colours.
        try:
            # A menu without the Talk entry: the walk stopped short of him.
            expect_words(c, menu, MAP_MENU, MAP_MENU_TALK, "Corwen's pop-up menu")
            greeting = c.click(CORWEN_TALK, menu, "Corwen's greeting", **IN_THE_TALK)
            break
        except Failed:
            # Now and then, on a loaded machine, Talk leaves the menu open
            # (the click lost, or the walk stopped short of him): as a player
            # would, close the menu with the right button and try again.
            if attempt == 2 or c.game.poll() is not None:
                raise
            print("retry: no Talk entry or no greeting after it (attempt %d); the menu closed, Up held again" % (attempt + 1))
            c.right_click()
            c.point(MAP_REST)
            c.settle("the map after the menu", [], steady=1.0, **ON_THE_MAP)
    if differing(greeting, before) < ON_THE_MAP["change"]:
        dump(c, {"before_talk": before, "greeting": greeting})
        raise Failed("Talk showed no conversation")
    choices = talk_menu(c, greeting, "the conversation's menu")
    farewell = c.click(CORWEN_FAREWELL, choices, "Corwen's farewell", **IN_THE_TALK)
    # The map as before the talk: the darkened map under the talk, its
    # colours cycled, may differ from the farewell's picture in a window's
    # worth and still be the talk.
    map_back = lambda now: map_differing(now, before) <= ON_THE_MAP["change"]
    answer_talk_text(c, farewell, "the map after the talk", map_back,
                     lambda now: " (it differs from the one before the talk in %d pixels)" % map_differing(now, before))
    after = c.settle("the map after the talk", **ON_THE_MAP)
    if map_differing(after, before) > ON_THE_MAP["change"]:
        dump(c, {"before_talk": before, "after_talk": after})
        raise Failed("the map after the talk differs from the one before it in %d pixels" % map_differing(after, before))
    # Talked to again and left through the end entry: the map comes back.
    menu = corwen_menu(c, after, "Corwen's pop-up menu again")
    greeting = c.click(CORWEN_TALK, menu, "Corwen's second greeting", **IN_THE_TALK)
    choices = talk_menu(c, greeting, "the second talk's menu")
    choices = ford_step(c, choices)
    # Asked about "path", he offers twenty topics: the spring, the last but
    # one, is reached by the scroll bar and answered; the end entry closes
    # the list.
    choices = many_topics_step(c, choices)
    end = scroll_to_label(c, choices, "Goodbye", 1, "the end entry in the twenty topics' list")
    c.point(end)
    c.settle("the pointer at the end entry", [], noise=IN_THE_TALK["noise"])
    c.left_click()
    ended = wait_for(c, "the map after the end entry", map_back, HANG_SECONDS, "end_entry_wait")
    ended = c.settle("the map after the end entry", [], **ON_THE_MAP)
    if map_differing(ended, before) > ON_THE_MAP["change"]:
        dump(c, {"before_talk": before, "after_end": ended})
        raise Failed("the end entry left no map (%d pixels differ)" % map_differing(ended, before))


def scroll_to_label(c, shown, word, ink, step):
    """The conversation's list taller than the screen: the scroll bar's
    lower end clicked until `word` (in `ink`) is drawn among the entries;
    returns the label's centre."""
    for _ in range(12):
        px, rw, rh = region_pixels(c, shown, LONG_LIST)
        drawn = c.texts.drawn(word, ink=ink)
        at = word_at(px, rw, rh, drawn)
        if at is not None:
            return LONG_LIST[0] + at[0] + drawn[0] // 2, LONG_LIST[1] + at[1] + drawn[1] // 2
        c.point(LONG_LIST_PAGE_DOWN)
        time.sleep(0.3)
        c.left_click()
        c.point(LONG_LIST_REST)
        shown = c.settle(step, [], noise=IN_THE_TALK["noise"])
    return label_centre(c, shown, LONG_LIST, word, step, ink=ink)


def ask_about_word(c, choices, word, menu=TALK_MENU):
    """Ask about a word from the conversation's menu (its labels in the
    region `menu`), the dictionary window's Type button, WORD typed and
    Return; the pointer then rests beside the list."""
    ask = label_centre(c, choices, menu, "word", "the conversation's menu", ink=1)
    c.point(ask)
    c.settle("the pointer at Ask about a word", [choices], noise=IN_THE_TALK["noise"])
    c.left_click()
    window = wait_words(c, SCREEN, "Type", "the dictionary window for \"%s\"" % word)
    c.point(label_centre(c, window, SCREEN, "Type", "the dictionary window for \"%s\"" % word))
    time.sleep(0.3)
    c.left_click()
    # The word input's cursor blinks: the typed word is waited for.
    time.sleep(1.0)
    c.key(*word)
    wait_words(c, SCREEN, word, "\"%s\" typed in the dictionary window" % word)
    c.key("Return")
    c.point(LONG_LIST_REST)


def ford_step(c, choices):
    """Ask about a word, the dictionary window's Type button, "ford" (the
    word his answer about the road north names) typed and Return: his
    answer in the text area, Return: his choices again. Returns their
    shot."""
    ask_about_word(c, choices, "ford")
    answer = wait_words(c, SCREEN, "The ford is shallow in summer but not after rain", "his answer to \"ford\"", ink=2)
    labelled = lambda now: all(not missing_words(c, now, TALK_MENU, label, ink=ink) for label, ink in CORWEN_LABELS)
    answer_talk_text(c, answer, "his choices after \"ford\"", labelled)
    return c.settle("his choices after \"ford\"", [], noise=IN_THE_TALK["noise"])


def many_topics_step(c, choices):
    """Ask about a word, the dictionary window's Type button, "path" typed
    and Return: his answer in the text area, Return: his twenty topics, the
    demo's places and people from "The road north" to "Goodbye for now", a
    list taller than the screen; paged down by its scroll bar until "The
    spring" shows, chosen: his answer about it, Return: the list again (two
    topics from its middle, seen however far it is paged). Returns its
    shot."""
    ask_about_word(c, choices, "path")
    listed = lambda now: not missing_words(c, now, LONG_LIST, "Ostra Hesk", ink=2)
    answer = wait_words(c, SCREEN, "The path has a story at every bend", "his answer to \"path\"", ink=2)
    shown = answer_talk_text(c, answer, "the twenty topics", listed)
    shown = c.settle("the twenty topics", [], noise=IN_THE_TALK["noise"])
    spring = scroll_to_label(c, shown, "spring", 2, "the spring among the twenty topics")
    c.point(spring)
    pointed = c.settle("the pointer at the spring's topic", [], noise=IN_THE_TALK["noise"])
    c.left_click()
    answer = wait_words(c, SCREEN, "Mind the snare beside it", "his answer about the spring", ink=2)
    return answer_talk_text(c, answer, "the twenty topics' list after his answer", listed)


def talk_menu(c, greeting, what):
    """Return on Corwen's greeting until the conversation's menu shows its
    labels: his three topics and the standard end entry. Returns the menu's
    settled picture."""
    def labelled(now):
        return all(not missing_words(c, now, TALK_MENU, label, ink=ink) for label, ink in CORWEN_LABELS)

    def why(now):
        missing = [w for label, ink in CORWEN_LABELS for w in missing_words(c, now, TALK_MENU, label, ink=ink)]
        return ": the labels %s not drawn in the game region %s" % (" ".join(repr(w) for w in missing), TALK_MENU)

    shown = answer_talk_text(c, greeting, what + " with its labels", labelled, why)
    menu = c.settle(what, [greeting], noise=IN_THE_TALK["noise"])
    if not labelled(menu):
        dump(c, {"talk_menu": menu})
        raise Failed("the labels of %s went%s" % (what, why(menu)))
    return menu


def loot_step(c, before):
    """Touch from the pop-up menu of the hedge square west of Corwen: he
    joins and leaves with his goods, and the loot screen opens; the letter
    and the greatsword are carried from loot slots 3 and 1 into backpack
    slots 6 and 7; the exit button asks whether to leave the rest, and Yes
    gives the map back."""
    c.right_click_at(LEAVE_SQUARE)
    menu = c.settle("the leave square's pop-up menu", [before])
    # The loot screen may already show when the click settles, its animated
    # item moving.
    c.click(LEAVE_TOUCH, menu, "the menu closed", noise=LOOT_NOISE)
    c.point(INVENTORY_REST)
    # Corwen's goods include an animated item: the loot screen is never
    # quite still.
    loot = shown = c.settle("the loot screen with the pointer at rest", [menu, before], change=ON_THE_MAP["change"],
                            noise=LOOT_NOISE)
    exit_button_step(c, loot, "the loot screen")
    for slot, target, what in ((LOOT_SLOT_3, BACKPACK_SLOT_6, "the letter"),
                               (LOOT_SLOT_1, BACKPACK_SLOT_7, "the greatsword")):
        # Corwen's goods include an animated item: the loot screen is never
        # quite still.
        carried = c.click(slot, shown, what + " carried", noise=LOOT_NOISE, change=IN_THE_INVENTORY["change"])
        c.click(target, carried, what + " put into the backpack", noise=LOOT_NOISE,
                change=IN_THE_INVENTORY["change"])
        c.point(INVENTORY_REST)
        # The status band under the screen may still change (its line
        # follows what the pointer passed over); the slots are compared below.
        after = c.settle("the pointer off the lists", noise=LOOT_NOISE)
        if field_differs(c, shown, after, slot) < 20 or field_differs(c, shown, after, target) < 20:
            dump(c, {"loot": shown, "loot_carried": carried, "after_loot_carry": after})
            raise Failed("%s did not move from the loot window into the backpack" % what)
        shown = after
    requester = c.click(INVENTORY_EXIT, shown, "the question whether to leave the rest", noise=LOOT_NOISE)
    c.point(REQUESTER_YES)
    c.settle("the pointer on Yes", [requester], noise=LOOT_NOISE)
    c.left_click()
    # The loot screen without the question may stand a while on a loaded
    # machine before the map replaces it: the map is waited for.
    map_back = lambda now: map_differing(now, before) * 4 <= map_differing(loot, before)
    wait_for(c, "the map after the loot screen", map_back, HANG_SECONDS, "loot_exit_wait")
    back = c.settle("the map after the loot screen", [], **ON_THE_MAP)
    if map_differing(back, before) * 4 > map_differing(loot, before):
        dump(c, {"before_loot": before, "loot": loot, "after_loot": back})
        raise Failed("the map did not come back after the loot screen")


def merchant_step(c, before):
    """Touch from the pop-up menu of the merchant's hedge square: his
    greeting closed with Return, the merchant screen; the torch slot's menu,
    Buy, OK on the amount and Yes on the price: the done text closed with
    Return; the exit button gives the map back."""
    c.right_click_at(MERCHANT_SQUARE)
    menu = c.settle("the merchant's pop-up menu", [before])
    expect_words(c, menu, MAP_MENU, "Touch", "the merchant's pop-up menu")
    c.click(MERCHANT_TOUCH, menu, "the menu closed")
    wait_text_window(c, "the merchant's greeting", True)
    wait_words(c, TEXT_BAND, "Fine wares for the road", "the merchant's greeting", ink=TEXT_WINDOW_INKS)
    time.sleep(0.8)  # a text window takes input after its 40-tick pause
    c.key("Return")
    c.point(INVENTORY_REST)
    screen = c.settle("the merchant screen", [before], change=ON_THE_MAP["change"], noise=LOOT_NOISE)
    exit_button_step(c, screen, "the merchant screen")
    c.right_click_at(STOCK_SLOT_2[:2])
    stock_menu = c.settle("the stock slot's menu", [screen])
    expect_words(c, stock_menu, STOCK_MENU, "Buy", "the stock slot's menu")
    amount = c.click(STOCK_BUY, stock_menu, "the amount requester")
    expect_words(c, amount, NUMBER_REQUESTER, "How many? OK", "the amount requester")
    price = c.click(NUMBER_OK, amount, "the price question")
    expect_words(c, price, YES_NO, "Pay gold? Yes No", "the price question")
    c.click(REQUESTER_YES, price, "the torch bought")
    wait_text_window(c, "the merchant's done text", True)
    time.sleep(0.8)
    c.key("Return")
    c.point(INVENTORY_REST)
    bought = c.settle("the merchant screen after buying", [price], noise=LOOT_NOISE)
    back = c.click(INVENTORY_EXIT, bought, "the map after the merchant", **ON_THE_MAP)
    if map_differing(back, before) * 4 > map_differing(screen, before):
        dump(c, {"before_merchant": before, "merchant": screen, "after_merchant": back})
        raise Failed("the map did not come back after the merchant screen")
    return back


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


def crate_step(c, start):
    """Right held against the hedge; Touch from the pop-up menu of the crate
    on the hedge square beside the party: its text window, whose glyphs
    stand out from the darkened scene behind them, closed with
    Return, the chest screen, the herb of its slot 1 carried into backpack
    slot 6, and the emptied crate's screen closes by itself: the map."""
    c.point(MAP_REST)
    hold_until_stopped(c, "Right", "the party held against the hedge", [start], **ON_THE_MAP)
    before = c.settle("the party at the hedge", [start], **ON_THE_MAP)
    c.right_click_at(CRATE_SQUARE)
    menu = c.settle("the crate's pop-up menu", [before])
    expect_words(c, menu, MAP_MENU, "Touch", "the crate's pop-up menu")
    c.click(CRATE_TOUCH, menu, "the menu closed")
    wait_text_window(c, "the crate's text", True)
    words = "An old crate with a loose lid"
    shot = wait_words(c, TEXT_BAND, words, "the crate's text", ink=TEXT_WINDOW_INKS)
    # Like a sign's or a lock's, the crate's words stand over the scene the
    # text window darkens by half: they must stand out from it.
    contrast = text_contrast(c, shot, TEXT_BAND, words, TEXT_WINDOW_INKS)
    if contrast is None or contrast < TEXT_CONTRAST:
        dump(c, {"crate_text": shot})
        raise Failed("the crate's text stands out from its ground by %s, less than %.1f" %
                     ("nothing" if contrast is None else "%.2f" % contrast, TEXT_CONTRAST))
    time.sleep(0.8)  # a text window takes input after its 40-tick pause
    c.key("Return")
    c.point(INVENTORY_REST)
    crate = c.settle("the crate's chest screen", [before], change=ON_THE_MAP["change"], noise=LOOT_NOISE)
    exit_button_step(c, crate, "the crate's chest screen")
    carried = c.click(LOOT_SLOT_1, crate, "the herb carried", **IN_THE_INVENTORY)
    back = c.click(BACKPACK_SLOT_6, carried, "the map after the crate", **ON_THE_MAP)
    if map_differing(back, before) * 4 > map_differing(crate, before):
        dump(c, {"before_crate": before, "crate": crate, "after_crate": back})
        raise Failed("the emptied crate's screen did not close by itself")
    return back


def portrait_drop_step(c, shown, slot, target, what):
    """On a screen with the leader's backpack (`shown`, the pointer at rest):
    the item of backpack slot `slot` carried and dropped by a click on the
    leader's portrait: the slot empties and the item shows in backpack slot
    `target`, where the backpack puts it; returns the settled screen."""
    carried = c.click(slot, shown, what + " carried", noise=LOOT_NOISE)
    c.point(LEADER_PORTRAIT)
    pointed = c.settle(what + " over the leader's portrait", [carried], noise=LOOT_NOISE)
    c.left_click()
    c.point(INVENTORY_REST)
    after = c.settle(what + " dropped on the leader's portrait", [pointed], noise=LOOT_NOISE)
    if field_differs(c, shown, after, slot) < 20 or field_differs(c, shown, after, target) < 20:
        dump(c, {"before_portrait_drop": shown, "portrait_drop_carried": carried, "after_portrait_drop": after})
        raise Failed("%s dropped on the leader's portrait did not move from its backpack slot into the first empty one"
                     % what)
    return after


def locks_step(c, home):
    """From beside the crate (home: the settled map there) five squares north
    along the hedge to the lock stand. Touch on the door north-east of it:
    its lock text closed with Return, the door's lock screen; the key carried
    from backpack slot 17 onto the padlock: the open text, Return, the map.
    Touch on the chest east of it: its lock screen (another picture in the
    lock window, the padlock's pixels at its other place, the same inventory
    half), the key onto its padlock, the open text, Return, the chest screen
    with its items; the moon ring dropped from the backpack onto the
    leader's portrait; its exit button: the map. Once the door opened, its
    hedge square shows the archway; a square north, the party walks east
    through it onto the grass beyond the hedge and back. Then back beside
    the crate; returns the settled map there."""
    # From the lock stand the door is the square north-east of the party
    # (its centre and the Touch entry of its pop-up menu) and the chest the
    # square east, where the crate shows from the path row (CRATE_SQUARE,
    # CRATE_TOUCH). On the lock screens the padlock (32 x 32 at (50, 112) on
    # the door's, at (50, 50) on the chest's: its centre and top left
    # corner; its box lets the picture show through, the padlock's own
    # pixels are the same on both), the inventory half's backpack slot 17
    # (16 x 20 at (281, 96)), the key's, and as fields (see field_differs)
    # the lock window below its title and the inventory half above the
    # status line.
    stand_rows = 5
    door_square, door_touch = (188, 81), (237, 68)
    door_field = door_square + (180, 73, 196, 89)
    door_padlock, chest_padlock, padlock_pixels = (66, 128, 50, 112), (66, 66, 50, 50), 250
    key_slot = (289, 106, 281, 96, 297, 116)
    lock_window, inventory_half = (0, 0, 0, 12, 135, 192), (0, 0, 135, 0, 360, 168)
    # The game rows of the party's square and the view's columns west of its
    # figure: at home the path row, which a walk along the party's column
    # shifts by 16 rows a square and leaves as it was.
    party_rows, west_of_party = (89, 105), (0, 150)
    scale = c.geometry[2] // GAME_W
    row = 3 * c.geometry[2]

    def rows_north(now):
        """How many squares north of home's row the party stands in `now`:
        the shift of the view's rows under which home's band of the party's
        square west of its figure is found again (where at least 6 of its
        rows stay in the map area: a walk a square too far is found too);
        None under none."""
        x0, x1 = (3 * v * scale for v in west_of_party)
        for n in range(-(party_rows[0] + 10) // 16, (202 - party_rows[1]) // 16 + 1):
            band = [y for y in range(party_rows[0] * scale, party_rows[1] * scale)
                    if 0 <= y + 16 * n * scale < 192 * scale]
            if len(band) < 6 * scale:
                continue
            shift = 16 * n * scale * row
            same = sum(1 for y in band
                       if home[y * row + x0:y * row + x1] == now[y * row + shift + x0:y * row + shift + x1])
            if same >= 0.9 * len(band):
                return n
        return None

    def walk(now, rows, what):
        """From the settled map `now` (the pointer east of the party), Up or
        Down held for about the walk to `rows` squares north of home (the
        first square is taken at the press, each further one 24 ticks
        later), then single presses until the view's rows show the party
        there; returns the settled map."""
        for _ in range(8):
            at = rows_north(now)
            if at is None:
                dump(c, {"column_home": home, "column_walk": now})
                raise Failed("the party left the crate's column on the way to %s" % what)
            if at == rows:
                return now
            c.hold("Up" if rows > at else "Down", 0.25 + 0.4 * (abs(rows - at) - 1))
            now = c.settle(what, [], **ON_THE_MAP)
        dump(c, {"column_home": home, "column_walk": now})
        raise Failed("the party stands %s squares north of the crate's row, not %d" % (rows_north(now), rows))

    def touch(before, square, entry, what, text):
        """The right button on a square beside the party, Touch from its
        pop-up menu, the lock's text window closed with Return: the lock
        screen settled with the pointer at rest."""
        c.right_click_at(square)
        menu = c.settle("the pop-up menu of " + what, [before])
        expect_words(c, menu, MAP_MENU, "Touch", "the pop-up menu of " + what)
        c.point(entry)
        c.settle("the pointer at Touch for " + what, [menu])
        c.left_click()
        wait_text_window(c, "the text of " + what, True)
        wait_words(c, TEXT_BAND, text, "the lock text of " + what, ink=TEXT_WINDOW_INKS)
        time.sleep(0.8)  # a text window takes input after its 40-tick pause
        c.key("Return")
        c.point(INVENTORY_REST)
        return c.settle(what + "'s lock screen", [before], change=ON_THE_MAP["change"], noise=LOOT_NOISE)

    def open_lock(lock, padlock, what, rest, noise):
        """The key carried from backpack slot 17 and dropped on the padlock,
        the opened lock's text window closed with Return: the settled
        picture after it (what may change while it stands: `noise`), the
        pointer at `rest`."""
        carried = c.click(key_slot, lock, "the key carried on " + what, noise=LOOT_NOISE)
        if field_differs(c, lock, carried, key_slot) < 20:
            dump(c, {"lock": lock, "key_carried": carried})
            raise Failed("no key taken from backpack slot 17 on %s" % what)
        c.point(padlock[:2])
        pointed = c.settle("the key over the padlock of " + what, [carried])
        c.left_click()
        opened = wait_text_window(c, "the open text of " + what, True)
        time.sleep(0.8)
        c.key("Return")
        c.point(rest)
        return c.settle("the screen after the open text of " + what, [opened, pointed],
                        change=ON_THE_MAP["change"], noise=noise)

    def padlocks_alike(a, b):
        """Game pixels equal in a's door padlock and b's chest padlock."""
        def px(shot, at, x, y):
            i = (at[3] + y) * scale * row + 3 * (at[2] + x) * scale
            return shot[i:i + 3]

        return sum(1 for y in range(32) for x in range(32) if px(a, door_padlock, x, y) == px(b, chest_padlock, x, y))

    before = walk(home, stand_rows, "the party at the lock stand")
    door = touch(before, door_square, door_touch, "the door", "A heavy lock bars the door")
    exit_button_step(c, door, "the door's lock screen")
    back = open_lock(door, door_padlock, "the door", INSPECTOR_REST, ON_THE_MAP["noise"])
    if map_differing(back, before) * 4 > map_differing(door, before):
        dump(c, {"before_door": before, "door": door, "after_door": back})
        raise Failed("the map did not come back after the door opened")
    # The opened door's hedge square is an archway now: most of its
    # pixels differ from the hedge's.
    arch = field_differs(c, before, back, door_field)
    if arch < 16 * 16 // 3:
        dump(c, {"before_door": before, "after_door": back})
        raise Failed("the door's square shows the hedge still after the door opened (%d of its 256 game pixels "
                     "changed)" % arch)
    lock = touch(back, CRATE_SQUARE, CRATE_TOUCH, "the chest", "An iron chest with a rusty lock")
    exit_button_step(c, lock, "the chest's lock screen")
    if (field_differs(c, door, lock, lock_window) < 1000 or field_differs(c, door, lock, inventory_half) > 200 or
            field_differs(c, back, lock, inventory_half) < 5000 or padlocks_alike(door, lock) < padlock_pixels):
        dump(c, {"door": door, "chest_lock": lock, "after_door": back})
        raise Failed("the door's and the chest's lock screens do not show two pictures, each with its padlock, "
                     "beside one inventory half")
    chest = open_lock(lock, chest_padlock, "the chest", INVENTORY_REST, LOOT_NOISE)
    if field_differs(c, lock, chest, lock_window) < 1000:
        dump(c, {"chest_lock": lock, "chest": chest})
        raise Failed("no chest screen after the chest's lock opened")
    exit_button_step(c, chest, "the chest screen")
    dropped = portrait_drop_step(c, chest, RING_SLOT, BACKPACK_SLOT_7, "the moon ring")
    shut = c.click(INVENTORY_EXIT, dropped, "the map after the chest", **ON_THE_MAP)
    if map_differing(shut, before) * 4 > map_differing(chest, before):
        dump(c, {"before_chest": before, "chest": chest, "after_chest": shut})
        raise Failed("the chest screen's exit button did not give the map back")
    # A square north, then east through the archway onto the grass beyond
    # the hedge, and back west into the crate's column.
    north = walk_squares(c, shut, (0, -1), "the square west of the door")
    beyond = walk_squares(c, north, (2, 0), "the grass beyond the archway")
    west = walk_squares(c, beyond, (-2, 0), "the square west of the door again")
    return walk(west, 0, "the party back beside the crate")


def close_welcome(c, welcome):
    """The welcome's text window closed with Return after its pause: the
    map's settled picture, which differs from the welcome in the window's
    band and below it (the map was not shown under the welcome)."""
    time.sleep(0.8)  # the window takes input after a 40-tick pause
    c.key("Return")
    shown = c.settle("map 300 after the welcome", [welcome], **ON_THE_MAP)
    # The window kept the pointer within its band: a move off the resting
    # place and back brings the game's pointer there again.
    c.point((MAP_REST[0] + 16, MAP_REST[1]))
    time.sleep(0.2)
    c.point(MAP_REST)
    band = 3 * c.geometry[2] * (WELCOME_BAND[1] * c.geometry[2] // GAME_W)
    if differing(welcome[:band], shown[:band]) < WELCOME_BAND[0]:
        dump(c, {"welcome": welcome, "after_welcome": shown})
        raise Failed("the welcome's window band did not change when it closed")
    return shown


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


def new_game(c, demo, label, at_menu=None):
    """A start of KX-Main, New game answered Yes, the welcome read and
    closed: the map's settled picture. at_menu: a step taken at the
    start-up menu first, which returns the menu's settled picture."""
    c.start_game(demo, label)
    menu = c.settle("the start-up menu of the %s start" % label)
    expect_words(c, menu, MAIN_MENU, "New game Load game Quit", "the start-up menu of the %s start" % label)
    if at_menu:
        menu = at_menu(c, menu)
    # The pointer follows the mouse: a tick's input is delivered while the
    # game waits, not dropped inside its drawing.
    requester = c.click(STARTUP_NEW_GAME, menu, "the new-game requester")
    expect_words(c, requester, YES_NO, "Start a new game? Yes No", "the new-game requester")
    welcome = c.click(REQUESTER_YES, requester, "the welcome", change=ON_THE_MAP["change"])
    close_welcome(c, welcome)
    return c.settle("map 300 with the pointer at rest", [requester, welcome], **ON_THE_MAP)


def saved_picture_step(c, walked, walked_shots, loaded, what):
    """The map after a Continue (loaded) is the one shot before the save
    (walked), equal but for the animated tiles: pixels seen changing in
    either set of shots. More shots are taken while any other pixel
    differs, so a tile that had not moved yet is found; a real difference
    stays. Returns the last shot taken."""
    animated = moving(walked_shots)
    scale = c.geometry[2] // GAME_W
    x0, y0, x1, y1 = (v * scale for v in PARTY_FIGURE)

    def in_figure(i):
        x, y = i // 3 % c.geometry[2], i // 3 // c.geometry[2]
        return x0 <= x < x1 and y0 <= y < y1

    deadline = time.monotonic() + HANG_SECONDS
    while True:
        if len(animated) > len(loaded) // 3 // 20:
            raise Failed("%d of the map's pixels keep changing: nothing left to compare" % len(animated))
        differ = [i for i in range(0, len(loaded), 3)
                  if i not in animated and loaded[i:i + 3] != walked[i:i + 3] and not in_figure(i)]
        if not differ:
            return loaded
        if time.monotonic() > deadline:
            dump(c, {"before_save": walked, "after_continue": loaded})
            raise Failed("the picture after %s differs from the one before the save in %d pixels (first at "
                         "window pixel %d)" % (what, len(differ), differ[0] // 3))
        previous, loaded = loaded, c.shot()
        animated |= moving([previous, loaded])


def save_game(c, menu, slot, name, what):
    """Save game from the main menu (`menu` its settled picture): the slot
    list, the slot at `slot`, `name` typed into its name input and Return.
    Returns the slot list's picture."""
    slots = c.click(GAME_SAVE, menu, "the saved-game list for " + what)
    expect_words(c, slots, SAVE_LIST, "Save in which slot?", "the saved-game list for " + what)
    # The name input's cursor blinks: its prompt, then the typed name, are
    # waited for, not a still picture.
    c.point(slot)
    c.settle("the pointer at " + what, [slots])
    c.left_click()
    wait_words(c, SAVE_LIST, "Name of the saved game:", "the name input of " + what)
    c.key(*name)
    wait_words(c, SAVE_LIST, name, "the typed name in the name input of " + what)
    c.key("Return")
    return slots


def closed_window_step(c, demo):
    """The window closed as its close button does (the request a window
    manager sends) in the middle of a game: KX-Main ends, without the
    temporary saved game of Quit (SAVES/SAVE.100) and with SETUP.INI
    still naming the save of slot 1."""
    c.screen.close_window(int(c.window))
    code = c.wait_game_end(timeout=HANG_SECONDS, after="the window was closed")
    if code not in (0, 1):
        raise Failed("KX-Main ended with code %d after its window was closed" % code)
    if find_file(demo, "SAVES/SAVE.100"):
        raise Failed("closing the window wrote the temporary saved game SAVES/SAVE.100")
    if saved_game_nr(demo) != "1":
        raise Failed("SETUP.INI SAVED_GAME_NR is %r after the window was closed, not 1" % saved_game_nr(demo))


def continue_game(c, demo, label):
    """A start of KX-Main and Continue at its start-up menu: the menu's
    settled picture and the game in progress's map, settled with the
    pointer at rest on it."""
    c.start_game(demo, label)
    menu = c.settle("the start-up menu of the %s start" % label)
    expect_words(c, menu, MAIN_MENU, "Continue New game Load game Quit", "the start-up menu of the %s start" % label)
    c.click(STARTUP_CONTINUE, menu, "the saved game after Continue", **ON_THE_MAP)
    c.point(MAP_REST)
    return menu, c.settle("the loaded map with the pointer at rest", [menu], **ON_THE_MAP)


def status_band_step(c, shot):
    """The status band under the map shows the leader's portrait and bars:
    the leader's strip holds colours that the strip of the empty third slot
    (the band's own picture) does not."""
    leader, _ = inside(c, shot, (4, 194, 32, 236))
    empty, _ = inside(c, shot, (60, 194, 88, 236))
    if not set(leader) - set(empty):
        dump(c, {"status_band": shot})
        raise Failed("the status band shows no portrait of the leader")


def member_menu_step(c, on_map):
    """A right click on the leader's portrait opens the member menu at the
    pointer + (5, -40) (its corner's field changes, the map's just above
    and left of it stays); its Inventory entry opens the leader's inventory
    and the inventory's exit button gives the map back (but for the map's
    animated tiles and the pointer). Returns the settled map."""
    c.point(LEADER_PORTRAIT)
    pointed = c.settle("the pointer on the leader's portrait", [on_map], noise=ON_THE_MAP["noise"])
    c.right_click()
    menu = c.settle("the member menu", [pointed], noise=ON_THE_MAP["noise"], change=5000)
    expect_words(c, menu, MEMBER_MENU, "Inventory", "the member menu")

    def share(field):
        x0, y0, x1, y1 = field[2:]
        return field_differs(c, pointed, menu, field) / ((x1 - x0) * (y1 - y0))

    if share(MEMBER_MENU_CORNER) < 0.5 or share(MEMBER_MENU_ABOVE) > 0.2 or share(MEMBER_MENU_LEFT) > 0.2:
        dump(c, {"before_member_menu": pointed, "member_menu": menu})
        raise Failed("no member menu at the pointer + (5, -40) after a right click on the leader's portrait")
    c.click(MEMBER_MENU_INVENTORY, menu, "the inventory from the member menu", change=ON_THE_MAP["change"],
            noise=ON_THE_MAP["noise"])
    c.point(INVENTORY_REST)
    shown = c.settle("the inventory from the member menu with the pointer at rest", [on_map], **ON_THE_MAP)
    closed = c.click(INVENTORY_EXIT, shown, "the map after the member menu's inventory", **ON_THE_MAP)
    if map_differing(closed, on_map) * 4 > map_differing(shown, on_map):
        dump(c, {"map_before_member_menu": on_map, "member_inventory": shown, "after_member_inventory": closed})
        raise Failed("the member menu's Inventory entry did not open an inventory whose exit button gives the map back")
    return closed


def play(c, demo):
    start = new_game(c, demo, "first", at_menu=videos_step)
    status_band_step(c, start)
    member_menu_step(c, start)
    c.hold("Down", 1.0)
    c.hold("Right", 1.0)
    c.point(MAP_REST)
    walked = c.settle("the party moved by the arrow keys", [start], **ON_THE_MAP)
    walked_shots = c.samples(4)

    c.key("Escape")
    in_game_menu = c.settle("the main menu over the game", [walked], change=ON_THE_MAP["change"])
    # The pop-up menu's title in the FAT style, its entries in NORS.
    expect_words(c, in_game_menu, MAIN_MENU, "Main menu", "the main menu over the game's title", style=1)
    expect_words(c, in_game_menu, MAIN_MENU, "Continue Load game Save game Options Quit",
                 "the main menu over the game")
    slots = save_game(c, in_game_menu, FIRST_SLOT, "abc", "the first slot")
    deadline = time.monotonic() + HANG_SECONDS
    while time.monotonic() < deadline and not (find_file(demo, "SAVES/SAVE.001") and saved_game_nr(demo) == "1"):
        time.sleep(0.2)
    if not find_file(demo, "SAVES/SAVE.001"):
        raise Failed("SAVES/SAVE.001 not written")
    if saved_game_nr(demo) != "1":
        raise Failed("SETUP.INI SAVED_GAME_NR is %r, not 1" % saved_game_nr(demo))
    menu_again = c.settle("the main menu after the save", [slots])
    quit_requester = c.click(GAME_QUIT, menu_again, "the quit requester")
    expect_words(c, quit_requester, YES_NO, "Really quit the game? Yes No", "the quit requester")
    c.point(REQUESTER_YES)
    c.settle("the pointer on Yes", [quit_requester])
    c.left_click()
    code = c.wait_game_end()
    if code not in (0, 1):  # 1: the game's own end, as the play scenarios see it
        raise Failed("KX-Main ended with code %d after Quit" % code)

    menu, loaded = continue_game(c, demo, "second")
    loaded = saved_picture_step(c, walked, walked_shots, loaded, "Continue")
    inventory_step(c, demo, loaded)
    # From there, beside the hedge, a talk with Corwen to the north.
    talk_to_corwen(c, loaded)
    # Beside him, the hedge square whose Touch lets him join and leave: the
    # loot screen of his goods.
    c.point(MAP_REST)
    loot_step(c, c.settle("the map after the talks", **ON_THE_MAP))
    # Then from Corwen's square straight back south along the hedge's
    # column over the animation square.
    animation_square(c, east_first=False)
    # South to the border, west onto the path's end: the script's scene.
    script_square(c)
    # West along the row, then north onto the riddle square; west on to the
    # number lock.
    number_lock(c, riddle_square(c))
    # There the window closed: the game ends without a save, and Continue
    # goes back to the save in slot 1.
    closed_window_step(c, demo)
    menu, loaded = continue_game(c, demo, "after the closed window")
    saved_picture_step(c, walked, walked_shots, loaded, "Continue after the closed window")
    c.end(c.game)

    # A third start, a new game again, for the debug mode: what it shows
    # would differ from the saved game's pictures above.
    inspect_chain_square(c, new_game(c, demo, "third"))
    in_3d = dungeon_walk(c)
    # Debug mode stays on through a load: the debug battle on the clearing.
    debug_battle_flight(c)
    # Debug mode still on: the jump to map 302, an hour's wait and the
    # battle with the bandit who comes for the party there, its rounds
    # recorded.
    wait_battle_step(c, demo)
    c.end(c.game)

    # A fourth: north along the path and west onto the narration square.
    narration_square(c, new_game(c, demo, "fourth"))
    c.end(c.game)

    # A fifth: south onto row 78 and west over the squares of the party's
    # goods; there the pocket clock from the leader's backpack.
    goods_squares(c, new_game(c, demo, "fifth"))
    pocket_clock_step(c)
    c.end(c.game)

    # A sixth: east to the crate and the merchant beyond the hedge, north
    # to the locked door and chest, through the opened door's archway and
    # back, then west along the path row
    # onto the inn, a night there.
    home = merchant_step(c, crate_step(c, new_game(c, demo, "sixth")))
    inn_square(c, locks_step(c, home))
    c.end(c.game)

    # A seventh: Up and Left together from the start onto the Map exit down
    # to map 302.
    dungeon_exit(c, new_game(c, demo, "seventh"), in_3d)
    c.end(c.game)

    # An eighth: west along the path row to the forge and the spell school.
    places_step(c, new_game(c, demo, "eighth"))
    c.end(c.game)
    # A ninth: the wolves' pen, the first fight, won.
    wolves_step(c, demo, new_game(c, demo, "ninth"))
    c.end(c.game)
    # A tenth: "Party of three" loaded, out of the clearing onto map 300,
    # and north through Corwen's hedge gap, empty while he walks with the
    # party.
    corwens_empty_gap_step(c, demo)
    c.end(c.game)
    # An eleventh: "Party of three" out of the clearing again; one tap of
    # Left onto the stone arch, three times.
    arch_tap_step(c, party_of_three_on_map_300(c, demo, "eleventh"))
    c.end(c.game)


# ---- The places on the path row: their names, and a refused entry's reason ----

# The doors north and south of the party's square on the path row (the
# party's square is east of WEST_SQUARE).
PLACE_NORTH = (WEST_SQUARE[0] + 16, WEST_SQUARE[1] - 16)
PLACE_SOUTH = (WEST_SQUARE[0] + 16, WEST_SQUARE[1] + 16)
# The item requester (213 x 120, centred on the screen) and, in its grid of
# 17 x 21 cells from (86, 71), 11 a row, a new game's entries 1 (Tamsin's
# torch on body place 4) and 15 (the broken bow, the last of her backpack).
ITEM_CHOICE = (73, 60, 286, 180)
ITEM_CHOICE_TORCH = (94, 81)
ITEM_CHOICE_BOW = (145, 102)
# The spell teacher's list (158 x 170 with its scroll bar, centred above
# the status band): its entries, in ink 1, or in ink 6 when refused.
SPELL_LIST = (101, 11, 259, 181)
REFUSED_INK = 6
# The least contrast (see text_contrast) of a place's refused names on the
# window's brown ground.
REFUSED_CONTRAST = 3.0


def touch_square(c, at, before, what):
    """Touch from the pop-up menu of the square at `at` (a door beside the
    party), the entry found by its label."""
    c.right_click_at(at)
    menu = c.settle("the pop-up menu of " + what, [before])
    c.point(label_centre(c, menu, MAP_MENU, "Touch", "the pop-up menu of " + what))
    pointed = c.settle("the pointer at Touch for " + what, [menu])
    c.left_click()
    return pointed


def refusal_read(c, at, reason, what):
    """The left button pressed on a refused entry at `at` and held: its
    reason shows in the status line under the map while the button is held
    (let go over the entry, the entry's own description replaces it at
    once)."""
    c.point(at)
    time.sleep(0.3)
    try:
        # The reason stands 200 updates of the status line, a few seconds.
        watch_words(c, STATUS_LINE, reason, "the reason of " + what, lambda: c.x("xdotool", "mousedown", "1"))
    finally:
        c.x("xdotool", "mouseup", "1")


def paid_and_done(c, price, done, what):
    """The price asked, Yes; the place's done text read and closed."""
    asked = wait_words(c, YES_NO, "Pay %s gold?" % price, "the price of " + what)
    c.point(INSPECTOR_REST)
    away = c.settle("the pointer off the price of " + what, [asked])
    c.click(REQUESTER_YES, away, "the done text of " + what, change=200)
    wait_text_window(c, "the done text of " + what, True)
    wait_words(c, TEXT_BAND, done, "the done text of " + what, ink=TEXT_WINDOW_INKS)
    time.sleep(0.8)
    c.key("Return")
    wait_text_window(c, "the done text of %s closed" % what, False)
    c.point(MAP_REST)
    return c.settle("the map after " + what, [], **ON_THE_MAP)


def places_step(c, start):
    """West along the path row to Dunstan's Forge (20, 76) and Touch on its
    door north of the row: the item requester titled with the forge's name;
    a click on the torch (not broken, refused) puts the reason in the status
    line and the requester stays; the broken bow asks 3.0 gold, Yes: the
    forge's done text. Three squares on west, Touch on the Lantern School's
    door south of the row: its sign names it; in its spell list Binding
    (known) is grey and a click on it gives the reason in the status line;
    Lesser heal, offered, is chosen: 1.0 gold, the school's done text."""
    c.point(MAP_REST)
    at_forge = walk_squares(c, c.settle("the map before the walk to the forge", [], **ON_THE_MAP), (-11, 0),
                            "Dunstan's Forge", limit=14)
    touch_square(c, PLACE_NORTH, at_forge, "Dunstan's Forge")
    wait_words(c, ITEM_CHOICE, "Dunstan's Forge: which item needs mending?", "the forge's item requester")
    refusal_read(c, ITEM_CHOICE_TORCH, "This item is not broken.", "the torch at the forge")
    expect_words(c, c.shot(), ITEM_CHOICE, "Dunstan's Forge:", "the forge's requester after the refusal")
    c.point(ITEM_CHOICE_BOW)
    time.sleep(0.3)
    c.left_click()
    after_forge = paid_and_done(c, "3.0", "Dunstan's Forge: as good as new.", "the forge")

    at_school = walk_squares(c, after_forge, (-3, 0), "the Lantern School", limit=6)
    touch_square(c, PLACE_SOUTH, at_school, "the Lantern School")
    wait_text_window(c, "the Lantern School's sign", True)
    wait_words(c, TEXT_BAND, "The Lantern School teaches spells", "the Lantern School's sign",
               ink=TEXT_WINDOW_INKS)
    time.sleep(0.8)
    c.key("Return")
    spells = wait_words(c, SPELL_LIST, "Learn which spell?", "the Lantern School's spell list")
    known = label_centre(c, spells, SPELL_LIST, "Binding", "the known Binding greyed", ink=REFUSED_INK)
    contrast = text_contrast(c, spells, SPELL_LIST, "Binding Swiftness Reveal", (REFUSED_INK,))
    if contrast is None or contrast < REFUSED_CONTRAST:
        dump(c, {"school_spells": spells})
        raise Failed("the Lantern School's refused spell names read at a contrast of %s on the window's ground "
                     "(at least %.1f wanted)" % ("nothing" if contrast is None else "%.2f" % contrast,
                                                 REFUSED_CONTRAST))
    refusal_read(c, known, "Already known.", "Binding at the Lantern School")
    offered = label_centre(c, c.shot(), SPELL_LIST, "Lesser", "Lesser heal offered", ink=1)
    c.point(offered)
    time.sleep(0.3)
    c.left_click()
    paid_and_done(c, "1.0", "The Lantern School: the spell is yours.", "the Lantern School")


# Row 78's squares of the party's goods, west of the course: their map
# texts in the order the party meets them walking west, each with what its
# square must show (see goods_kind), and the squares' x. The view stands
# against the map's southern edge there: row 78's squares span game rows
# GOODS_ROW_TOP to + 15, and the party's square (the view's middle column)
# starts at game x GOODS_PARTY_LEFT. The stump's gold flies from the party's
# square to the leader's portrait through GOODS_FLIGHT, below the row and
# left of the party's column, where nothing else moves.
GOODS = (("snare", 26, "A snare bites your feet"), ("water", 24, "A spring eases your pain"),
         ("wood", 22, "A hollow stump hides 15 gold"), ("wood", 20, "The gate swings open"),
         ("wood", 18, "The box is empty"))
# The stump's text names its gold in whole coins; the game keeps gold in
# tenths of a coin.
STUMP_GOLD_TENTHS = 10 * int(GOODS[2][2].split()[-2])
# The inventory's gold (35 x 20 at (280, 141)): the pointer over it puts the
# leader's gold in the status line, as "5.0 gold". A new game's leader,
# Tamsin, carries NEW_GAME_GOLD_TENTHS (the demo's PRTCHAR0).
INVENTORY_GOLD = (297, 151)
NEW_GAME_GOLD_TENTHS = 50
GOODS_ROW_TOP, GOODS_PARTY_LEFT, GOODS_START_X = 89, 164, 31
GOODS_FLIGHT = (0, 105, GOODS_PARTY_LEFT, 192)
# The gold picture's colours: the interface colours' gold ramp (palette
# 209-215, the same over every map palette), as the window shows them (the
# palette's 6-bit components expanded to 8).


def shown_component(v):
    return (v >> 2) << 2 | v >> 6


GOLD_COLOURS = set(shown_component(120 + k * 19) << 16 | shown_component(80 + k * 20) << 8 |
                   shown_component(20 + k * 8) for k in range(1, 8))


def goods_kind(rgb):
    """What a map pixel shows: water (blue), cord (yellow), wood (brown) or
    None."""
    r, g, b = rgb
    if b > r + 30 and b > g + 20:
        return "water"
    if r > b + 50 and g > b + 50 and r - g < 25:
        return "snare"
    if r > g + 10 and g > b + 5:
        return "wood"
    return None


def goods_square_pixels(c, shot, x, party_x):
    """The game pixels of row 78's square x with the party on square party_x."""
    left = GOODS_PARTY_LEFT + 16 * (x - party_x)
    return region_pixels(c, shot, (max(0, left), GOODS_ROW_TOP, min(GAME_W, left + 16), GOODS_ROW_TOP + 16))[0]


def goods_icons(c, shot, party_x, squares):
    """Each of row 78's goods squares (entries of GOODS) shows what it is:
    against the grass of the squares between them, pixels of their own of
    its kind (the snare's cord, the spring's water, the stump's, the
    gate's and the box's wood), as a player sees them from party_x."""
    grass = set()
    for x in range(squares[-1][1] + 1, squares[0][1], 2):
        grass.update(goods_square_pixels(c, shot, x, party_x))
    for kind, x, _ in squares:
        own = [p for p in goods_square_pixels(c, shot, x, party_x) if p not in grass]
        found = sum(1 for p in own if goods_kind((p >> 16, p >> 8 & 255, p & 255)) == kind)
        if found < 20:
            dump(c, {"goods_icon_%d" % x: shot})
            raise Failed("row 78's square %d shows %d pixels of %s against the grass (%d of its own), not a "
                         "picture of what it holds" % (x, found, kind, len(own)))


def gold_flight(c, seconds=HANG_SECONDS):
    """The stump's gold on its way to the leader's portrait, watched from
    when the stump's text was answered until the coins, once seen, are gone
    from three shots in a row (the flight over, however slowly the game
    draws it; `seconds` only bounds a flight that never ends): the coins'
    gold (GOLD_COLOURS) in GOODS_FLIGHT at two places at least, each later
    one lower and further left. Returns the places seen (game pixels, the
    coins' middle)."""
    seen, shots, last, gone = [], 0, None, 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and gone < 3:
        last = c.shot()
        shots += 1
        px, rw, _ = region_pixels(c, last, GOODS_FLIGHT)
        at = [i for i, p in enumerate(px) if p in GOLD_COLOURS]
        if len(at) < 8:
            gone += 1 if seen else 0
            continue
        gone = 0
        xs, ys = [i % rw for i in at], [i // rw for i in at]
        place = (GOODS_FLIGHT[0] + (min(xs) + max(xs)) // 2, GOODS_FLIGHT[1] + (min(ys) + max(ys)) // 2)
        if max(xs) - min(xs) < 16 and max(ys) - min(ys) < 16 and (not seen or seen[-1] != place):
            seen.append(place)
    if len(seen) < 2:
        dump(c, {"gold_last": last})
        raise Failed("the stump's gold was not seen flying toward the leader's portrait (at %s in %d shots)" %
                     (seen, shots))
    if any(b[0] > a[0] or b[1] < a[1] for a, b in zip(seen, seen[1:])):
        raise Failed("the stump's gold flew %s, not on toward the leader's portrait" % seen)
    return seen


# The wolves' pen on map 300, as the README leads there: the pen's gate
# (40, 26) from the path's square (31, 60) north to row 27 and east along it.
WOLF_GATE_ROW, WOLF_GATE_X = 27, 40
# A new game's lone member on the battlefield (column 1, row 3), and the
# most rounds the first fight a newcomer meets may take here (the headless
# seeds of PlayMap.TheWolvesPenIsWonInAFewRoundsAndTheFiguresBehindShow take
# 8 at most; runs here took 4 to 8 on the real clock's draws, so twice the
# usual 7 leaves room without passing a slog of 25).
LONE_MEMBER_SQUARE = 19
WOLF_FIGHT_ROUNDS = 14
# The demo's wolf pelt (item 17; its picture as its record names it) on the
# loot screen's first slot, somewhere in its 16 x 20 box.
WOLF_PELT_ITEM = 17


def tactical_square(n):
    """The middle (game x, y) of square n (row x 6 + column) of the tactical
    window."""
    return 82 + 32 * (n % 6) + 16, 32 + 24 * (n // 6) + 12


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


def blinking_squares(c, seconds=2.0):
    """The squares of the tactical window whose frame (the edge a square
    selection marks) changes again and again while the pointer rests beside
    the window: where the selection blinks. (A damage star that fades
    changes a square once.)"""
    shots = [c.shot()]
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(0.08)
        shots.append(c.shot())
    found = []
    for n in range(30):
        x0, y0 = 82 + 32 * (n % 6), 32 + 24 * (n // 6)
        edge = [(x0 + d, y0) for d in range(2, 30, 3)] + [(x0, y0 + d) for d in range(2, 22, 3)]
        changes = sum(1 for a, b in zip(shots, shots[1:])
                      if any(game_pixel(c, a, x, y) != game_pixel(c, b, x, y) for x, y in edge))
        if changes >= 2:
            found.append(n)
    return found


def item_picture(demo, item):
    """The 16 x 16 picture (palette indices) that the game draws for item
    `item`: the first picture its 40-byte record in ITEMLIST.DAT names (the
    u16 at byte 34), read from ITEMGFX (256 bytes a picture)."""
    with open(find_file(demo, "XLDLIBS/ITEMLIST.DAT"), "rb") as f:
        items = f.read()
    with open(find_file(demo, "XLDLIBS/ITEMGFX"), "rb") as f:
        gfx = f.read()
    record = items[(item - 1) * 40:item * 40]
    first = record[34] | record[35] << 8
    return gfx[first * 256:(first + 1) * 256]


def leader_backpack(demo):
    """The new game's leader's backpack (the first character of
    INITIAL/PRTCHAR0.XLD, slots 10 to 33 of 6 bytes from byte 736): for each
    slot 1 to 24 holding something, (slot, item number, quantity, flags)."""
    with open(find_file(demo, "XLDLIBS/INITIAL/PRTCHAR0.XLD"), "rb") as f:
        lib = f.read()
    count = lib[6] | lib[7] << 8
    start = 8 + 4 * count
    tamsin = lib[start:start + (lib[8] | lib[9] << 8 | lib[10] << 16 | lib[11] << 24)]
    out = []
    for slot in range(1, 25):
        p = tamsin[736 + 6 * (9 + slot):736 + 6 * (10 + slot)]
        item = p[4] | p[5] << 8
        if item and p[0]:
            out.append((slot, item, p[0], p[3]))
    return out


def backpack_box(slot):
    """The game box (x0, y0, x1, y1) of backpack slot 1 to 24 (16 x 20, four
    a row from (281, 12), 17 and 21 pixels apart)."""
    x, y = 281 + 17 * ((slot - 1) % 4), 12 + 21 * ((slot - 1) // 4)
    return x, y, x + 16, y + 20


def backpack_pictures_step(c, demo, shown):
    """Every single, unbroken item of the leader's backpack shows its own
    picture in its slot (the record's picture), and no other backpack
    item's (a stack's number and a broken item's crack are drawn over
    theirs, so those are left out)."""
    pack = leader_backpack(demo)
    pictures = {item: item_picture(demo, item) for _, item, _, _ in pack}
    for slot, item, quantity, flags in pack:
        if quantity != 1 or flags & 0x02:
            continue
        box = backpack_box(slot)
        if not picture_shown(c, shown, box, pictures[item]):
            dump(c, {"backpack": shown})
            raise Failed("backpack slot %d does not show item %d's picture" % (slot, item))
        for other, picture in pictures.items():
            if other != item and picture_shown(c, shown, box, picture):
                dump(c, {"backpack": shown})
                raise Failed("backpack slot %d (item %d) shows item %d's picture too" % (slot, item, other))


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


def xld_subfile(path, index):
    """Sub-file `index` (0-based) of an XLD library file: "XLD0", the count
    at byte 6, the u32 lengths, then the sub-files one after the other."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 6)[0]
    lengths = struct.unpack_from("<%dI" % count, data, 8)
    at = 8 + 4 * count + sum(lengths[:index])
    return data[at:at + lengths[index]]


def system_text(demo, n):
    """System text n of the demo's English SYSTEXTS ("[0748:...]")."""
    with open(find_file(demo, "XLDLIBS/ENGLISH/SYSTEXTS"), "rb") as f:
        data = f.read().decode("latin-1")
    at = data.index("[%04d:" % n) + 6
    return data[at:data.index("]", at)]


def wolves_level_up_text(demo):
    """The level-up text a new game's Tamsin gets for the wolves, from the
    demo's files alone: her record (INITIAL/PRTCHAR0, character 1: class
    byte 3, level byte 5, levels per attack word 226, life points per level
    228, spell points per level (signed) 230, training points per level 234,
    experience u32 238, attribute 1 at 50, English name at 290), the pack's
    experience (MONGRP0's group 3: the monster of each of its 18 squares,
    its MONCHAR0 record's experience word 32) for the lone member, a new
    level L while the experience reaches class factor x (L + 125 L^2 / 100
    - 14, at least 1), and system text 748 (she has spell classes, byte 4)."""
    rec = xld_subfile(find_file(demo, "XLDLIBS/INITIAL/PRTCHAR0.XLD"), 0)
    cls, spell_classes, level = rec[3], rec[4], rec[5]
    per_attack, life_rate, spell_rate, _, training_rate = struct.unpack_from("<HHhHH", rec, 226)
    experience = struct.unpack_from("<I", rec, 238)[0]
    attribute1 = struct.unpack_from("<H", rec, 50)[0]
    name = rec[290:306].split(b"\0")[0].decode("latin-1")
    group = xld_subfile(find_file(demo, "XLDLIBS/MONGRP0.XLD"), 2)
    monsters = find_file(demo, "XLDLIBS/MONCHAR0.XLD")
    for m in struct.unpack_from("<18H", group, 0):
        if m:
            experience += struct.unpack_from("<H", xld_subfile(monsters, m - 1), 32)[0]
    factor = (25, 35, 30, 25, 25, 20, 40, 0, 25, 35)[cls]
    new_level = 1
    while new_level < 50 and experience >= factor * max(new_level + 125 * new_level * new_level // 100 - 14, 1):
        new_level += 1
    if not spell_classes or new_level <= level:
        raise Failed("Tamsin's record in the demo's files gives no level-up with spells for the wolves")
    attacks = min(4, max(1, new_level // per_attack)) if per_attack else 1
    return system_text(demo, 748) % (name, new_level, new_level * life_rate,
                                     new_level * (spell_rate + attribute1 // 30),
                                     (new_level - level) * training_rate, attacks)


def wolves_step(c, demo, start):
    """The first fight the README leads a newcomer to: north along the path
    (its square's text window on the way closed with Return) to row 27,
    east to the pen's gate (F10 naming each square reached), north into the
    pen and about it until the wolves meet the party: "Monsters attack!" in
    ink 1 (encounter_step), Return. Each round Tamsin's participant menu, Attack, and a square that
    the selection blinks on (a wolf beside her), or, with none near (the
    refusal in the status band), no order; the round button. The battle is
    won within WOLF_FIGHT_ROUNDS rounds: the experience's text, then the loot
    screen shows the wolf pelt's own picture in its first slot; Yes on
    leaving the rest gives the map back."""
    c.point(MAP_REST)
    c.x("xdotool", "keydown", "Up")
    try:
        wait_text_window(c, "the path square's window on the way to the wolves", True)
    finally:
        c.x("xdotool", "keyup", "Up")
    close_and_stand(c, "the path square's text on the way to the wolves")
    if not party_square_shown(c, 31, 60, "the path square"):
        raise Failed("F10 does not name the path square 31, 60 where its text window stopped the walk north")
    row = step_to(c, "Up", 60 - WOLF_GATE_ROW, 31, WOLF_GATE_ROW, "the row south of the wolves' pen")
    if text_window_shown(c, row):
        raise Failed("a text window on the path north of the start before the wolves' pen")
    gate = step_to(c, "Right", WOLF_GATE_X - 31, WOLF_GATE_X, WOLF_GATE_ROW, "the pen's gate")
    # Into the pen, about it until the pack meets the party.
    met = gate if text_window_shown(c, gate) else None
    for key, seconds in [("Up", 1.5), ("Left", 1.0), ("Right", 2.0), ("Down", 1.5), ("Left", 2.0)] * 6:
        if met is not None:
            break
        c.hold(key, seconds)
        time.sleep(0.3)
        now = c.shot()
        if text_window_shown(c, now):
            met = now
            break
    if met is None:
        dump(c, {"wolves_pen": c.shot()})
        raise Failed("the wolves never met the party walking about their pen")
    met = wait_words(c, TEXT_BAND, ENCOUNTER_TEXT, "the wolves' encounter", ink=TEXT_INKS)
    encounter_step(c, met, "of the wolves on a new game")
    time.sleep(0.8)
    c.key("Return")
    c.point(BESIDE_TACTICAL)
    battle = c.settle("the wolves' battle", [met], change=ON_THE_MAP["change"])
    expect_words(c, battle, ROUND_BUTTON_FIELD, "Round", "the tactical window of the wolves' battle")
    planning, text = battle, None
    for round_number in range(WOLF_FIGHT_ROUNDS):
        menu = participant_menu(c, tactical_square(LONE_MEMBER_SQUARE), planning,
                                "Tamsin's participant menu against the wolves", "Attack")
        attack = label_centre(c, menu, TACTICAL, "Attack", "Tamsin's participant menu against the wolves")
        c.point(attack)
        c.settle("the pointer on Attack against the wolves", [menu])
        c.left_click()
        c.point(BESIDE_TACTICAL)
        time.sleep(0.5)
        targets = [n for n in blinking_squares(c) if n != LONE_MEMBER_SQUARE]
        if targets:
            c.point(tactical_square(targets[0]))
            time.sleep(0.3)
            c.left_click()
            c.point(BESIDE_TACTICAL)
        chosen = c.settle("Tamsin's order against the wolves", [])
        end = play_round(c, chosen, battle, "against the wolves", "against the wolves", "wolves_round")
        print("round %d against the wolves: %s" % (round_number + 1, "Tamsin struck at square %d" % targets[0]
                                                   if targets else "no wolf beside Tamsin"), flush=True)
        if text_window_shown(c, end):
            c.point(INVENTORY_REST)
            text = c.settle("the experience's text after the wolves", [], noise=LOOT_NOISE)
            break
        try:
            planning = c.settle("the tactical window after a round against the wolves", [])
        except Failed:
            planning = c.shot()
        if text_window_shown(c, planning):
            c.point(INVENTORY_REST)
            text = c.settle("the experience's text after the wolves", [], noise=LOOT_NOISE)
            break
    if text is None:
        dump(c, {"wolves_last": c.shot()})
        raise Failed("the wolves still stand after %d rounds" % WOLF_FIGHT_ROUNDS)
    expect_words(c, text, TEXT_BAND, "Every member gets experience points.", "the experience's text after the wolves")
    # The experience's text closed with Return brings Tamsin's new level:
    # every word of its text, numbers and all, as her record gives them.
    level_up = wolves_level_up_text(demo)
    print("the level-up text expected after the wolves: %s" % level_up, flush=True)
    time.sleep(0.8)
    c.key("Return")
    wait_words(c, TEXT_BAND, level_up, "Tamsin's level-up text after the wolves")
    # It, and whatever may follow, closed with Return.
    for _ in range(4):
        if not text_window_shown(c, c.shot()):
            break
        time.sleep(0.8)
        c.key("Return")
        time.sleep(1.0)
    wait_text_window(c, "the texts after the wolves closed", False)
    loot = c.settle("the loot screen of the wolves", [text], noise=LOOT_NOISE)
    pelt = item_picture(demo, WOLF_PELT_ITEM)
    if not picture_shown(c, loot, (LOOT_SLOT_1[2], LOOT_SLOT_1[3], LOOT_SLOT_1[4], LOOT_SLOT_1[5]), pelt):
        dump(c, {"wolves_loot": loot})
        raise Failed("the loot screen after the wolves does not show the wolf pelt's picture in its first slot")
    requester = c.click(INVENTORY_EXIT, loot, "the question whether to leave the wolves' goods", noise=LOOT_NOISE)
    c.point(REQUESTER_YES)
    c.settle("the pointer on Yes", [requester], noise=LOOT_NOISE)
    c.left_click()
    c.point(MAP_REST)
    c.settle("the map after the wolves' loot", [loot], **ON_THE_MAP)


def goods_squares(c, start):
    """Two squares south, square by square, onto row 78 of the course:
    the snare, the spring and the stump west of it show what they are.
    Then Left held: the snare's, the spring's, the stump's, the gate's and
    the box's text windows open one after the other, each read and
    answered with Return; standing there, nothing comes back (each square
    tells its text once a visit); after the stump's text its gold flies
    from the party's square to the leader's portrait, and from there the
    gate and the box show what they are; then the walk is taken up
    again. The status band, recorded from the walk's start until the
    spring's text is closed, shows the snare's damage and the spring's
    healing readable on their splashes (point_changes_step). The leader's
    gold, read in the inventory before the walk and after it, has grown by
    the gold the stump's text names."""
    if text_window_shown(c, start):
        raise Failed("a text window on the map before the walk to row 78")
    leader_gold_read(c, NEW_GAME_GOLD_TENTHS, "the leader's gold before row 78")
    c.point(MAP_REST)
    row = walk_squares(c, c.settle("the map with the pointer at rest", [], **ON_THE_MAP), (0, 2), "row 78 of the course")
    goods_icons(c, row, GOODS_START_X, GOODS[:3])
    recorded = record_messages(c, POINT_CHANGES_SECONDS, region=POINT_CHANGES)
    c.x("xdotool", "keydown", "Left")
    try:
        for kind, x, words in GOODS:
            wait_text_window(c, "the text window of row 78's square %d" % x, True)
            c.x("xdotool", "keyup", "Left")
            shown = c.settle("the text window of row 78's square %d" % x, [], steady=0.4)
            expect_words(c, shown, TEXT_BAND, words, "the text window of row 78's square %d" % x, ink=TEXT_WINDOW_INKS)
            if x != 22:
                close_and_stand(c, "the text window of row 78's square %d" % x)
                if kind == "water":
                    point_changes_step(c, recorded(stop=True))
            else:
                time.sleep(0.8)
                c.key("Return")
                gold_flight(c)
                stand_still(c, "the stump's gold")
                goods_icons(c, c.settle("the map after the stump's gold", [], **ON_THE_MAP), x, GOODS[2:])
            c.x("xdotool", "keydown", "Left")
    finally:
        c.x("xdotool", "keyup", "Left")
    # Nothing else on row 78 pays or takes gold: the leader gained what the
    # stump's text names.
    leader_gold_read(c, NEW_GAME_GOLD_TENTHS + STUMP_GOLD_TENTHS, "the leader's gold after the stump")


# The status band's first member (a new game's Tamsin alone) while she
# shows a change of her life points, 20 updates: her splash, 32 x 32 at
# (3, 197), and over it the number in ink 7, healing printed from (1, 208),
# damage from (2, 211), centred in 32 pixels (game pixels). The region's
# rows where a healing and a damage number's glyphs begin.
POINT_CHANGES = (0, 200, 40, 232)
POINT_CHANGE_INK = 7
HEALING_TOP, DAMAGE_TOP = 208 - POINT_CHANGES[1], 211 - POINT_CHANGES[1]
# The snare bites with 10 points, of which the game's variance takes half
# to all (the demo's Trap event; Vary_value), and the spring fills the life
# points it took. The numbers looked for.
SNARE_DAMAGE = range(5, 11)
POINT_CHANGE_NUMBERS = sorted(range(1, 21), key=lambda n: -len(str(n)))
# The recording from the walk's start to the spring's text closed, however
# slow the game (it is ended there).
POINT_CHANGES_SECONDS = 4 * HANG_SECONDS


def point_changes_seen(c, frames):
    """The point changes that the recorded frames of POINT_CHANGES show: per
    kind ("damage", "healing") the numbers of POINT_CHANGE_NUMBERS found
    drawn in ink POINT_CHANGE_INK at its row, each with the frame's pixels
    (a frame like the one before it read once)."""
    x0, y0, x1, y1 = POINT_CHANGES
    rw, rh = x1 - x0, y1 - y0
    seen, last = {"damage": [], "healing": []}, None
    for _, px in frames:
        if px == last:
            continue
        last = px
        for n in POINT_CHANGE_NUMBERS:
            at = word_at(px, rw, rh, c.texts.drawn(str(n), ink=POINT_CHANGE_INK))
            if at is not None and at[1] in (HEALING_TOP, DAMAGE_TOP):
                seen["damage" if at[1] == DAMAGE_TOP else "healing"].append((n, px))
                break
    return seen


def point_changes_step(c, frames):
    """The snare's damage and the spring's healing, caught in the recorded
    frames of the status band (each stands 20 updates, a third of a second
    at the game's pace): a damage number of SNARE_DAMAGE over the damage
    splash, then the same number over the healing splash, each in every
    frame that shows it READABLE_SHARE or more of the ground beside its
    glyphs at READABLE_CONTRAST."""
    seen = point_changes_seen(c, frames)
    x0, y0, x1, y1 = POINT_CHANGES
    distinct = len(set(tuple(px) for _, px in frames))
    for kind in ("damage", "healing"):
        if not seen[kind]:
            raise Failed("no %s number on the status band's splash in the %d frames recorded from the walk onto "
                         "the snare to the spring's text (%d distinct)" % (kind, len(frames), distinct))
    damage = seen["damage"][0][0]
    if damage not in SNARE_DAMAGE:
        raise Failed("the snare took %d life points, not %d to %d" % (damage, SNARE_DAMAGE[0], SNARE_DAMAGE[-1]))
    for kind, sightings in seen.items():
        for n, px in sightings:
            if n != damage:
                raise Failed("the status band showed %s %d after the snare's damage %d" % (kind, n, damage))
            read, ground = ground_read_in(c, px, x1 - x0, y1 - y0, str(n), POINT_CHANGE_INK)
            if read < READABLE_SHARE * ground:
                raise Failed("the %s number %d on its splash: %d of %d pixels of the ground beside its glyphs "
                             "contrast %.0f:1 or more with them (%.0f %% wanted)" %
                             (kind, n, read, ground, READABLE_CONTRAST, 100 * READABLE_SHARE))
        print("the %s number %d on its splash in %d frames: %s of the ground beside it at %.0f:1" %
              (kind, sightings[0][0], len(sightings),
               ", ".join("%d of %d" % ground_read_in(c, px, x1 - x0, y1 - y0, str(n), POINT_CHANGE_INK)
                         for n, px in sightings), READABLE_CONTRAST), flush=True)


def leader_gold_read(c, tenths, what):
    """On the map, F1; the pointer over the inventory's gold: the status
    line reads the leader's gold, `tenths` tenths of a coin as the game
    writes it ("20.0 gold"); the exit button gives the map back, which is
    returned."""
    c.point(MAP_REST)
    on_map = c.settle("the map before " + what, [], **ON_THE_MAP)
    c.key("F1")
    c.point(INVENTORY_REST)
    c.settle("the inventory for " + what, [on_map], **ON_THE_MAP)
    # The description stands 200 updates of the status line, a few seconds.
    watch_words(c, STATUS_LINE, "%d.%d gold" % (tenths // 10, tenths % 10), what,
                lambda: c.point(INVENTORY_GOLD))
    c.point(INVENTORY_REST)
    after = c.settle("the inventory after " + what, **IN_THE_INVENTORY)
    return c.click(INVENTORY_EXIT, after, "the map after " + what, **ON_THE_MAP)


# The pocket clock in the leader's backpack slot 14 (16 x 20 at (298, 75));
# activated, the clock window (32 x 25) shows at the 2D view's left edge,
# just above its middle (the view is 192 high).
CLOCK_SLOT = (306, 85)
CLOCK_WINDOW = (5, 74, 37, 99)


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


def pocket_clock_step(c):
    """On the settled map, F1: the pocket clock's item menu (a right click
    on its slot), Activate: the status band says the clock now shows the
    time; the inventory's exit button: the clock window stands at the map
    view's left edge, over what the map showed there before."""
    c.point(MAP_REST)
    on_map = c.settle("the map before the pocket clock", [], **ON_THE_MAP)
    c.key("F1")
    c.point(INVENTORY_REST)
    shown = c.settle("the inventory for the pocket clock", [on_map], **ON_THE_MAP)
    c.right_click_at(CLOCK_SLOT)
    menu = c.settle("the pocket clock's item menu", [shown], **IN_THE_INVENTORY)
    c.point(label_centre(c, menu, ITEM_MENU, "Activate", "the pocket clock's item menu"))
    c.settle("the pointer at Activate in the pocket clock's item menu", [menu], steady=0.3)
    c.left_click()
    wait_words(c, STATUS_MESSAGES, "The clock now shows the time.", "the pocket clock's message")
    c.point(INVENTORY_REST)
    after = c.settle("the inventory after the pocket clock", [menu], **ON_THE_MAP)
    back = c.click(INVENTORY_EXIT, after, "the map after the pocket clock", **ON_THE_MAP)
    w, h = CLOCK_WINDOW[2] - CLOCK_WINDOW[0], CLOCK_WINDOW[3] - CLOCK_WINDOW[1]
    if region_changed(c, on_map, back, CLOCK_WINDOW) < w * h // 2:
        dump(c, {"clock_before": on_map, "clock_after": back})
        raise Failed("no clock window at the map view's left edge (game pixels %d-%d across, %d-%d down) after "
                     "the pocket clock's Activate" % (CLOCK_WINDOW[0], CLOCK_WINDOW[2], CLOCK_WINDOW[1],
                                                      CLOCK_WINDOW[3]))


# ---- "Party of three" on map 300: Corwen walks with the party, his gap empty ----

# The saved game the demo writes with Tamsin, Corwen and Ilsa on the
# clearing, found in the load list by the last word of its name; the
# clearing's path row (its party's square 8, 6) leads west through the gap
# in the trees onto map 300 beside the way in (19, 62).
PARTY_OF_THREE_WORD = "three"
CLEARING_TO_THE_GAP = 7
BESIDE_THE_WAY_IN = (19, 62)
# On map 300: the square south of Corwen's hedge gap (his square 33, 50)
# from where Up is held, and the row the party must reach through the gap
# while he walks with it. From (19, 62) north along column 19 (west of
# Ostra's column 20, east of the reeds) to row 53, then east along it.
CORWENS_GAP = (33, 50)
BELOW_THE_GAP = (CORWENS_GAP[0], CORWENS_GAP[1] + 3)
THROUGH_THE_GAP_ROW = CORWENS_GAP[1] - 1
# Beside the way in the pond's animated water (9 x 9 squares west of it)
# changes up to about 83,000 window pixels between two shots; a step's
# scroll changes far more.
BY_THE_POND = dict(noise=120000, change=20000)
# The 2D view scrolled by a square changes at least this many window pixels
# (two squares north of 33, 53: about 12,000).
SQUARE_SCROLL = 2000


def steps_by_the_pond(c, key, steps, square, what):
    """step_to with the pond in view (BY_THE_POND); a text window on the
    way fails. Returns the settled map at `square`."""
    now = step_to(c, key, steps, square[0], square[1], what, settled=BY_THE_POND)
    if text_window_shown(c, now):
        dump(c, {"pond_way": now})
        raise Failed("a text window on the way to %s" % what)
    return now


def party_row(c, x, rows):
    """F10: the row of map 300 the status band's message names with column
    x, one of `rows`, or None. Two-digit rows are tried first: "Y: 5" is
    found inside "Y: 51" too."""
    said = f10_message(c)
    if not said("Map: 300") or not said("X: %d" % x):
        return None
    for y in sorted(rows, key=lambda y: (y < 10, y)):
        if said("Y: %d" % y):
            return y
    return None


def party_of_three_on_map_300(c, demo, label):
    """A start of KX-Main, Load game at its start-up menu, "Party of three"
    from the load list (SAVE.099: Tamsin, Corwen and Ilsa on the clearing),
    then Left, a square at a time, along the clearing's path row west
    through the gap in the trees: F10 names map 300 beside the way in
    (BESIDE_THE_WAY_IN). Returns the settled map there."""
    c.start_game(demo, label)
    menu = c.settle("the start-up menu of the %s start" % label)
    expect_words(c, menu, MAIN_MENU, "New game Load game Quit", "the start-up menu of the %s start" % label)
    load = label_centre(c, menu, MAIN_MENU, "Load", "the start-up menu of the %s start" % label)
    slots = c.click(load, menu, "the load list of the %s start" % label)
    expect_words(c, slots, SAVE_LIST, "Load which game? Party of three", "the load list of the %s start" % label)
    entry = label_centre(c, slots, SAVE_LIST, PARTY_OF_THREE_WORD, "the load list of the %s start" % label)
    c.click(entry, slots, "the clearing of \"Party of three\"", **ON_THE_MAP)
    c.point(MAP_REST)
    c.settle("the clearing of \"Party of three\" with the pointer at rest", [slots], **ON_THE_MAP)
    # The clearing fits the view, which does not scroll there.
    return steps_by_the_pond(c, "Left", CLEARING_TO_THE_GAP, BESIDE_THE_WAY_IN, "map 300 beside the way in")


def corwens_empty_gap_step(c, demo):
    """A start of its own: "Party of three" on map 300 (Corwen walks with
    the party), north along column 19 to row 53 and east to BELOW_THE_GAP,
    F10 naming each; then Up held: the party walks through Corwen's hedge
    gap, empty while he is in the party, to row THROUGH_THE_GAP_ROW or
    beyond (F10). A Corwen still standing in his gap stops it on 33, 51."""
    party_of_three_on_map_300(c, demo, "tenth")
    x0, y0 = BESIDE_THE_WAY_IN
    steps_by_the_pond(c, "Up", y0 - BELOW_THE_GAP[1], (x0, BELOW_THE_GAP[1]), "row 53 of column 19")
    steps_by_the_pond(c, "Right", BELOW_THE_GAP[0] - x0, BELOW_THE_GAP, "the square below Corwen's gap")
    for attempt in range(2):
        before = c.settle("the party below Corwen's gap", [], **ON_THE_MAP)
        # Up held until the view, scrolled a square at least (the second
        # time also not at all), stands still.
        hold_until_stopped(c, "Up", "the party held north through Corwen's gap", [before] if attempt == 0 else [],
                           noise=ON_THE_MAP["noise"], change=SQUARE_SCROLL)
        row = party_row(c, BELOW_THE_GAP[0], range(2, BELOW_THE_GAP[1] + 1))
        print("Up held from %d, %d with Corwen in the party: the party stopped on row %s" %
              (BELOW_THE_GAP + (row,)), flush=True)
        if row is not None and row <= THROUGH_THE_GAP_ROW:
            return
        # On a loaded machine the view can stand still a second while Up is
        # held: the walk is taken up again once, as a player would.
    dump(c, {"corwens_gap": c.shot()})
    raise Failed("Up held from %d, %d with Corwen in the party: F10 names %s, not row %d or beyond (his figure "
                 "still in his gap, %d, %d?)" %
                 (BELOW_THE_GAP + ("no square of column %d" % BELOW_THE_GAP[0] if row is None else "row %d" % row,
                                   THROUGH_THE_GAP_ROW) + CORWENS_GAP))


# ---- One tap of Left onto map 300's stone arch, with the party of three ----

# West of the way in from the clearing, the water beside the pond's reeds
# stops the party. Beside the stone arch (20, 66), an exit within the map,
# east of it, and where the arch sets the party down.
POND_REEDS = (17, 62)
BESIDE_THE_ARCH = (21, 66)
SET_DOWN_BY_THE_ARCH = (22, 62)
# A tap: the key down for a tenth of a second, shorter than a step's walk
# (24 ticks), in one xdotool process so that its release comes on time.
TAP_SECONDS = 0.1
ARCH_TAPS = 3


def tap(c, key, seconds):
    """`key` down for `seconds`, up again by the same xdotool process."""
    c.x("xdotool", "keydown", key, "sleep", str(seconds), "keyup", key)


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
        tap(c, "Left", TAP_SECONDS)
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


def run_check(name, prefix, logs, steps):
    """What every real-window check shares: the arguments, the tools, Xvfb,
    one temporary folder, the game's last log lines on a failure and the
    clean-up. Each step (a label and a routine of the check and a demo
    directory) gets a fresh demo directory and the demo's text reader."""
    if len(sys.argv) != 2:
        print("usage: %s BUILD_DIR" % name, file=sys.stderr)
        return 2
    build_dir = os.path.abspath(sys.argv[1])
    if not shutil.which("xdotool"):
        print("FAILED: xdotool is missing (tools/deps.sh installs it)")
        return 1
    work = tempfile.mkdtemp(prefix=prefix)
    c = Check(build_dir, work)
    try:
        if not c.start_xvfb():
            print("SKIPPED: Xvfb could not start, so there is no X display to play in")
            return SKIP
        for label, step in steps:
            demo = os.path.join(work, label)
            subprocess.run([os.path.join(build_dir, "tools", "demo_gen", "demo_gen"), demo], check=True,
                           stdout=subprocess.DEVNULL, timeout=120)
            c.texts = Texts(build_dir, demo, work)
            step(c, demo)
        print("%s passed on display %s" % (name, c.display))
        return 0
    except (Failed, subprocess.SubprocessError) as e:
        print("FAILED: %s" % e)
        for log in logs:
            path = os.path.join(work, log)
            if os.path.exists(path):
                print("---- " + log)
                print(open(path, errors="replace").read()[-2000:])
        return 1
    finally:
        c.end_all()
        shutil.rmtree(work, ignore_errors=True)


def main():
    return run_check("x11_play_check.py", "kx_x11_play_",
                     ("first.log", "second.log", "third.log", "fourth.log", "fifth.log", "sixth.log", "seventh.log",
                      "eighth.log", "ninth.log", "tenth.log", "eleventh.log"),
                     (("demo", play),))


if __name__ == "__main__":
    sys.exit(main())
