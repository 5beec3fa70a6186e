"""The wolves' pen: the walk in with F10, the battle won by Tamsin's
attacks, her level-up text and the wolf pelt on the loot screen (ninth
start)."""
import struct
import time

from .combat import ENCOUNTER_TEXT, encounter_step, participant_menu, play_round
from .files import find_file, item_picture, system_text, xld_subfile
from .layout import (
    BESIDE_TACTICAL, INVENTORY_EXIT, INVENTORY_REST, LOOT_NOISE, LOOT_SLOT_1, MAP_REST, ON_THE_MAP, REQUESTER_YES,
    ROUND_BUTTON_FIELD, TACTICAL, TEXT_BAND, TEXT_INKS)
from .pictures import game_pixel, picture_shown, text_window_shown
from .screens import close_and_stand, wait_text_window
from .walking import party_square_shown, step_to
from .words import expect_words, label_centre, wait_words
from .xserver import Failed, dump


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
