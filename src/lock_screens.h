// What the door screen and the two chest screens share: a left window of
// 135 pixels over the interface's one picture, the active member's
// inventory screen on the right, and the set-up and take-down that each
// Init and Exit undo only as far as they got.
#pragma once

#include <cstdint>

// What a screen's Init got as far as, so that its Exit undoes that and no
// more (an Init stops after a failed load and pops its own module).
struct LockScreenSetup {
    bool member;   // full-body picture loaded, Inventory_open set
    bool picture;  // the window's picture loaded
    bool screen;   // the two parts built
};

// Inventory member := the active member; its full-body picture; the exit
// button's status text and function. False when the picture failed: the
// module is popped and nothing stays set up.
bool Open_lock_screen_member(LockScreenSetup& setup, uint16_t exit_text, uint32_t exit_function);
// The left window of the class at (0, 0), 135 x H, and the InventoryScreen
// at (135, 0), both drawn.
void Build_lock_screen_parts(LockScreenSetup& setup, uint32_t left_class);
// Both parts deleted, the main area copied from the background, the display refreshed.
void Remove_lock_screen_parts(LockScreenSetup& setup);
// Undoes what the setup records.
void Close_lock_screen(LockScreenSetup& setup);
// Shows text n of the running chain's text block in ink 1; 255 none.
void Show_chain_text(uint16_t n);

// The left window's look (the loot window's as well): its rectangle from the
// background, the picture centred, the title (system text, 0 none) centred
// within 127 pixels at (4, 1).
void Draw_picture_window(uint32_t window, uint16_t title);
// The same, clipped to the UiRect whose address the data cell holds; no children.
void Draw_picture_window_clipped(uint32_t window, uint32_t data, uint16_t title);
