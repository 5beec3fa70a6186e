#!/usr/bin/env python3
"""KX-Main in a real X window, played from outside as a person would.

Starts Xvfb on a free display, writes a fresh demo directory with demo_gen
and runs the built KX-Main there (its own timer thread, SDL's x11 driver).
Only xdotool gives input: at the first start's menu Intro and Credits,
each video's frame read and the video stopped by its key (Escape, Tab),
then the pointer onto "New game" and a click, Yes in
the requester, Return on the welcome's text window, arrow keys held on the map, Escape, "Save game" into slot 1
with a typed name and Return, Quit, then a second start and Continue; a
third start from a folder of its own (its Velmor.cfg asking for a window
99999 wide: the default 720 x 480 window and the terminal's line naming
the key), through a path to the demo of more than 120 characters, with
SETUP.INI's volumes at 999 and 65535 (both sliders of the options window
at 127, and written back so), a new game, debug mode through the options window's hidden
word, Alt+F11 twice and the left arrow held until the event inspector stops
the walk on the chain square west of the start, its windows closed with
Space, then Alt+F2 to the 3D map 302 and the up arrow held until its wall
stops the party, then Alt+F8 there: a debug battle whose window opens with
no square in a look, Tamsin's square lit under the pointer, Escape there
and the battle's main menu's Load game, SAVE.097 (the clearing, its
party on the battlefield's back row), a talk with Corwen as a member from
the second portrait's member menu (key 3 with the pointer in its choice
window makes Ilsa lead: her name on the plate and the same choices again;
key 1 Tamsin again; the two name plates each time in ink 1, 80 % of the
ground beside their glyphs at 3:1; the word nobody answers in the text
area's ink 2), ended by its end entry, Alt+F8 for the debug battle (the
pointer beside the tactical window, whose squares show no look: not the
lit square of the battle left before), in its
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
the battle in the stone vault, no sky or hill beside the tactical window,
no square in a look): Tamsin's Attack refused (no monster near: text 436 in the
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
Return and 3 seconds standing still without a window coming back; there,
SAVES a plain file since before that start, Escape, Quit and Yes: the
failed save's reason read and closed with Return, then the question that
the game in progress will be lost (system text 778), No, and Continue: the
map as it was; a fifth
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
where the crate, Orla's Stall and Gethin's Cart are drawn on their squares;
Touch from the pop-up menu of the crate beside it: its text (its glyphs
against the darkened scene behind them: a contrast) closed with Return, its chest screen, its one herb carried into the backpack, the
screen closing itself; Touch on the merchant's square beyond the hedge: his greeting closed with Return, a torch bought from the stock's
menu (OK on the amount, Yes on the price), the done text closed with
Return, the party's gold read (the pointer over its counter, the status
line), the spell scroll sold from its backpack slot's item menu (Sell, the
price question read with the price Orla offers, Yes, her done text closed
with Return), its slot empty and the party's gold read again, grown by the
price, the exit button: the map; five squares north along the hedge, Touch on the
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
(its top below the text window's lower frame) and every portrait of the status band there after the night; Touch again,
"Walk on", 3 seconds standing still without a window, then the walk on
east;
a seventh start with Up and Left together, square by square (the party's
square read from the view's shift), onto the Map exit north-west of the start: map 302's 3D view in the colours of the debug jump's view;
an eighth start west along the path row to Dunstan's Forge and the
Lantern School: each names itself, the refused ring of woe's stone stands
20 or more apart in L*a*b* from its slot's red, the left button held on a refused entry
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
A tenth start loads "Party of three" from its start-up menu, F2 opens
Corwen's inventory, every row of whose backpack shows its slots (slots and
gaps 6 or more apart in L*a*b*), the exit button the clearing, and walks west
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
its item record names it) and no other's, every row its slots (slots and
gaps 6 or more apart in L*a*b*), the torch is dragged from body place 4 into the backpack (the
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
square: its question, ending with its question mark, in the yes/no
requester answered with the first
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

Where each part of the tour lives (tests/play/play_check/):
  start_menu_videos                the start-up menu's Intro and Credits
                                   (first start)
  status_band_member_menu          the leader's portrait and the member
                                   menu's inventory (first)
  saves_and_closed_window          Save game and Quit (first), Continue
                                   compared with the save and the window
                                   closed by its close button (second), a
                                   Quit that cannot keep the game, No and
                                   Continue (fourth)
  inventory                        the leader's inventory: pictures, the
                                   backpack's rows, drag, remedies, examine,
                                   formation (second); Corwen's backpack
                                   (tenth)
  corwen_talk                      the talks with Corwen and his long list
                                   of topics (second)
  corwens_goods_loot               the loot screen of Corwen's goods
                                   (second)
  animation_and_script_squares     the animation square and the script
                                   square's scene (second)
  riddle_and_number_lock           the riddle square and the number lock's
                                   post (second)
  settings_out_of_range            the start from elsewhere with a window
                                   width and volumes out of range (third)
  debug_inspector_and_jump         debug mode, the event inspector, the jump
                                   to map 302 (third)
  debug_battle_flight              a battle left with a square lit, the
                                   member talk, the leaders chosen by key,
                                   the debug battle (third)
  bandit_wait_battle               slot 2, the refused Wait, the bandit's
                                   battle and the load (third)
  path_narration                   the path's text square and the narration
                                   square (fourth)
  goods_squares_and_pocket_clock   row 78's goods, the point changes, the
                                   gold, the pocket clock (fifth)
  places_crate_merchant_locks_inn  the crate, the merchant (a purchase and a
                                   sale), the locked door and chest, the inn
                                   (sixth)
  map_exit_to_3d                   the Map exit down to map 302 (seventh)
  forge_and_spell_school           the forge and the spell school, the ring
                                   of woe's stone, a refused entry's reason
                                   (eighth)
  wolves_pen_battle                the wolves' pen, the battle won, the
                                   level-up and the pelt (ninth)
  party_of_three_corwens_gap       "Party of three": Corwen's backpack, onto
                                   map 300 and through Corwen's gap (tenth)
  stone_arch_tap                   one tap of Left onto the stone arch,
                                   three times (eleventh)
The helpers they share: xserver (Xvfb, the game's process, xdotool input,
settled pictures), pictures and words (reading shots, the words drawn by
tools/text_render), files (the demo directory's files), screens (text
windows, requesters, Touch, standing still), walking (the 2D map's steps,
F10), recording (ffmpeg's recordings of rounds and messages), combat,
game_starts, layout (the screens' places) and runner (what every real-window
check shares).

KX_PLAY_STARTS=names runs only the starts named (first ... eleventh, or
their numbers 1 ... 11, separated by commas or spaces) and those they need,
in the tour's order: the second and the third need the first (its save in
slot 1), the seventh the third (its 3D view). Unset, every start runs;
ctest's tests each set it (play_x11_window.tenth plays the tenth start alone,
play_x11_window.first_second the first and the second).

Usage: x11_play_check.py BUILD_DIR. Exit 0 passed, 1 failed, 77 skipped
(Xvfb could not start). Every wait is bounded; every process started here
is ended by its PID; files go to one temporary directory only.
"""
import os
import sys

from play_check.animation_and_script_squares import animation_square, script_square
from play_check.bandit_wait_battle import wait_battle_step
from play_check.corwen_talk import talk_to_corwen
from play_check.corwens_goods_loot import loot_step
from play_check.debug_battle_flight import debug_battle_flight
from play_check.debug_inspector_and_jump import dungeon_walk, inspect_chain_square
from play_check.forge_and_spell_school import places_step
from play_check.game_starts import continue_game, new_game
from play_check.goods_squares_and_pocket_clock import goods_squares, pocket_clock_step
from play_check.inventory import inventory_step
from play_check.layout import MAP_REST, ON_THE_MAP
from play_check.map_exit_to_3d import dungeon_exit
from play_check.party_of_three_corwens_gap import corwens_empty_gap_step, party_of_three_on_map_300
from play_check.path_narration import narration_square
from play_check.places_crate_merchant_locks_inn import crate_step, inn_square, locks_step, merchant_step
from play_check.riddle_and_number_lock import number_lock, riddle_square
from play_check.runner import run_check
from play_check.saves_and_closed_window import (
    closed_window_step, save_and_quit, saved_picture_step, saves_a_plain_file, unkept_quit_step)
from play_check.settings_out_of_range import (
    default_window_step, start_elsewhere, volumes_in_options, volumes_written_back)
from play_check.start_menu_videos import videos_step
from play_check.status_band_member_menu import member_menu_step, status_band_step
from play_check.stone_arch_tap import arch_tap_step
from play_check.wolves_pen_battle import wolves_step


def first_start(c, demo, done):
    """New game, the map walked, saved into slot 1 and Quit: the walked
    map's shot and shots of its animated tiles."""
    start = new_game(c, demo, "first", at_menu=videos_step)
    status_band_step(c, start)
    member_menu_step(c, start)
    return save_and_quit(c, demo, start)


def second_start(c, demo, done):
    walked, walked_shots = done["first"]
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


def third_start(c, demo, done):
    """Returns the 3D view after the debug jump."""
    # A third start, a new game again, for the debug mode: what it shows
    # would differ from the saved game's pictures above. It starts from a
    # folder of its own through a long path to the demo, with a window
    # width and volumes out of range: the default window, the terminal's
    # line, the volumes at the sliders' end and written back so.
    start = new_game(c, demo, "third", **start_elsewhere(c, demo))
    default_window_step(c, "third")
    inspect_chain_square(c, start, at_options=volumes_in_options)
    volumes_written_back(demo)
    in_3d = dungeon_walk(c)
    # Debug mode stays on through a load: the debug battle on the clearing.
    debug_battle_flight(c)
    # Debug mode still on: the jump to map 302, an hour's wait and the
    # battle with the bandit who comes for the party there, its rounds
    # recorded.
    wait_battle_step(c, demo)
    c.end(c.game)
    return in_3d


def fourth_start(c, demo, done):
    # A fourth, SAVES a plain file since before it: north along the path and
    # west onto the narration square; there Quit cannot keep the game, says
    # so, and No and Continue go back to it.
    with saves_a_plain_file(demo):
        narration_square(c, new_game(c, demo, "fourth"))
        c.point(MAP_REST)
        unkept_quit_step(c, demo, c.settle("the map west of the path", **ON_THE_MAP))
        c.end(c.game)


def fifth_start(c, demo, done):
    # A fifth: south onto row 78 and west over the squares of the party's
    # goods; there the pocket clock from the leader's backpack.
    goods_squares(c, new_game(c, demo, "fifth"))
    pocket_clock_step(c)
    c.end(c.game)


def sixth_start(c, demo, done):
    # A sixth: east to the crate and the merchant beyond the hedge, north
    # to the locked door and chest, through the opened door's archway and
    # back, then west along the path row
    # onto the inn, a night there.
    home = merchant_step(c, crate_step(c, new_game(c, demo, "sixth")))
    inn_square(c, locks_step(c, home))
    c.end(c.game)


def seventh_start(c, demo, done):
    # A seventh: Up and Left together from the start onto the Map exit down
    # to map 302.
    dungeon_exit(c, new_game(c, demo, "seventh"), done["third"])
    c.end(c.game)


def eighth_start(c, demo, done):
    # An eighth: west along the path row to the forge and the spell school.
    places_step(c, demo, new_game(c, demo, "eighth"))
    c.end(c.game)


def ninth_start(c, demo, done):
    # A ninth: the wolves' pen, the first fight, won.
    wolves_step(c, demo, new_game(c, demo, "ninth"))
    c.end(c.game)


def tenth_start(c, demo, done):
    # A tenth: "Party of three" loaded, out of the clearing onto map 300,
    # and north through Corwen's hedge gap, empty while he walks with the
    # party.
    corwens_empty_gap_step(c, demo)
    c.end(c.game)


def eleventh_start(c, demo, done):
    # An eleventh: "Party of three" out of the clearing again; one tap of
    # Left onto the stone arch, three times.
    arch_tap_step(c, party_of_three_on_map_300(c, demo, "eleventh"))
    c.end(c.game)


# The starts in the tour's order, each with the starts it needs before it
# in the same demo directory.
STARTS = (("first", first_start, ()), ("second", second_start, ("first",)), ("third", third_start, ("first",)),
          ("fourth", fourth_start, ()), ("fifth", fifth_start, ()), ("sixth", sixth_start, ()),
          ("seventh", seventh_start, ("third",)), ("eighth", eighth_start, ()), ("ninth", ninth_start, ()),
          ("tenth", tenth_start, ()), ("eleventh", eleventh_start, ()))


def chosen_starts(value):
    """The names of the starts that KX_PLAY_STARTS's value chooses, with
    those they need, in the tour's order; every start when it is unset or
    empty. Raises ValueError naming a word that names no start."""
    names = [name for name, _, _ in STARTS]
    if not value or not value.strip():
        return names
    needs = {name: need for name, _, need in STARTS}
    wanted = set()
    for word in value.replace(",", " ").split():
        name = names[int(word) - 1] if word.isdigit() and 1 <= int(word) <= len(names) else word.lower()
        if name not in needs:
            raise ValueError(word)
        todo = [name]
        while todo:
            n = todo.pop()
            if n not in wanted:
                wanted.add(n)
                todo.extend(needs[n])
    return [name for name in names if name in wanted]


def tour(chosen):
    """The check's routine for one demo directory: the chosen starts."""
    def play(c, demo):
        done = {}
        for name, start, _ in STARTS:
            if name in chosen:
                done[name] = start(c, demo, done)
    return play


def main():
    try:
        chosen = chosen_starts(os.environ.get("KX_PLAY_STARTS"))
    except ValueError as e:
        print("KX_PLAY_STARTS: %r names no start (first ... eleventh or 1 ... 11)" % str(e), file=sys.stderr)
        return 2
    if len(chosen) < len(STARTS):
        print("starts: " + ", ".join(chosen), flush=True)
    return run_check("x11_play_check.py", "kx_x11_play_",
                     ("first.log", "second.log", "third.log", "fourth.log", "fifth.log", "sixth.log", "seventh.log",
                      "eighth.log", "ninth.log", "tenth.log", "eleventh.log"),
                     (("demo", tour(chosen)),))


if __name__ == "__main__":
    sys.exit(main())
