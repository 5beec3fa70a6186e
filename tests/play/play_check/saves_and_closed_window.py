"""Save game into a slot and Quit (first start), the map after Continue
compared with the one saved, and the window closed by its close button
(second start)."""
import time

from .files import find_file, saved_game_nr
from .layout import (
    FIRST_SLOT, GAME_QUIT, GAME_SAVE, GAME_W, HANG_SECONDS, MAIN_MENU, MAP_REST, ON_THE_MAP, PARTY_FIGURE,
    REQUESTER_YES, SAVE_LIST, YES_NO)
from .pictures import moving
from .words import expect_words, wait_words
from .xserver import Failed, dump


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


def save_and_quit(c, demo, start):
    """The party moved by the arrow keys from `start`, the game saved into
    slot 1 (SAVES/SAVE.001, SETUP.INI's SAVED_GAME_NR 1) from the main menu
    over it, and Quit answered Yes: KX-Main ends. Returns the walked map's
    settled picture and four shots after it (its animated tiles)."""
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
    return walked, walked_shots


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
