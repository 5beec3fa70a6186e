// Items carried with the mouse on the inventory screens ("invitems" in error
// entries): the drag slot and its image, the body-slot list over the
// full-body picture and the backpack slots. The chest, door, loot and
// merchant screens show the same two lists, so everything here works there.
//
// An item drag: a slot handler takes the items into DragSlot and runs
// Start_item_drag (drag image of 16 x 20 x 8 made and built, the sprite added
// as an overlay 3 pixels right of and below the pointer, pointer 0 then 21
// pushed, on the merchant screen the pointer confined to InventoryScreen,
// Start_drag with Return_dragged_item). A drop that leaves items carried
// rebuilds the image (Rebuild_drag_sprite); the drop that empties DragSlot
// ends the drag (End_item_drag: End_drag, the pointer and the area popped).
//
// Drag image: Drag_image_handle holds w x h x f pixels in a "Relocatable OPM"
// block whose user value is Drag_image_OPM (w by h x f), so the pixel map
// follows the block when it moves. Frame i occupies rows h i .. h (i + 1) - 1.
// When the block or the pixel map cannot be had (game errors 1 and 2) the
// drag goes on without an image: no sprite, nothing drawn, the items stay in
// DragSlot and a right click gives them back.
//
// The drag's source: DragRecord value 1 holds the source slot object; the
// slot number 1-33 is kept in Drag_source_index as well, because a member
// switch during the drag rebuilds the screen and its objects.
//
// BodySlotList (52 bytes): the ItemList layout (src/ui/itemlist.h) with kind
// 1, the character handle, offset 742 and the item menu; its count is 9 so
// that the item slots' handlers reach the nine places. Body slot objects are
// ItemSlots (30 bytes) numbered by body place 1-9 at BodySlotPositions.
#pragma once

#include <array>
#include <cstdint>

#include "src/itmlogic.h"
#include "src/overlay.h"
#include "src/ui/control.h"
#include "zk/opm.h"

// What the mouse carries (u16 at the head of the DragRecord).
enum DragKind : uint16_t {
    DRAG_BODY_ITEM = 1,
    DRAG_BACKPACK_ITEM = 2,
    DRAG_CHEST_ITEM = 3,
    DRAG_LOOT_ITEM = 4,
    DRAG_GOLD = 5,
    DRAG_FOOD = 6,
    DRAG_FORMATION_TILE = 7,
};

constexpr uint16_t DRAG_IMAGE_WIDTH = 16, DRAG_FRAME_HEIGHT = 20, DRAG_MAX_FRAMES = 8;
constexpr int16_t DRAG_SPRITE_OFFSET = 3;
constexpr uint16_t DRAG_FLIGHT_SPEED = 12;
constexpr uint16_t MAX_DISCARD_IMAGES = 5;
constexpr uint16_t BODY_PLACES = 9;
constexpr uint16_t BODY_SLOT_SIZE = 18;
constexpr uint16_t BODY_LIST_OFFSET = 742, PLACE_4_OFFSET = 760;

// System texts.
enum : uint16_t {
    TEXT_CANNOT_BE_WORN = 68,
    TEXT_HOW_MANY = 66,
};

// ---- Drag state (kept for the game run) -------------------------------------------------------

extern ItemPacket DragSlot;
extern uint32_t Drag_image_handle;
extern OPM Drag_image_OPM;
extern OverlayObject DragSpriteDescription;
extern uint16_t Drag_sprite;          // overlay slot, 0xFFFF none
extern uint16_t Drag_source_member;   // Inventory_member at the pick-up
extern uint16_t Drag_source_index;    // character slot 1-33 the items came from

// Allocates the image (error 1 at line 1625) and makes its pixel map (error
// 2 at line 1651); sets the sprite's size and graphics handle.
void Create_drag_image(uint16_t width, uint16_t frame_height, uint16_t max_frames);
// Draws DragSlot into every frame (frames = the item's picture count, 1-8)
// and sets the sprite's offset (3, 3) and frame count; returns the frames.
uint16_t Build_drag_image();
// Removes the sprite, ends the UI drag mode and frees the image.
void End_drag();
// The pick-up sequence after a handler took items into DragSlot; the
// end-of-drag routine id is Return_dragged_item's unless one is given.
void Start_item_drag(uint16_t kind, uint32_t source_slot, uint16_t source_index, uint32_t end_function = 0);
// The carried pointer: pointer 0 in place of the top one, pointer 21 pushed.
void Push_drag_pointer();
// Build_drag_image and the sprite changed to match.
void Rebuild_drag_sprite();
// The end sequence once DragSlot is empty.
void End_item_drag();
// Flies the sprite onto the object (screen position + 1, 1) at 12 pixels a
// display with the pointer hidden; nothing when the pointer is over it.
void Move_drag_image_to_object(uint32_t object);
// The same onto the slot object that shows character slot 1-33 (body list
// for 1-9, backpack for 10-33); nothing when none shows it.
void Move_drag_image_to_inventory_slot(uint16_t slot);
// End-of-drag function of inventory drags (the right button): kind 1 to
// Equip_dragged_item, kind 2 to Put_dragged_item_into_backpack, for the
// member shown (its inventory opened again first while it is the source).
void Return_dragged_item(uint32_t record);
// 1 to 5 images of the item jump off the object and fall off the screen;
// returns when all have left it.
void Animate_discarded_items(uint32_t object, uint32_t packet, uint16_t quantity);

// ---- Body slots -----------------------------------------------------------------------------------

struct BodySlotPosition {
    uint16_t x, y;
};
// Screen positions of places 1-9 by character number 1-12 (row c - 1).
extern const BodySlotPosition BodySlotPositions[12][BODY_PLACES];
// The row of a character number; numbers outside 1-12 take the plain grid.
const BodySlotPosition* Body_slot_position_row(uint16_t character);
// The two-handed marker, 16 x 16, colour 0 transparent.
extern const std::array<uint8_t, 256> Two_handed_marker;

// What a screen's item-slot class sets beside the shared handlers of
// src/ui/itemlist.h (Init, Update, Right click, its menu on Right click done,
// Touched): 0 in draw, pressed, highlight or describe takes the shared
// handler; 0 in a click or drop leaves that method out. A drop brings the
// shared drop check (Check_item_drop).
struct ItemSlotHandlers {
    uint32_t draw, pressed, highlight, describe;
    uint32_t left_click, left_double_click, drop;
};
constexpr size_t ITEM_SLOT_CLASS_METHODS = 14;
// Fills the method list and the class (ItemSlot objects) on the first call
// and gives the class's game address.
uint32_t Build_item_slot_class(UiClass& cls, UiMethodEntry (&methods)[ITEM_SLOT_CLASS_METHODS],
                               const ItemSlotHandlers& handlers);

uint32_t Body_slot_list_class();
uint32_t Body_slot_class();
uint32_t Init_body_slot_list(uint32_t list, uint32_t data, uint32_t entry);
uint32_t Draw_body_slot_list(uint32_t list, uint32_t data, uint32_t entry);
uint32_t Draw_body_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Draw_body_slot_pressed(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Draw_body_slot_highlighted(uint32_t slot, uint32_t data, uint32_t entry);
void Draw_body_slot_background(uint32_t slot);
void Draw_body_slot_item(uint32_t slot);
uint32_t Body_slot_left_click(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Drop_on_body(uint32_t object, uint32_t data, uint32_t entry);
// 1 for drags of kinds 1-4 (items), else 0; data: address of the pointer to
// the drag record.
uint32_t Check_item_drop(uint32_t object, uint32_t data, uint32_t entry);
// Puts the carried item on: its free place (one unit), or in exchange for
// the worn one when a single unit is carried. Refusals leave everything.
void Equip_dragged_item(uint32_t object, uint32_t record);

// ---- Backpack -------------------------------------------------------------------------------------

uint32_t Backpack_slot_class();
uint32_t Backpack_slot_left_click(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Backpack_slot_double_click(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Drop_on_backpack_slot(uint32_t slot, uint32_t data, uint32_t entry);
void Start_backpack_item_drag(uint32_t slot, uint16_t amount);
// Into an empty packet everything, onto the same stackable item up to 99,
// else an exchange that carries the packet's stack on as kind 2.
void Put_dragged_item_into_backpack(uint32_t slot, uint32_t record);
