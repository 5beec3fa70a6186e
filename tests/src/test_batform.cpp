// The battle formation window.
#include <gtest/gtest.h>

#include "src/invento_fixture.h"

// ---- The battle formation window -----------------------------------------------------------------

class Formation : public Inventory {
protected:
    void SetUp() override {
        Inventory::SetUp();
        GFX_ResetOverlays();
        const char* names[6] = {"Ana", "Bo", "", "Dan", "Eli", "Fay"};
        for (uint16_t m = 1; m <= 6; m++) {
            const uint32_t h = PartyMemberHandles[m - 1].character_data;
            if (!h) continue;
            char* at = Game_ToHostAs<char>(MEM_ClaimPointer(h) + CHARACTER_NAME_OFFSET);
            std::memset(at, 0, CHARACTER_NAME_SIZE);
            std::memcpy(at, names[m - 1], std::strlen(names[m - 1]));
            MEM_ReleasePointer(h);
        }
    }
    void TearDown() override {
        if (Drag_active) End_member_drag(Game_ToGame(&Drag_record));
        if (window) Delete_object(window);
        window = 0;
        Inventory::TearDown();
    }
    // The window as Open_battle_formation makes it, without waiting.
    void open() {
        Push_module(Game_ToGame(&WindowModule));
        window = Add_object(0, Battle_formation_window_class(), 0, 45, 61, FORMATION_WINDOW_WIDTH,
                            FORMATION_WINDOW_HEIGHT);
        ASSERT_NE(window, 0);
        Execute_method(window, UI_DRAW, 0);
    }
    void close() {
        Delete_object(window);
        window = 0;
    }
    uint32_t tile(uint16_t index) const {
        for (uint16_t c = UI_Object(window)->child; c; c = UI_Object(c)->next)
            if (UI_Object(c)->ui_class == Formation_tile_class() &&
                Game_ToHostAs<FormationTile>(Get_object_data(c, 1, "t"))->number == index + 1)
                return Get_object_data(c, 2, "t");
        return 0;
    }
    std::vector<uint16_t> tiles() const {
        const auto* w = Game_ToHostAs<BattleFormationWindow>(Get_object_data(window, 3, "t"));
        return std::vector<uint16_t>(w->tiles, w->tiles + FORMATION_TILES);
    }
    void pick(uint16_t index) { Pick_up_member(tile(index), Get_object_data(window, 4, "t")); }
    void drop(uint16_t index) { Drop_member_on_tile(tile(index), Game_ToGame(&Drag_record)); }
    void set_positions(std::vector<uint8_t> p) {
        for (size_t i = 0; i < p.size(); i++) GameState.formation_positions[i] = p[i];
    }
    uint16_t window = 0;
};

TEST_F(Formation, TilesStartFromThePositionsAndADamagedOneTakesTheHighestFreeTile) {
    // Members 1, 2, 4, 5 and 6 are present; slot 3 is empty.
    struct Case {
        std::vector<uint8_t> positions;
        std::vector<uint16_t> want;
    };
    const Case cases[] = {
        {{1, 11, 7, 10, 9, 8}, {0, 1, 0, 0, 0, 0, 0, 0, 6, 5, 4, 2}},
        // Outside 0-11, and two members on one tile: the later ones go to the highest free tiles.
        {{200, 11, 3, 11, 12, 0}, {6, 0, 0, 0, 0, 0, 0, 0, 5, 4, 1, 2}},
    };
    for (const Case& c : cases) {
        set_positions(c.positions);
        uint16_t t[FORMATION_TILES];
        Read_battle_formation(t);
        EXPECT_EQ(std::vector<uint16_t>(t, t + FORMATION_TILES), c.want);
    }
    // Closing stores the tiles a damaged entry was moved to; the absent member keeps its entry.
    open();
    close();
    EXPECT_EQ(std::vector<uint8_t>(GameState.formation_positions, GameState.formation_positions + 6),
              (std::vector<uint8_t>{10, 11, 3, 9, 8, 0}));
}

TEST_F(Formation, CarryingExchangesDescribesAndARightClickReturnsTheMember) {
    set_positions({1, 11, 3, 10, 9, 8});
    open();
    const std::vector<uint16_t> start = tiles();
    EXPECT_EQ(start, (std::vector<uint16_t>{0, 1, 0, 0, 0, 0, 0, 0, 6, 5, 4, 2}));
    // Picking up and dropping on the own tile changes nothing.
    pick(1);
    EXPECT_EQ(Drag_active, 1);
    EXPECT_EQ(Drag_record.kind, DRAG_FORMATION_TILE);
    EXPECT_EQ(Carried_member, 1);
    EXPECT_EQ(tiles()[1], 0);
    drop(1);
    EXPECT_EQ(Drag_active, 0);
    EXPECT_EQ(tiles(), start);
    // Member 1 dropped on member 2's tile: 2 is carried on, named second over an occupied tile.
    pick(1);
    drop(11);
    EXPECT_EQ(tiles()[11], 1);
    EXPECT_EQ(Carried_member, 2);
    EXPECT_EQ(Drag_active, 1);
    menu_list::status_texts.clear();
    Execute_method(UI_Object(window)->child, UI_DESCRIBE, 0);
    uint32_t data = Game_ToGame(&Drag_record);
    EXPECT_EQ(Check_member_drop(tile(0), Game_ToGame(&data), 0), 1u);
    Execute_method(Game_ToHostAs<UiObject>(tile(10))->handle, UI_DESCRIBE, 0);
    Execute_method(Game_ToHostAs<UiObject>(tile(0))->handle, UI_DESCRIBE, 0);
    EXPECT_EQ(menu_list::status_texts,
              (std::vector<std::string>{"Put Bo %d", "Dan, carrying Bo", "Put Bo %d"}));
    // A right click puts 2 back on the tile of the exchange: 1 is carried again.
    End_member_drag(Game_ToGame(&Drag_record));
    EXPECT_EQ(tiles()[11], 2);
    EXPECT_EQ(Carried_member, 1);
    drop(5);
    EXPECT_EQ(Drag_active, 0);
    // Other drags are refused.
    DragRecord other{DRAG_BACKPACK_ITEM, 0, 0, 0};
    data = Game_ToGame(&other);
    EXPECT_EQ(Check_member_drop(tile(0), Game_ToGame(&data), 0), 0u);
    close();
    EXPECT_EQ(std::vector<uint8_t>(GameState.formation_positions, GameState.formation_positions + 6),
              (std::vector<uint8_t>{5, 11, 3, 10, 9, 8}));
}
