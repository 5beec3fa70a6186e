// Item icons: a picture of an item, of gold or of food flies across the
// screen as an overlay object from where it comes from to where it goes, 12
// pixels per display update; each call returns after the flight. With no
// free overlay slot there is no flight.
#pragma once

#include <array>
#include <cstdint>

constexpr uint16_t GOLD_ICON_WIDTH = 12, GOLD_ICON_HEIGHT = 10;
constexpr uint16_t FOOD_ICON_WIDTH = 20, FOOD_ICON_HEIGHT = 10;
constexpr uint16_t ITEM_ICON_SPEED = 12;

// Palette indices row by row, colour 0 transparent; read in place by the
// overlay drawing and by the screens that show gold and food.
extern const std::array<uint8_t, GOLD_ICON_WIDTH * GOLD_ICON_HEIGHT> GoldIconPicture;
extern const std::array<uint8_t, FOOD_ICON_WIDTH * FOOD_ICON_HEIGHT> FoodIconPicture;

// Positions are the picture's top left corner on the screen. The item's
// pictures (first picture and picture count of its record) are shown in
// turn; a flight whose pictures do not all lie in ITEMGFX is skipped.
void Draw_item_icon(uint32_t packet, int16_t start_x, int16_t start_y, int16_t target_x, int16_t target_y);
// What tests see of the item flights: how many began and the last one's target.
extern uint32_t Item_icon_flights;
extern int16_t Item_icon_last_target[2];
void Draw_gold_icon(int16_t start_x, int16_t start_y, int16_t target_x, int16_t target_y);
void Draw_food_icon(int16_t start_x, int16_t start_y, int16_t target_x, int16_t target_y);
