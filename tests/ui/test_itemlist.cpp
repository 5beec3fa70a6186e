// Item lists and item slots in a window of the headless test game, over item
// files, pictures and system texts written here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "menu_list_fixture.h"
#include "src/itmlogic.h"
#include "src/party_fixture.h"
#include "src/ui/highlight.h"
#include "src/ui/itemlist.h"
#include "src/ui/popup.h"
#include "src/ui/scrollbar.h"
#include "zk/mem.h"
#include "zk/text.h"

namespace {

using menu_list::status_texts;
using party_test::Record;

// Items: 1 Sword, 2 Arrow (stacks), 3 Torch (three pictures), 4 Ghost (its
// picture lies beyond the item graphics).
enum : uint16_t { SWORD = 1, ARROW = 2, TORCH = 3, GHOST = 4 };
constexpr int kPictures = 6;
// Picture p: every pixel one colour but the top-left one, transparent. The
// colours' low four bits are 13, which no window ground colour (242 to 252)
// has after any of the test's shading tables (each adds a multiple of 16).
uint8_t picture_colour(int p) { return uint8_t(0x1D + 16 * p); }

constexpr uint32_t kOffset = 12;
constexpr int kCount = 32;
// Window at (20, 20), list at (10, 10) inside it.
constexpr int kListX = 30, kListY = 30;

// The packets: item k has its number k in the charges byte.
ItemPacket packet_for(int k) {
    ItemPacket p{1, uint8_t(k), 0, 0, SWORD};
    if (k == 1) p = {2, 1, 0, 0, ARROW};
    if (k == 2) p = {255, 2, 0, 0, ARROW};
    if (k == 3) p = {1, 3, 0, PACKET_FLAG_BROKEN, SWORD};
    if (k == 4) p = {1, 4, 0, 0, TORCH};
    if (k == 5) p = {1, 5, 0, 0, GHOST};
    if (k == 6) p = {0, 6, 0, 0, 0};
    return p;
}

uint32_t window_init(uint32_t window, uint32_t, uint32_t) {
    Open_window(window);
    return 0;
}
uint32_t window_draw(uint32_t window, uint32_t, uint32_t) {
    Draw_window(window);
    Execute_child_methods(Game_ToHostAs<UiObject>(window)->handle, UI_DRAW, 0);
    return 0;
}
UiMethodEntry g_window_methods[8];
UiClass g_window_class;
uint32_t test_window_class() {
    const UiMethodEntry m[] = {
        {UI_INIT, Game_RoutineId(&window_init)},
        {UI_EXIT, Game_RoutineId(&Exit_window)},
        {UI_DRAW, Game_RoutineId(&window_draw)},
        {UI_UPDATE, Game_RoutineId(&Update_window)},
        {UI_CLOSE, Game_RoutineId(&Close_window)},
        {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
        {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)},
        {0, 0},
    };
    std::memcpy(g_window_methods, m, sizeof m);
    g_window_class = UiClass{UI_OBJECT_WINDOW, sizeof(WindowObject), Game_ToGame(g_window_methods)};
    return Game_ToGame(&g_window_class);
}

ItemMenuContext g_context;
PopupMenuEntry g_menu_entries[1];
PopupMenu g_menu;
struct MenuSeen {
    int opened = 0;
    int x = 0, y = 0;
    std::string title;
    ItemMenuContext context{};
    uint16_t object = 0;
} g_menu_seen;

void close_menu_on_refresh() {
    const uint32_t cls = Popup_window_class();
    for (uint16_t h = 1; h <= UI_MAX_OBJECTS; h++)
        if (const UiObject* o = UI_Object(h); o && o->ui_class == cls) {
            g_menu_seen.opened++;
            g_menu_seen.x = o->x;
            g_menu_seen.y = o->y;
            const auto* m = Game_ToHostAs<PopupMenu>(Game_ToHostAs<PopupWindow>(Object_pool.table[h])->menu);
            g_menu_seen.title = Game_ToHostAs<const char>(m->title);
            g_menu_seen.context = g_context;
            g_menu_seen.object = Popup_menu_object;
            Execute_method(h, UI_CLOSE, 0);
            return;
        }
}

class ItemLists : public menu_list::Fixture {
protected:
    void SetUp() override {
        start({{22, "%s %s %n"}, {517, "Put %s here"}, {518, "Swap %s for %s"}, {519, "Full"}, {520, "Merge"},
               {701, "Use"}});
        std::vector<Record> items(4, party_test::item_record());
        items[0].u8(29, 1).u16(34, 1);
        items[1].u8(27, ITEM_FLAG_STACKABLE).u8(29, 1).u16(34, 2);
        items[2].u8(29, 3).u16(34, 3);
        items[3].u8(29, 1).u16(34, 200);
        data_test::Bytes gfx;
        for (int p = 0; p < kPictures; p++) {
            data_test::Bytes pic(256, picture_colour(p));
            pic[0] = 0;
            gfx.insert(gfx.end(), pic.begin(), pic.end());
        }
        put_library("XLDLIBS/EVNTSET0.XLD", {data_test::Bytes{1}, data_test::Bytes{2, 2}});
        put_library("XLDLIBS/ENGLISH/EVNTTXT0.XLD", {data_test::Bytes{3}, data_test::Bytes{4, 4, 4}});
        put_bytes("XLDLIBS/ITEMLIST.DAT", party_test::item_list(items));
        put_bytes("XLDLIBS/ITEMNAME.DAT", party_test::item_names({{"Schwert", "Sword", "Epee"},
                                                                  {"Pfeil", "Arrow", "Fleche"},
                                                                  {"Fackel", "Torch", "Torche"},
                                                                  {"Geist", "Ghost", "Fantome"}}));
        put_bytes("XLDLIBS/ITEMGFX", gfx);
        mount();
        ASSERT_EQ(Init_items(), 1);
        packets = MEM_AllocDefault(kOffset + 6 * kCount);
        ASSERT_NE(packets, 0u);
        auto* p = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(packets));
        std::memset(p, 0xEE, kOffset);
        for (int k = 1; k <= kCount; k++) {
            const ItemPacket packet = packet_for(k);
            std::memcpy(p + kOffset + 6 * (k - 1), &packet, 6);
        }
        MEM_ReleasePointer(packets);
        g_menu_entries[0] = {POPUP_CLOSES, 0, 701, 0};
        g_menu = PopupMenu{1, 0, Game_ToGame(&g_context), 0, Game_ToGame(g_menu_entries)};
        g_menu_seen = MenuSeen{};
        g_context = ItemMenuContext{};
        Popup_menu_object = 0;
        Drag_active = 0;
        Drag_record = DragRecord{};
        DragSlot = ItemPacket{};
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        if (window && Object_exists(window)) Execute_method(window, UI_CLOSE, 0);
        Drag_active = 0;
        if (packets) MEM_FreeMemory(packets);
        Exit_items();
        Fixture::TearDown();
    }

    // A window with an item list of count packets in columns x rows.
    uint16_t open_list(uint16_t count, uint16_t columns, uint16_t rows, uint32_t handle, uint32_t offset,
                       uint32_t menu) {
        Push_module(Game_ToGame(&WindowModule));
        window = Add_object(0, test_window_class(), 0, 20, 20, 200, 180);
        ItemListInit init{0, count, columns, rows, handle, offset, menu, Item_slot_class()};
        list = Add_object(window, Item_list_class(), Game_ToGame(&init), 10, 10, 0, 0);
        Execute_method(window, UI_DRAW, 0);
        return list;
    }
    const ItemList& list_record() const { return *Game_ToHostAs<ItemList>(Object_pool.table[list]); }
    // The slot objects in creation order.
    std::vector<uint16_t> slots() const {
        std::vector<uint16_t> out;
        for (uint16_t h = UI_Object(list)->child; h; h = UI_Object(h)->next)
            if (h != list_record().scroll_bar) out.push_back(h);
        return out;
    }
    ItemPacket slot_item(uint16_t slot) {
        static ItemPacket buffer;
        Get_slot_item(Object_pool.table[slot], Game_ToGame(&buffer));
        return buffer;
    }
    static int slot_x(int n) { return kListX + ((n - 1) % 4) * 17 + 1; }
    static int slot_y(int n) { return kListY + ((n - 1) / 4) * 21 + 1; }

    uint32_t packets = 0;
    uint16_t window = 0, list = 0;
};

// 32 items in 4 x 6: a scroll bar at x 73; slots numbered row by row; a drag
// of the bar by one row shows items 5 to 28.
TEST_F(ItemLists, ScrollBarDragShowsTheNextRow) {
    open_list(kCount, 4, 6, packets, kOffset, 0);
    const ItemList& l = list_record();
    EXPECT_EQ(UI_Object(list)->width, 80);
    EXPECT_EQ(UI_Object(list)->height, 6 * 21 + 2);
    ASSERT_NE(l.scroll_bar, 0);
    const UiObject* bar = UI_Object(l.scroll_bar);
    EXPECT_EQ(bar->window_x - UI_Object(list)->window_x, 73);
    EXPECT_EQ(bar->y, kListY);
    EXPECT_EQ(bar->width, 6);
    EXPECT_EQ(bar->height, 6 * 21 + 1);
    const std::vector<uint16_t> s = slots();
    ASSERT_EQ(s.size(), 24u);
    for (int n = 1; n <= 24; n++) {
        const UiObject* o = UI_Object(s[size_t(n - 1)]);
        EXPECT_EQ(Game_ToHostAs<ItemSlot>(Object_pool.table[o->handle])->number, n);
        EXPECT_EQ(o->x, slot_x(n));
        EXPECT_EQ(o->y, slot_y(n));
        EXPECT_EQ(o->width, 16);
        EXPECT_EQ(o->height, 20);
    }
    EXPECT_EQ(slot_item(s[0]).charges, 1);

    // Drag the slider down by one row of the bar (127 / 8 = 15 pixels).
    game.move(2, 105, 40);
    game.press(4);
    game.move(6, 105, 47);
    game.move(8, 105, 55);
    game.release(10);
    game.frames_until(14);
    EXPECT_EQ(Execute_method(l.scroll_bar, UI_GET_VALUE, 0), 4u);
    EXPECT_EQ(slot_item(s[0]).charges, 5);
    EXPECT_EQ(slot_item(s[23]).charges, 28);
    struct Find {
        uint16_t k;
        uint32_t slot;
    };
    const Find finds[] = {{28, Object_pool.table[s[23]]}, {5, Object_pool.table[s[0]]}, {4, 0}, {1, 0}, {29, 0}};
    for (const Find& f : finds) EXPECT_EQ(Find_item_slot(list, f.k), f.slot) << f.k;
}

// Every item fits: no scroll bar, width columns x 17 + 1. Handle 0 makes the
// offset the packets' own address.
TEST_F(ItemLists, ListWithoutBarAndListOverAnAddress) {
    static ItemPacket own[24];
    for (int k = 0; k < 24; k++) own[k] = ItemPacket{1, uint8_t(100 + k), 0, 0, SWORD};
    open_list(24, 4, 6, 0, Game_ToGame(own), 0);
    EXPECT_EQ(list_record().scroll_bar, 0);
    EXPECT_EQ(UI_Object(list)->width, 4 * 17 + 1);
    const std::vector<uint16_t> s = slots();
    ASSERT_EQ(s.size(), 24u);
    EXPECT_EQ(slot_item(s[0]).charges, 100);
    EXPECT_EQ(slot_item(s[23]).charges, 123);
    // A packet changed in place shows at once.
    const uint32_t at = Claim_slot_item(Object_pool.table[s[1]]);
    EXPECT_EQ(at, Game_ToGame(&own[1]));
    Game_ToHostAs<ItemPacket>(at)->charges = 7;
    Release_slot_item(Object_pool.table[s[1]]);
    EXPECT_EQ(slot_item(s[1]).charges, 7);
    EXPECT_EQ(Find_item_slot(list, 24), Object_pool.table[s[23]]);
}

// Slots past the list's count, or past the end of the handle's block, show
// nothing and hand out no packet, with nothing left claimed.
TEST_F(ItemLists, SlotsPastTheCountOrTheBlockHoldNothing) {
    static ItemPacket own[24];
    for (int k = 0; k < 24; k++) own[k] = ItemPacket{1, uint8_t(100 + k), 0, 0, SWORD};
    const uint32_t small = MEM_AllocDefault(kOffset + 6 * 10);
    ASSERT_NE(small, 0u);
    std::memcpy(Game_ToHost(MEM_GetPointer(small)), Game_ToHost(MEM_GetPointer(packets)), kOffset + 6 * 10);
    struct Case {
        const char* what;
        uint16_t count;
        uint32_t handle, offset;
        size_t last;  // last slot that shows an item
    };
    const Case cases[] = {
        {"over an address, 7 items", 7, 0, Game_ToGame(own), 7},
        {"over a handle, 10 items", 10, packets, kOffset, 10},
        {"count beyond the block", 24, small, kOffset, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_list(c.count, 4, 6, c.handle, c.offset, 0);
        const std::vector<uint16_t> s = slots();
        ASSERT_EQ(s.size(), 24u);
        auto claims = [] {
            int n = 0;
            for (const MemoryHandle& h : MEM_Handles) n += h.block ? h.claims : 0;
            return n;
        };
        const int claims_before = claims();
        for (size_t n = 1; n <= 24; n++) {
            const uint32_t slot = Object_pool.table[s[n - 1]];
            const ItemPacket p = slot_item(s[n - 1]);
            const uint32_t at = Claim_slot_item(slot);
            if (n <= c.last) {
                EXPECT_NE(p.charges, 0) << n;  // every packet holds its number there
                EXPECT_NE(at, 0u) << n;
                Release_slot_item(slot);
            } else {
                EXPECT_EQ(p.charges, 0) << n;
                EXPECT_EQ(at, 0u) << n;
            }
        }
        EXPECT_EQ(claims(), claims_before);
        Execute_method(window, UI_CLOSE, 0);
    }
    MEM_FreeMemory(small);
}

// The slots' pictures, amounts, crack mark, a picture outside the graphics
// and the animation of a three-picture item, on the screen.
TEST_F(ItemLists, SlotsDrawPicturesAmountsAndTheCrackMark) {
    open_list(kCount, 4, 6, packets, kOffset, 0);
    auto picture_pixels = [](int n, uint8_t colour) {
        int count = 0;
        for (int r = 0; r < 16; r++)
            for (int c = 0; c < 16; c++) count += menu_list::screen_at(slot_x(n) + c, slot_y(n) + r) == colour;
        return count;
    };
    // Picture 1 (the sword) with the crack mark: mask pixels in 240, the rest
    // the picture but the transparent corner.
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 16; c++) {
            const uint8_t px = menu_list::screen_at(slot_x(3) + c, slot_y(3) + r);
            if (Crack_mark_rows[r] & (0x8000 >> c)) EXPECT_EQ(px, 240) << c << "," << r;
            else if (r || c) EXPECT_EQ(px, picture_colour(1)) << c << "," << r;
            else EXPECT_NE(px, picture_colour(1));
        }
    EXPECT_EQ(picture_pixels(7, picture_colour(1)), 255) << "an unbroken sword of 1: no mark, no amount";
    // The ghost's picture 200 lies beyond the six pictures: nothing drawn.
    for (int p = 0; p < kPictures; p++) EXPECT_EQ(picture_pixels(5, picture_colour(p)), 0);
    // The empty slot shows only its ground.
    for (int p = 0; p < kPictures; p++) EXPECT_EQ(picture_pixels(6, picture_colour(p)), 0);

    // Amounts: "2" and "**" as the text library prints them at (0, 12)
    // centred in 16 pixels, in ink 1 (with the style's shadow), over the picture.
    struct Amount {
        int n;
        const char* text;
    };
    for (const Amount& a : {Amount{1, "  2"}, Amount{2, "**"}}) {
        SCOPED_TRACE(a.text);
        OPM ref{};
        ASSERT_EQ(OPM_New(16, 20, 1, Game_ToGame(&ref), 0), 1);
        std::memset(Game_ToHost(ref.data), 0, 320);
        static char text[4];
        std::snprintf(text, sizeof text, "%s", a.text);
        TEXT_SetDefaultInk(1);
        TEXT_PrintCentred(Game_ToGame(&ref), 0, 12, 16, Game_ToGame(text));
        int ink = 0;
        for (int r = 0; r < 20; r++)
            for (int c = 0; c < 16; c++) {
                const uint8_t want = Game_ToHostAs<uint8_t>(ref.data)[r * 16 + c];
                const uint8_t got = menu_list::screen_at(slot_x(a.n) + c, slot_y(a.n) + r);
                if (want) {
                    EXPECT_EQ(got, want) << c << "," << r;
                    ink += menu_list::kInk1.count(want) > 0;
                } else if (r < 16 && (r || c)) {
                    EXPECT_EQ(got, picture_colour(2)) << c << "," << r;
                }
            }
        EXPECT_GT(ink, 0);
        OPM_Del(Game_ToGame(&ref));
    }

    // The torch cycles pictures 3, 4, 5, 3 at successive refreshes.
    static std::vector<uint8_t> seen;
    seen.clear();
    UI_refresh_hook = [] { seen.push_back(menu_list::screen_at(slot_x(4) + 5, slot_y(4) + 5)); };
    game.frames(4);
    UI_refresh_hook = nullptr;
    EXPECT_EQ(seen, (std::vector<uint8_t>{picture_colour(4), picture_colour(5), picture_colour(3), picture_colour(4)}));
    // A frame beyond the item's pictures draws its first.
    OPM one{};
    ASSERT_EQ(OPM_New(16, 16, 1, Game_ToGame(&one), 0), 1);
    static ItemPacket torch;
    torch = packet_for(4);
    Draw_item_graphic(Game_ToGame(&one), 0, 0, Game_ToGame(&torch), 7);
    EXPECT_EQ(Game_ToHostAs<uint8_t>(one.data)[17], picture_colour(3));
    OPM_Del(Game_ToGame(&one));
}

// Status-line texts of a touched slot with and without a drag; system texts
// serve as formats for "%s" only.
TEST_F(ItemLists, DescriptionsAndDropHints) {
    open_list(kCount, 4, 6, packets, kOffset, 0);
    const std::vector<uint16_t> s = slots();
    // Slot 8 holds a sword (item 8); slot 6 is empty; slot 1 two arrows.
    struct Case {
        const char* what;
        uint16_t drag_kind;  // 0: no drag
        ItemPacket dragged;
        int slot;
        uint8_t arrows_in_slot1;
        std::vector<std::string> texts;
    };
    const ItemPacket arrow{3, 0, 0, 0, ARROW}, sword{1, 0, 0, 0, SWORD};
    const Case cases[] = {
        {"no drag: the name for the first %s, the rest literal", 0, {}, 8, 2, {"Sword %s %n"}},
        {"no drag, empty slot: nothing", 0, {}, 6, 2, {}},
        {"gold dragged: as without a drag", 5, arrow, 8, 2, {"Sword %s %n"}},
        {"item dragged over an empty slot", 2, arrow, 6, 2, {"Put Arrow here"}},
        {"another item", 1, arrow, 8, 2, {"Swap Arrow for Sword"}},
        {"the same item that does not stack", 3, sword, 8, 2, {"Swap Sword for Sword"}},
        {"stacking onto 98", 4, arrow, 1, 98, {"Merge"}},
        {"stacking onto 99", 2, arrow, 1, 99, {"Full"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t slot1 = Object_pool.table[s[0]];
        Game_ToHostAs<ItemPacket>(Claim_slot_item(slot1))->quantity = c.arrows_in_slot1;
        Release_slot_item(slot1);
        Drag_active = c.drag_kind != 0;
        Drag_record.kind = c.drag_kind;
        DragSlot = c.dragged;
        status_texts.clear();
        Highlighted_object = 0;
        // Touched, as the pointer coming over the slot: an empty slot takes
        // the highlight only under a drag.
        Execute_method(s[size_t(c.slot - 1)], UI_TOUCHED, 0);
        EXPECT_EQ(status_texts, c.texts);
    }
    Highlighted_object = 0;
    Drag_active = 0;
}

// A key that comes in the cycle the pointer moves onto another slot makes
// that slot the keyboard focus: the status line names the item under the
// pointer, not the one the pointer left.
TEST_F(ItemLists, AKeyAsThePointerArrivesNamesTheSlotUnderIt) {
    open_list(kCount, 4, 6, packets, kOffset, 0);
    const std::vector<uint16_t> s = slots();
    game.move(2, slot_x(8) + 4, slot_y(8) + 4);  // the sword
    game.move(10, slot_x(4) + 4, slot_y(4) + 4);  // the torch, above it
    game.key(10, SDLK_a);
    game.frames_until(20);
    ASSERT_FALSE(status_texts.empty());
    EXPECT_EQ(status_texts.back(), "Torch %s %n");
    EXPECT_EQ(Highlighted_object, s[3]);
}

// A right click on a slot opens the list's menu beside it, titled with the
// item's name, with the context filled; an empty slot and a list without a
// menu open none.
TEST_F(ItemLists, RightClickOpensTheItemMenu) {
    UI_refresh_hook = &close_menu_on_refresh;
    open_list(kCount, 4, 6, packets, kOffset, Game_ToGame(&g_menu));
    const std::vector<uint16_t> s = slots();
    game.move(2, slot_x(8) + 4, slot_y(8) + 4);
    game.press(4, SDL_BUTTON_RIGHT);
    game.release(6, SDL_BUTTON_RIGHT);
    game.move(10, slot_x(6) + 4, slot_y(6) + 4);  // empty
    game.press(12, SDL_BUTTON_RIGHT);
    game.release(14, SDL_BUTTON_RIGHT);
    game.frames_until(20);
    EXPECT_EQ(g_menu_seen.opened, 1);
    EXPECT_EQ(g_menu_seen.x, slot_x(8) + 16);
    EXPECT_EQ(g_menu_seen.y, slot_y(8) + 8);
    EXPECT_EQ(g_menu_seen.title, "Sword");
    EXPECT_EQ(g_menu_seen.context.handle, packets);
    EXPECT_EQ(g_menu_seen.context.offset, kOffset);
    EXPECT_EQ(g_menu_seen.context.item, 8);
    EXPECT_EQ(g_menu_seen.object, s[7]);
    EXPECT_EQ(Module_depth, 1) << "only the list's window is open";
}

TEST_F(ItemLists, ListWithoutMenuOpensNone) {
    UI_refresh_hook = &close_menu_on_refresh;
    open_list(kCount, 4, 6, packets, kOffset, 0);
    game.move(2, slot_x(8) + 4, slot_y(8) + 4);
    game.press(4, SDL_BUTTON_RIGHT);
    game.release(6, SDL_BUTTON_RIGHT);
    game.frames_until(12);
    EXPECT_EQ(g_menu_seen.opened, 0);
}

TEST(ItemTextFormat, OnlyPercentSTakesTheNames) {
    struct Case {
        const char* text;
        const char* a;
        const char* b;
        size_t size;
        const char* want;
    };
    const Case cases[] = {
        {"%s %s %n", "Sword", nullptr, 100, "Sword %s %n"},
        {"Swap %s for %s", "Arrow", "Sword", 100, "Swap Arrow for Sword"},
        {"%d%x%%s %s%", "A", "B", 100, "%d%x%%s A%"},
        {"Put %s here", "Arrow", nullptr, 9, "Put Arro"},
        {"no names", "A", "B", 100, "no names"},
    };
    for (const Case& c : cases) {
        char out[100];
        std::memset(out, 'X', sizeof out);
        Format_item_text(out, c.size, c.text, c.a, c.b);
        EXPECT_STREQ(out, c.want) << c.text;
        if (c.size < sizeof out) {
            EXPECT_EQ(out[c.size], 'X') << "nothing past the size";
        }
    }
}

}  // namespace
