// The inks that drawings leave in the default text style: an ink setter
// never puts it back (TEXT_SetDefaultInk), so a text printed without an ink
// step of its own would take the ink of whatever was drawn last. Each leak
// below runs the real drawing that leaves its ink; a test runs a text's
// caller after each and finds the text in its own ink.
//
// Use: for (const leaked_inks::Leak& leak : leaked_inks::kLeaks) {
//          SCOPED_TRACE(leak.drawing);
//          ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
//          ... show the text, look at its ink ...
//      }
// The drawings need the memory manager and the interface's object pool
// (the popup) and draw into Screen_OPM when it has pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <vector>

#include "platform/gamemem.h"
#include "src/combat/tactical_window.h"
#include "src/statarea.h"
#include "src/ui/control.h"
#include "src/ui/popup.h"
#include "src/ui/userface.h"
#include "zk/text.h"

namespace leaked_inks {

// A pop-up menu of one refused entry, opened, drawn and closed as the menu
// loop does: the entry's label is drawn in ink 6.
inline void refused_menu_entry() {
    static PopupMenuEntry entry;
    static PopupMenu menu;
    entry = PopupMenuEntry{POPUP_DISABLED, 0, 1, 0};
    menu = PopupMenu{1, 0, 0, 0, Game_ToGame(&entry)};
    PopupWindowInit init{};
    init.menu = Game_ToGame(&menu);
    init.line_count = 1;
    Push_module(Game_ToGame(&WindowModule));
    const uint16_t window = Add_object(0, Popup_window_class(), Game_ToGame(&init), 20, 20, 80, 46);
    if (!window) {
        Pop_module();
        return;
    }
    Execute_method(window, UI_DRAW, 0);
    Delete_object(window);  // its Exit pops the module
}

struct Leak {
    const char* drawing;
    uint16_t ink;  // the ink it leaves
    void (*draw)();
    // Runs the drawing over ink 1 and tells whether it left its own ink.
    bool leave() const {
        TEXT_SetDefaultInk(1);
        draw();
        return TEXT_DefaultStyle.ink == ink;
    }
};

inline const Leak kLeaks[] = {
    {"a refused menu entry", 6, &refused_menu_entry},
    {"the member row's point changes", 7, &Draw_member_point_changes},
    {"the battle window's damage numbers", 7, &Redraw_tactical_window},
};

// The colours of ink n's shades 1 to 7.
inline std::set<uint8_t> ink_colours(uint16_t ink) {
    std::set<uint8_t> out;
    for (int s = 1; s <= 7; s++) out.insert(InkTable[7 * ink + s]);
    return out;
}

namespace detail {
inline ::testing::AssertionResult judged(const std::set<uint8_t>& glyphs, const std::set<uint8_t>& wanted,
                                         uint16_t ink, uint16_t shadow) {
    std::set<uint8_t> allowed = ink_colours(shadow);
    allowed.insert(wanted.begin(), wanted.end());
    bool ok = !wanted.empty();
    for (uint8_t c : wanted) ok = ok && glyphs.count(c);
    for (uint8_t c : glyphs) ok = ok && allowed.count(c);
    if (ok) return ::testing::AssertionSuccess();
    std::ostringstream why;
    why << "glyph colours {";
    for (uint8_t c : glyphs) why << ' ' << int(c);
    why << " }, ink " << ink << " {";
    for (uint8_t c : wanted) why << ' ' << int(c);
    why << " }";
    return ::testing::AssertionFailure() << why.str();
}
}  // namespace detail

// Whether a text reads in `ink`, from the pixels: the glyphs and their
// shadows must show every colour of the ink (the test font shades every
// word in all seven shades) and no colour but those and the shadow ink's
// (the default style's ink 0).
// From the text's rectangle as printed and as the same ground shows it
// without the text: the pixels that differ are the glyphs' and shadows'.
inline ::testing::AssertionResult Printed_in_ink(const std::vector<uint8_t>& printed,
                                                 const std::vector<uint8_t>& ground, uint16_t ink,
                                                 uint16_t shadow = 0) {
    if (printed.size() != ground.size()) return ::testing::AssertionFailure() << "rectangles of different sizes";
    std::set<uint8_t> glyphs;
    for (size_t i = 0; i < printed.size(); i++)
        if (printed[i] != ground[i]) glyphs.insert(printed[i]);
    return detail::judged(glyphs, ink_colours(ink), ink, shadow);
}
// From the colours of the text's rectangle and those of the same ground
// beside it (a ground of few colours): the colours the ground never shows
// are the glyphs' and shadows'; the ink's colours that the ground shows too
// are not asked for.
inline ::testing::AssertionResult Printed_in_ink(const std::set<uint8_t>& printed, const std::set<uint8_t>& ground,
                                                 uint16_t ink, uint16_t shadow = 0) {
    std::set<uint8_t> glyphs, wanted;
    for (uint8_t c : printed)
        if (!ground.count(c)) glyphs.insert(c);
    for (uint8_t c : ink_colours(ink))
        if (!ground.count(c)) wanted.insert(c);
    return detail::judged(glyphs, wanted, ink, shadow);
}

}  // namespace leaked_inks
