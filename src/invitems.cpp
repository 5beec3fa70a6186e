// The drag slot, the drag image and sprite, flights and discards; see invitems.h.
#include "src/invitems.h"

#include <algorithm>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/game_errors.h"
#include "src/invento.h"
#include "src/item_claims.h"
#include "src/memory_setup.h"
#include "src/merchant.h"
#include "src/ui/itemlist.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/mem.h"

// Carries a picked-up item on the pointer: the packet in DragSlot is drawn into a memory block,
// shown as an overlay and finally returned or flown to a slot. DragSlot must be filled before
// Start_item_drag, which builds the image, adds the sprite, pushes the pointer and starts the
// drag; End_item_drag takes all of this back. DragSpriteDescription is shared by the building,
// rebuilding and flight of the sprite, so each must leave it fit for the next. Discards use
// separate short-lived overlays and do not touch the drag state.
ItemPacket DragSlot = {};
uint32_t Drag_image_handle = 0;
OPM Drag_image_OPM = {};
OverlayObject DragSpriteDescription = {OVERLAY_DRAW_MASKED, OVERLAY_FLAG_RELATIVE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
uint16_t Drag_sprite = OVERLAY_NO_SLOT;
uint16_t Drag_source_member = 0;
// Body places come first in this index and backpack slots follow, so a value above BODY_PLACES
// means the backpack.
uint16_t Drag_source_index = 0;

namespace {

constexpr const char* kSource = "src\\invitems";
constexpr uint16_t kNoMemoryLine = 1625, kNoMapLine = 1651;

// The pixel map over the image block exists (no error 1 or 2).
bool g_image_ready = false;
// The pick-up confined the pointer (merchant screen), so the end pops it.
bool g_area_pushed = false;

}  // namespace

void Create_drag_image(uint16_t width, uint16_t frame_height, uint16_t max_frames) {
    Init_game_file_types();
    // Stays false until the block and its map both exist. Drawing, adding the sprite and deleting
    // the map all depend on it, so a failure leaves a drag without a picture.
    g_image_ready = false;
    // The frames lie one below the other in a single map, frame i starting at row frame_height *
    // i.
    const uint32_t size = uint32_t(width) * frame_height * max_frames;
    Drag_image_handle = MEM_Allocate(size, Game_ToGame(&Drag_image_OPM), Game_ToGame(&Relocatable_OPM_type));
    if (!Drag_image_handle) {
        Push_game_error(GAME_ERR_OUT_OF_MEMORY, kNoMemoryLine, kSource);
        return;
    }
    DragSpriteDescription.graphics = Drag_image_handle;
    DragSpriteDescription.width = width;
    DragSpriteDescription.height = frame_height;
    const uint32_t block = MEM_ClaimPointer(Drag_image_handle);
    // A claim that gives 0 skips OPM_New and counts as a failure too.
    const bool made = block && OPM_New(width, int32_t(frame_height) * max_frames, 1, Game_ToGame(&Drag_image_OPM),
                                       block) == 1;
    MEM_ReleasePointer(Drag_image_handle);
    if (!made) {
        // A block nobody can draw into is of no use to the drag.
        MEM_FreeMemory(Drag_image_handle);
        // Cleared together with the graphics field, so that End_drag does not free the block a
        // second time.
        Drag_image_handle = 0;
        DragSpriteDescription.graphics = 0;
        Push_game_error(GAME_ERR_OPM, kNoMapLine, kSource);
        return;
    }
    g_image_ready = true;
}

uint16_t Build_drag_image() {
    uint16_t frames = 1;
    {
        item_claims::Item item(Game_ToGame(&DragSlot));
        // The count is kept from 1 to DRAG_MAX_FRAMES because the block has room for no more. An
        // empty slot also gives one frame.
        if (item) frames = uint16_t(std::clamp<int>(item->picture_count, 1, DRAG_MAX_FRAMES));
    }
    if (g_image_ready && Drag_image_handle) {
        // Claimed while drawing, so the block cannot move under the pixel map.
        MEM_ClaimPointer(Drag_image_handle);
        const uint32_t map = Game_ToGame(&Drag_image_OPM);
        // Clears the frames about to be drawn, so a rebuild leaves nothing of the previous item's
        // picture.
        OPM_FillBox(map, 0, 0, DRAG_IMAGE_WIDTH, int32_t(DRAG_FRAME_HEIGHT) * frames, 0);
        for (uint16_t i = 0; i < frames; i++)
            Draw_item(map, 0, int16_t(DRAG_FRAME_HEIGHT * i), Game_ToGame(&DragSlot), i);
        MEM_ReleasePointer(Drag_image_handle);
    }
    DragSpriteDescription.x = DRAG_SPRITE_OFFSET;
    DragSpriteDescription.y = DRAG_SPRITE_OFFSET;
    DragSpriteDescription.frames = frames;
    return frames;
}

void End_drag() {
    // The overlay goes first because it takes its graphics from the block freed below.
    GFX_RemoveOverlay(Drag_sprite);
    Drag_sprite = OVERLAY_NO_SLOT;
    Stop_drag();
    if (g_image_ready) OPM_Del(Game_ToGame(&Drag_image_OPM));
    g_image_ready = false;
    if (Drag_image_handle) MEM_FreeMemory(Drag_image_handle);
    Drag_image_handle = 0;
    DragSpriteDescription.graphics = 0;
}

void Push_drag_pointer() {
    // The standard pointer is set underneath and the drag pointer pushed on top, so the pop in
    // End_item_drag uncovers the standard one.
    Change_mouse_pointer(Mouse_pointer_address(POINTER_STANDARD));
    Push_mouse_pointer(Mouse_pointer_address(POINTER_DRAG));
}

void Start_item_drag(uint16_t kind, uint32_t source_slot, uint16_t source_index, uint32_t end_function) {
    Create_drag_image(DRAG_IMAGE_WIDTH, DRAG_FRAME_HEIGHT, DRAG_MAX_FRAMES);
    Build_drag_image();
    Drag_sprite = g_image_ready ? GFX_AddOverlay(Game_ToGame(&DragSpriteDescription)) : OVERLAY_NO_SLOT;
    Push_drag_pointer();
    g_area_pushed = false;
    if (Merchant_active && Inventory_screen_handle) {
        // The object's header begins with its rectangle.
        Push_mouse_area(Get_object_data(Inventory_screen_handle, 1701, kSource));
        g_area_pushed = true;
    }
    // Return_dragged_item needs the member and index from the moment of pick-up, as another member
    // may be shown by the time the drag ends.
    Drag_source_member = Inventory_member;
    Drag_source_index = source_index;
    Start_drag(kind, end_function ? end_function : Game_RoutineId(&Return_dragged_item), source_slot, 0);
}

void Rebuild_drag_sprite() {
    // Draws the current DragSlot again and updates the overlay in place, so the drag goes on
    // without a new sprite.
    Build_drag_image();
    GFX_ChangeOverlay(Drag_sprite, Game_ToGame(&DragSpriteDescription));
}

void End_item_drag() {
    End_drag();
    Pop_mouse_pointer();
    if (g_area_pushed) Pop_mouse_area();
    g_area_pushed = false;
}

void Move_drag_image_to_object(uint32_t object) {
    const auto* o = Game_ToHostAs<UiObject>(object);
    if (!o || Drag_sprite == OVERLAY_NO_SLOT) return;
    // With the pointer already over the target there is no distance to fly.
    if (Is_mouse_over_object(o->handle)) return;
    const int16_t target_x = int16_t(o->x + 1), target_y = int16_t(o->y + 1);
    // The sprite stays where it is shown, now as a screen position.
    DragSpriteDescription.flags &= uint16_t(~OVERLAY_FLAG_RELATIVE);
    DragSpriteDescription.x = int16_t(UI_pointer_position[0] + DRAG_SPRITE_OFFSET);
    DragSpriteDescription.y = int16_t(UI_pointer_position[1] + DRAG_SPRITE_OFFSET);
    GFX_ChangeOverlay(Drag_sprite, Game_ToGame(&DragSpriteDescription));
    Hide_mouse_pointer();
    GFX_MoveOverlay(Drag_sprite, target_x, target_y, DRAG_FLIGHT_SPEED);
    // Makes the description follow the pointer again. Build_drag_image resets x and y but not this
    // flag, so leaving it off would affect the next drag as well.
    DragSpriteDescription.flags |= OVERLAY_FLAG_RELATIVE;
    DragSpriteDescription.x = DRAG_SPRITE_OFFSET;
    DragSpriteDescription.y = DRAG_SPRITE_OFFSET;
    GFX_ChangeOverlay(Drag_sprite, Game_ToGame(&DragSpriteDescription));
    Show_mouse_pointer();
}

// Slot BODY_PLACES + 1 becomes slot 1 of the backpack list. For 0, a number above 33 or a list
// that is not there, object stays 0 and nothing flies.
void Move_drag_image_to_inventory_slot(uint16_t slot) {
    uint32_t object = 0;
    if (slot >= 1 && slot <= BODY_PLACES && Body_list_handle) object = Find_item_slot(Body_list_handle, slot);
    else if (slot > BODY_PLACES && slot <= 33 && Backpack_list_handle)
        object = Find_item_slot(Backpack_list_handle, uint16_t(slot - BODY_PLACES));
    if (object) Move_drag_image_to_object(object);
}

void Return_dragged_item(uint32_t record) {
    const auto* r = static_cast<const DragRecord*>(Game_ToHostChecked(record, sizeof(DragRecord)));
    if (!r) return;
    const uint16_t kind = r->kind;
    if (kind != DRAG_BODY_ITEM && kind != DRAG_BACKPACK_ITEM) return;
    // When the source member is still the one shown, the inventory is opened first, and a failure
    // ends the return here.
    if (Inventory_member == Drag_source_member && !Open_inventory(Inventory_member)) return;
    if (kind == DRAG_BODY_ITEM) {
        Equip_dragged_item(0, record);
        return;
    }
    // The source packet's slot in the backpack shown now (the screen may
    // have been rebuilt for another member since the pick-up).
    if (Drag_source_index <= BODY_PLACES || !Backpack_list_handle) return;
    const uint32_t slot = Find_item_slot(Backpack_list_handle, uint16_t(Drag_source_index - BODY_PLACES));
    if (slot) Put_dragged_item_into_backpack(slot, record);
}

void Animate_discarded_items(uint32_t object, uint32_t packet, uint16_t quantity) {
    const auto* o = Game_ToHostAs<UiObject>(object);
    if (!o) return;
    const int16_t x = o->x, y = o->y;
    uint16_t frames = 0, first_picture = 0;
    {
        item_claims::Item item(packet);
        if (!item) return;
        frames = item->picture_count;
        first_picture = item->first_picture;
    }
    // A quantity of 0 still shows one image, and large quantities stop at MAX_DISCARD_IMAGES, the
    // size of slots.
    const uint16_t images = uint16_t(std::clamp<int>(quantity, 1, MAX_DISCARD_IMAGES));
    uint16_t slots[MAX_DISCARD_IMAGES];
    for (uint16_t i = 0; i < images; i++) {
        OverlayObject d{OVERLAY_DRAW_MASKED, 0, x, y, 16, 16, frames, 0, Item_graphics_handle,
                        uint32_t(first_picture) * ITEM_PICTURE_SIZE, 0, 0, 0, 0};
        slots[i] = GFX_AddOverlay(Game_ToGame(&d));
        GFX_StartOverlayMotion(slots[i]);
    }
    // Advances past each finished motion; at an unfinished one it refreshes the display and starts
    // again from the first. The loop therefore ends when one pass finds all motions done, or as
    // soon as Quit_flag is set.
    for (uint16_t i = 0; i < images && !Quit_flag;) {
        if (GFX_OverlayMotionDone(slots[i])) {
            i++;
            continue;
        }
        Update_display();
        i = 0;
    }
}
