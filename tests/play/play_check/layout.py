"""Where the demo's screens put what the check clicks and reads, in game
pixels (the window shows each one scaled), and the limits of its waits."""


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
# After those, any position message is taken, and F10 given again this far
# apart while none shows.
F10_WAIT_AGAIN_SECONDS = 5.0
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
# The options window's music and effects sliders (140 x 12 at (110, 31) and
# (110, 58)), on whose knob the value stands.
OPTIONS_MUSIC_SLIDER = (110, 31, 250, 43)
OPTIONS_EFFECTS_SLIDER = (110, 58, 250, 70)
# The event inspector's window (game pixels x0, y0, x1, y1): paper with a
# few lines of text, while the map there is many colours; the pointer rests
# outside it while it is looked for.
INSPECTOR = (0, 0, 150, 200)
INSPECTOR_REST = (330, 170)
# The yes/no requester's buttons (100 x 11 at (75, 109) and (185, 109)).
REQUESTER_YES = (124, 114)
REQUESTER_NO = (235, 114)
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
# A new game's lone member on the battlefield (column 1, row 3; squares
# are numbered row x 6 + column).
LONE_MEMBER_SQUARE = 19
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
# Seen from beside the crate: Orla's Stall on the merchant's square, Gethin's
# Cart north of it and the old crate, each beside a square of the plain
# ground under it (the hedge north of the crate, the path east of the stall,
# the grass north of the cart, where a stone is never drawn), as the centres
# of those 16 x 16 squares: the thing's, then the plain ground's.
THINGS_BEYOND_THE_HEDGE = (("the old crate", CRATE_SQUARE, (188, 81)),
                           ("Orla's Stall", MERCHANT_SQUARE, (220, 97)),
                           ("Gethin's Cart", (204, 81), (204, 65)))
STOCK_SLOT_2 = (42, 25, 34, 15, 50, 35)
STOCK_BUY = (75, 50)
# On the merchant screen the party's gold counter (70 x 20 at (280, 141)),
# where the pointer puts the party's gold in the status line ("Party gold:
# 4.5"), and the leader's spell scroll in backpack slot 12 (16 x 20 at
# (332, 54)), sold there. An empty slot shows the darkened ground behind the
# list, whose colour changes from row to row only: each of its rows is one
# colour across.
MERCHANT_GOLD = (315, 151)
SCROLL_SLOT = (340, 64, 332, 54, 348, 74)
# The yes/no requester (260 x 74 at (50, 59)): its row 127 is one colour
# from x 60 to 300, which the map's row there never is. Its first button is
# REQUESTER_YES.
REQUESTER_ROW = (127, 60, 300)
# The sleep picture (PICTURE0 31, 160 x 96, centred in the screen's height
# at (100, 72), below the one-line text window over it, whose lower frame
# lies on rows 57 to 59): its stone frame's inner and outer bottom rows,
# each one colour from x 102 to 258; its outer and inner top rows are of
# the same two colours.
SLEEP_FRAME_ROWS = (166, 167, 102, 258)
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
LOCK_RIDDLE = "Carved on the post: I am an odd number. Take away one letter and I become even."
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
# The conversation's text area (242 x 153 at (59, 29)); every text there,
# the game's own words too (the system texts of an entry nobody answers),
# prints in ink 2 whatever was drawn before it; a word typed in the
# dictionary window that no dictionary holds and no partner answers.
TALK_TEXT_AREA = (59, 29, 301, 182)
SYSTEM_TEXT_INK = 2
UNANSWERED_WORD = "moon"
# Inside the choice window at the bottom of the screen, below its last
# entry: a key takes the object under the pointer as its focus, and the
# window's Key method makes a member active.
IN_CHOICE_WINDOW = (100, 236)
# The map texts' windows print in the narration's ink or the speaker's.
TEXT_WINDOW_INKS = (1, 2)

# The window that asks for a new leader when the leader has not come back
# from a battle (game pixels x0, y0, x1, y1: 270 x 99, centred over the map
# area) and its title; the present members' small portraits stand side by
# side in it, 34 x 37 each, 38 apart and centred in its width, 11 below
# its top.
MEMBER_CHOICE = (45, 46, 315, 145)
CHOOSE_LEADER = "Choose a member."
