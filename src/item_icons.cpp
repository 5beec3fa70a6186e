// Item icons; see item_icons.h.
#include "src/item_icons.h"

#include <array>

#include "platform/gamemem.h"
#include "src/item_claims.h"
#include "src/overlay.h"

namespace {

// A pile of coins: two rows of gold discs with a darker rim (palette
// indices 0 transparent, 209-215 the interface colours' gold ramp, the same
// in every palette; the greys below it would fly grey coins over the map).
constexpr std::array<uint8_t, GOLD_ICON_WIDTH * GOLD_ICON_HEIGHT> make_gold() {
    std::array<uint8_t, GOLD_ICON_WIDTH * GOLD_ICON_HEIGHT> p{};
    constexpr int discs[3][2] = {{3, 3}, {8, 3}, {5, 6}};  // centres (x, y), radius 3
    for (int y = 0; y < GOLD_ICON_HEIGHT; y++)
        for (int x = 0; x < GOLD_ICON_WIDTH; x++)
            for (const auto& d : discs) {
                const int dx = x - d[0], dy = y - d[1], r2 = dx * dx + dy * dy;
                if (r2 <= 9) p[y * GOLD_ICON_WIDTH + x] = uint8_t(r2 >= 6 ? 209 : 215 - (r2 + dx + 4) / 3);
            }
    return p;
}

// A loaf beside a flask: brown and green shades on transparent 0.
constexpr std::array<uint8_t, FOOD_ICON_WIDTH * FOOD_ICON_HEIGHT> make_food() {
    std::array<uint8_t, FOOD_ICON_WIDTH * FOOD_ICON_HEIGHT> p{};
    for (int y = 0; y < FOOD_ICON_HEIGHT; y++)
        for (int x = 0; x < FOOD_ICON_WIDTH; x++) {
            const int lx = x - 6, ly = y - 6;  // loaf: ellipse 6 x 3.5
            if (4 * lx * lx + 10 * ly * ly <= 150) p[y * FOOD_ICON_WIDTH + x] = uint8_t(y < 5 ? 120 : 117);
            const bool neck = x >= 15 && x <= 16 && y <= 3;
            const bool body = x >= 13 && x <= 18 && y >= 4 && y <= 9;
            if (neck || body) p[y * FOOD_ICON_WIDTH + x] = uint8_t(x == 13 || x == 18 ? 80 : 84);
        }
    return p;
}

// One flight: the overlay is added, moved and removed; none without a slot.
void fly(OverlayObject& o, int16_t start_x, int16_t start_y, int16_t target_x, int16_t target_y) {
    o.draw_type = OVERLAY_DRAW_MASKED;
    o.x = start_x;
    o.y = start_y;
    const uint16_t slot = GFX_AddOverlay(Game_ToGame(&o));
    if (slot == OVERLAY_NO_SLOT) return;
    GFX_MoveOverlay(slot, target_x, target_y, ITEM_ICON_SPEED);
    GFX_RemoveOverlay(slot);
}

void fly_picture(const uint8_t* picture, uint16_t width, uint16_t height, int16_t start_x, int16_t start_y,
                 int16_t target_x, int16_t target_y) {
    OverlayObject o{};
    o.width = width;
    o.height = height;
    o.frames = 1;
    o.graphics_offset = Game_ToGame(picture);
    fly(o, start_x, start_y, target_x, target_y);
}

}  // namespace

const std::array<uint8_t, GOLD_ICON_WIDTH * GOLD_ICON_HEIGHT> GoldIconPicture = make_gold();
const std::array<uint8_t, FOOD_ICON_WIDTH * FOOD_ICON_HEIGHT> FoodIconPicture = make_food();

uint32_t Item_icon_flights = 0;
int16_t Item_icon_last_target[2] = {};

void Draw_item_icon(uint32_t packet, int16_t start_x, int16_t start_y, int16_t target_x, int16_t target_y) {
    OverlayObject o{};
    {
        item_claims::Item item(packet);
        if (!item) return;
        o.frames = item->picture_count;
        o.graphics_offset = uint32_t(item->first_picture) * ITEM_PICTURE_SIZE;
    }
    // Every picture the flight shows must lie in ITEMGFX.
    const uint64_t end = o.graphics_offset + uint64_t(o.frames ? o.frames : 1) * ITEM_PICTURE_SIZE;
    if (!Item_graphics_handle || end > MEM_GetBlockSize(Item_graphics_handle)) return;
    o.width = o.height = 16;
    o.graphics = Item_graphics_handle;
    Item_icon_flights++;
    Item_icon_last_target[0] = target_x;
    Item_icon_last_target[1] = target_y;
    fly(o, start_x, start_y, target_x, target_y);
}

void Draw_gold_icon(int16_t start_x, int16_t start_y, int16_t target_x, int16_t target_y) {
    fly_picture(GoldIconPicture.data(), GOLD_ICON_WIDTH, GOLD_ICON_HEIGHT, start_x, start_y, target_x, target_y);
}

void Draw_food_icon(int16_t start_x, int16_t start_y, int16_t target_x, int16_t target_y) {
    fly_picture(FoodIconPicture.data(), FOOD_ICON_WIDTH, FOOD_ICON_HEIGHT, start_x, start_y, target_x, target_y);
}

