"""Map 302: the game saved into slot 2, Wait refused where a monster has
seen the party, the walk to the bandit, the battle won with Ilsa's Great
glitter and the load of slot 2 that meets him again (third start)."""
import time

from .combat import (
    ENCOUNTER_TEXT, ROUND_END_SECONDS, encounter_step, no_square_in_a_look, participant_menu, play_round,
    tactical_window_shown)
from .debug_battle_flight import leader_asked
from .debug_inspector_and_jump import jump_to_map_302
from .files import find_file
from .forge_and_spell_school import REFUSED_INK
from .layout import (
    BESIDE_TACTICAL, CHOOSE_LEADER, CORWEN_SQUARE, FIRST_SLOT, GAME_CONTINUE, GAME_W, HANG_SECONDS, ILSA_SQUARE,
    INVENTORY_EXIT, INVENTORY_REST, LOOT_NOISE, MAIN_MENU, MAP_MENU, MAP_REST, NUMBER_REQUESTER, ON_THE_MAP,
    REQUESTER_YES, RETRY_SECONDS, ROUND_BUTTON, ROUND_BUTTON_FIELD, SAVE_LIST, SCREEN_ABOVE_BAND, STATUS_MESSAGES,
    TACTICAL, TAMSIN_SQUARE, TEXT_BAND, TEXT_INKS, VIEW_3D_MIDDLE, VIEW_3D_TURN_RIGHT, WAIT_OK)
from .pictures import text_window_shown
from .recording import (
    MESSAGE_STANDS, check_messages, empty_messages, game_frame, messages_stood, record_messages, record_round,
    tactical_frame_shown)
from .saves_and_closed_window import save_game
from .screens import portraits_shown, portraits_step, refusal_read, wait_for, wait_text_window
from .words import expect_words, label_centre, missing_words, wait_words
from .xserver import Failed, dump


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
    west along the southern corridor until he meets the party or the wall
    at its western end stops it. From (8, 11) on the bandit who waits at
    (2, 11), the western corridor's foot, sees the party along the southern
    corridor and comes for it: when the walk ends before he came, it waits
    for him, standing. at_corner(the view) runs on (8, 11), and tells whether it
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
    (encounter_step) closed with Return, the battle's window with no square
    in a look (no_square_in_a_look). Returns the map after the wait,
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
    # A battle after the debug battles: the pointer beside the window, no
    # square in a look.
    no_square_in_a_look(c, battle, "the battle after the wait")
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


# Beside the tactical window on the battle's backdrop (game x0, x1, y0, y1).
BACKDROP_STRIP = (0, 70, 0, 190)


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
