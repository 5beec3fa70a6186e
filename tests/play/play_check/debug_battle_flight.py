"""SAVE.097's clearing: a talk with Corwen as a member, the leaders chosen
by key, and the debug battle: Tamsin's cast, the flight of each member and
the round button's first round (third start)."""
import os
import signal
import subprocess
import time

from .combat import ROUND_END_SECONDS, participant_menu, tactical_window_shown
from .corwen_talk import answer_talk_text, ask_about_word
from .files import system_text
from .layout import (
    BANDIT_SQUARE, BESIDE_TACTICAL, CHOOSE_LEADER, CORWEN_SQUARE, FIRST_SPELL_LINE, GAME_LOAD, GAME_W, HANG_SECONDS,
    ILSA_SQUARE, IN_CHOICE_WINDOW, IN_THE_TALK, LOAD_BACK_ROW, MAP_REST, MEMBER_CHOICE, MEMBER_MENU, NAME_PLATE,
    NAME_PLATE_INK, ON_THE_MAP, PARTNER_PLATE, ROUND_BUTTON, ROUND_BUTTON_FIELD, SAVE_LIST, SCREEN, SECOND_PORTRAIT,
    SYSTEM_TEXT_INK, TACTICAL, TALK_TEXT_AREA, TAMSIN_SPELL_ENTRY, TAMSIN_SQUARE, TEXT_INKS, UNANSWERED_WORD)
from .pictures import differing, field_differs, green_pixels, map_differing, text_window_shown
from .recording import ROUND_MESSAGES_SECONDS, check_messages, empty_messages, record_messages
from .screens import portraits_shown, wait_for
from .words import expect_words, in_own_ink, inks_drawn, label_centre, missing_words, read_on_ground, wait_words
from .xserver import Failed, dump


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
