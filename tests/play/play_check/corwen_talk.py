"""The talks with Corwen on the hedge (second start): his greeting and
farewell, words asked about, and his long list of topics paged down."""
import time

from .layout import (
    CORWEN, CORWEN_FAREWELL, CORWEN_LABELS, CORWEN_STOP, CORWEN_TALK, HANG_SECONDS, IN_THE_TALK, LONG_LIST,
    LONG_LIST_PAGE_DOWN, LONG_LIST_REST, MAP_MENU, MAP_MENU_TALK, MAP_REST, ON_THE_MAP, SCREEN, STATUS_MESSAGES,
    TALK_MENU)
from .pictures import differing, map_differing, region_pixels
from .screens import wait_for
from .walking import f10_message, hold_until_stopped, party_square_shown
from .words import expect_words, label_centre, missing_words, wait_words, word_at
from .xserver import Failed, dump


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
    answer = wait_words(c, SCREEN, "The ford is shallow in summer but not after rain.", "his answer to \"ford\"", ink=2)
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
    answer = wait_words(c, SCREEN, "The path has a story at every bend.", "his answer to \"path\"", ink=2)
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
