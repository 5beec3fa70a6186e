"""A start of KX-Main: New game with its welcome, or Continue at the
start-up menu."""
import time

from .layout import (
    GAME_W, MAIN_MENU, MAP_REST, ON_THE_MAP, REQUESTER_YES, STARTUP_CONTINUE, STARTUP_NEW_GAME, WELCOME_BAND, YES_NO)
from .pictures import differing
from .words import expect_words
from .xserver import Failed, dump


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
