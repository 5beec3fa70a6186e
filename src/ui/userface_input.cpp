// Input reading and dispatch: events of the BLEV ring become methods of the
// object under the pointer or of the keyboard focus.
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/debug_keys.h"
#include "src/ui/control.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/system_mouse.h"

// Turns each queued event into one method call on a UI object. Handle_input reads an event through
// Read_input_event, which also refreshes Mouse_state and drops clicks already delivered, then
// sends it on as a key or a mouse event. Keys climb from Highlighted_object through its parents;
// mouse events walk the tree of the top layer's root, children before their parents. A running
// drag changes which method a click becomes. The globals below carry state from one event to the
// next, so events have to be read through Read_input_event to keep them right.
UiMouseState Mouse_state;
DragRecord Drag_record;
uint16_t Drag_active = 0;
uint16_t Swallow_left_click = 0, Swallow_right_click = 0;
// Handle_input sets this to 1 before dispatch. What still stands there afterwards, as after a
// delivered click or key, makes it drop the rest of the queue; plain Touched events and presses
// that wait for a double click clear it.
uint16_t Flush_after_input = 0;
// Nonzero means that the next key takes its focus from the pointer. Zero means that keys go to
// Highlighted_object as long as the pointer rests at Key_focus_position.
uint16_t Key_focus_stale = 0xFFFF;
uint16_t Key_focus_position[2];
uint16_t Debug_key_busy = 0;
uint16_t Touch_in_progress = 0;

namespace {

const char kSourceFile[] = "src\\ui\\userface";

uint16_t current_root() { return Object_layers[Object_layer_depth].root; }

// The right and bottom edges are outside: an object at x 10 with width 5 covers 10 to 14. The
// casts keep coordinates above 32767 as negative positions.
bool pointer_inside(const UiObject* o) {
    const int32_t px = int16_t(Mouse_state.x), py = int16_t(Mouse_state.y);
    return o->x <= px && px < o->x + o->width && o->y <= py && py < o->y + o->height;
}

// Returns 1 when the object used up the event, which ends the walk. A filter with a nonzero answer
// does so before the method itself is looked up. The method's own result is ignored.
int Try_object_method(uint16_t method, uint16_t handle) {
    if (Has_method(handle, UI_MOUSE_FILTER) &&
        Execute_method(handle, UI_MOUSE_FILTER, Game_ToGame(&Mouse_state.buttons)) != 0)
        return 1;
    if (!Has_method(handle, method)) return 0;
    uint32_t data = 0;
    uint32_t cell = Game_ToGame(&Drag_record);
    if (method == UI_DROP) {
        // A drop passes the address of a cell that holds the record's address. When UI_DROP_CHECK
        // answers 0 the drop counts as not taken, so the object's ancestors are tried next.
        data = Game_ToGame(&cell);
        if (Has_method(handle, UI_DROP_CHECK) && Execute_method(handle, UI_DROP_CHECK, data) == 0) return 0;
    }
    Execute_method(handle, method, data);
    return 1;
}

// The sibling chain from h, deepest first; `act` says whether an object
// takes the method. Containers answer for themselves in the method test.
template <class Act>
int walk_at_pointer(uint16_t h, Act act, bool container_ends_walk) {
    while (h != 0) {
        const uint32_t address = Get_object_data(h, 77, kSourceFile);
        if (!address) return 0;
        const UiObject* o = Game_ToHostAs<UiObject>(address);
        const uint16_t next = o->next, child = o->child;
        // The flag hides the whole subtree, since the children are not walked either.
        if (o->flags & UI_OBJECT_NO_MOUSE) {
            // skipped
        } else if (o->flags & UI_OBJECT_CONTAINER) {
            if (child != 0 && walk_at_pointer(child, act, container_ends_walk)) return 1;
            if (act(h)) return 1;
            if (container_ends_walk) return 0;
        } else if (pointer_inside(o)) {
            if (child != 0 && walk_at_pointer(child, act, container_ends_walk)) return 1;
            // An object under the pointer ends its sibling chain even when it declines, so
            // siblings after it get nothing and the parent is asked next.
            return act(h);
        }
        // The object may be gone after the calls: its Next is taken again.
        const UiObject* again = UI_Object(h);
        h = again ? again->next : next;
    }
    return 0;
}

int Execute_method_at_pointer(uint16_t method, uint16_t h) {
    return walk_at_pointer(h, [method](uint16_t o) { return Try_object_method(method, o); }, false);
}

// Asks without calling anything. Unlike the executing walk, it stops at the first container that
// yields no taker and does not go on to that container's siblings.
int Has_method_at_pointer(uint16_t method, uint16_t h) {
    return walk_at_pointer(h, [method](uint16_t o) { return Has_method(o, method); }, true);
}

uint16_t Find_object_in_tree(int16_t x, int16_t y, uint16_t h) {
    while (h != 0) {
        const UiObject* o = UI_Object(h);
        if (!o) return 0;
        const bool inside = o->x <= x && x < o->x + o->width && o->y <= y && y < o->y + o->height;
        // A container matches wherever the point is, so it is returned itself when none of its
        // children is hit.
        if ((o->flags & UI_OBJECT_CONTAINER) || inside) {
            const uint16_t found = o->child ? Find_object_in_tree(x, y, o->child) : 0;
            return found ? found : h;
        }
        h = o->next;
    }
    return 0;
}

void Handle_key_event(uint32_t event) {
    if (Run_debug_function_key(event)) return;
    uint32_t cell = event;
    uint16_t h = Highlighted_object;
    while (h != 0) {
        if (Has_method(h, UI_KEY) && Execute_method(h, UI_KEY, Game_ToGame(&cell)) != 0) return;
        // The object is looked up again after its method ran, as the key may have deleted it; then
        // the climb ends.
        const UiObject* o = UI_Object(h);
        if (!o) return;
        h = o->parent;
    }
}

void Handle_mouse_event(const InputEvent& e) {
    const uint16_t root = current_root();
    auto tree_has = [root](uint16_t m) { return Has_method_at_pointer(m, root) != 0; };
    uint16_t method = UI_TOUCHED;
    switch (e.code) {
        case BLEV_LEFT_DOWN:
            // With a double click method under the pointer the press cannot be judged yet: it
            // passes as Touched and the queue is kept, so that the single or double click can
            // still arrive. Otherwise the press is the click at once, and the swallow flag drops
            // the delayed one.
            if (tree_has(UI_LEFT_DOUBLE_CLICK)) {
                Flush_after_input = 0;
            } else {
                method = UI_LEFT_CLICK;
                Swallow_left_click = 1;
            }
            break;
        case BLEV_RIGHT_DOWN:
            if (tree_has(UI_RIGHT_DOUBLE_CLICK)) {
                Flush_after_input = 0;
            } else {
                method = UI_RIGHT_CLICK;
                Swallow_right_click = 1;
            }
            break;
        case BLEV_LEFT_CLICK:
            if (tree_has(UI_LEFT_DOUBLE_CLICK)) method = UI_LEFT_CLICK;
            break;
        case BLEV_RIGHT_CLICK:
            if (tree_has(UI_RIGHT_DOUBLE_CLICK)) method = UI_RIGHT_CLICK;
            break;
        case BLEV_LEFT_DOUBLE: method = UI_LEFT_DOUBLE_CLICK; break;
        case BLEV_RIGHT_DOUBLE: method = UI_RIGHT_DOUBLE_CLICK; break;
        default: break;
    }
    // While dragging, a left click drops and a right click runs the end routine, then counts as a
    // mere touch.
    if (Drag_active) {
        if (method == UI_LEFT_CLICK) {
            method = UI_DROP;
        } else if (method == UI_RIGHT_CLICK) {
            Finish_drag();
            method = UI_TOUCHED;
        } else if (method == UI_LEFT_DOUBLE_CLICK) {
            method = UI_DOUBLE_CLICK_DROP;
        } else {
            method = UI_TOUCHED;
        }
    }
    if (method == UI_TOUCHED) Flush_after_input = 0;
    const uint16_t touching = Touch_in_progress;
    Touch_in_progress = method == UI_TOUCHED;
    // The root is read afresh because Finish_drag may have changed the layers.
    Execute_method_at_pointer(method, current_root());
    Touch_in_progress = touching;
}

// A key that takes the focus under the pointer before any Touched reached
// the object there (the key came in the cycle the pointer arrived) first
// touches it, so that it shows its highlight and the object lit before goes
// back to its normal look: a Touched that follows finds the focus lit and
// changes nothing, and without this the object under the pointer would
// stay unlit for as long as the pointer stays on it.
void take_key_focus() {
    const int16_t x = int16_t(Mouse_state.x), y = int16_t(Mouse_state.y);
    if (Find_object_at(x, y) != Highlighted_object) {
        const uint16_t touching = Touch_in_progress;
        Touch_in_progress = 1;
        Execute_method_at_pointer(UI_TOUCHED, current_root());
        Touch_in_progress = touching;
    }
    Highlighted_object = Find_object_at(x, y);
}

void update_buttons(uint32_t code) {
    // Pressed and released bits last for one event. From 0, a left press gives 1 + 2 = 3, the next
    // unrelated event 1, and the release 4.
    const uint16_t before = Mouse_state.buttons & (UI_BUTTON_LEFT_HELD | UI_BUTTON_RIGHT_HELD);
    uint16_t held = before;
    if (code == BLEV_LEFT_CLICK || code == BLEV_LEFT_DOWN) held |= UI_BUTTON_LEFT_HELD;
    if (code == BLEV_LEFT_CLICK_UP || code == BLEV_LEFT_UP) held &= uint16_t(~UI_BUTTON_LEFT_HELD);
    if (code == BLEV_RIGHT_CLICK || code == BLEV_RIGHT_DOWN) held |= UI_BUTTON_RIGHT_HELD;
    if (code == BLEV_RIGHT_CLICK_UP || code == BLEV_RIGHT_UP) held &= uint16_t(~UI_BUTTON_RIGHT_HELD);
    const uint16_t pressed = held & uint16_t(~before), released = before & uint16_t(~held);
    // Held bits 0 and 4; pressed one place up, released two.
    Mouse_state.buttons = uint16_t(held | (pressed << 1) | (released << 2));
}

}  // namespace

void Read_input_event(uint32_t event) {
    InputEvent* e = Game_ToHostAs<InputEvent>(event);
    for (;;) {
        SYSTEM_PollMouse();
        BLEV_GetEvent(event);
        Mouse_state.x = uint16_t(e->x);
        Mouse_state.y = uint16_t(e->y);
        update_buttons(e->code);
        // A press delivered at once already was the click: its delayed
        // single click is dropped.
        if (e->code == BLEV_LEFT_CLICK && Swallow_left_click) {
            Swallow_left_click = 0;
            continue;
        }
        if (e->code == BLEV_RIGHT_CLICK && Swallow_right_click) {
            Swallow_right_click = 0;
            continue;
        }
        break;
    }
    if (Debug_key_busy == 0 && e->code == BLEV_KEY) {
        // The flag stops the nested reads of Poll_input_events from running debug keys again. The
        // caller then sees code 0, as if no key had come.
        Debug_key_busy = uint16_t(Handle_debug_key(event) != 0);
        if (Debug_key_busy) {
            Poll_input_events();
            Debug_key_busy = 0;
            e->code = BLEV_NONE;
        }
    }
}

void Poll_input_events() {
    InputEvent e{};
    do {
        Read_input_event(Game_ToGame(&e));
    } while (e.code != BLEV_NONE);
}

void Flush_input_events() { Poll_input_events(); }

int Check_for_key_or_click() {
    InputEvent e{};
    int found = 0;
    do {
        Read_input_event(Game_ToGame(&e));
        if (e.code == BLEV_KEY || e.code == BLEV_LEFT_DOWN || e.code == BLEV_RIGHT_DOWN) found = 1;
    } while (e.code != BLEV_NONE);
    return found;
}

void Handle_input() {
    if (Module_stack[Module_depth].flags & MODULE_INPUT_IGNORED) {
        // Draining still keeps Mouse_state up to date.
        Poll_input_events();
        return;
    }
    Flush_after_input = 1;
    InputEvent e{};
    const uint32_t event = Game_ToGame(&e);
    Read_input_event(event);
    const bool key = e.code == BLEV_KEY;
    if (Key_focus_stale != 0) {
        if (key) {
            Key_focus_stale = 0;
            take_key_focus();
            Key_focus_position[0] = Mouse_state.x;
            Key_focus_position[1] = Mouse_state.y;
            Handle_key_event(event);
        } else {
            // Code 0 comes here too, so an idle cycle still sends Touched to whatever lies under
            // the pointer.
            Handle_mouse_event(e);
        }
    } else if (key && Mouse_state.x == Key_focus_position[0] && Mouse_state.y == Key_focus_position[1]) {
        Handle_key_event(event);
    } else {
        Key_focus_stale = 0xFFFF;
        Handle_mouse_event(e);
    }
    if (Flush_after_input) Flush_input_events();
}

void Start_drag(uint16_t kind, uint32_t end_function, uint32_t value1, uint32_t value2) {
    Drag_record = DragRecord{kind, end_function, value1, value2};
    Drag_active = 1;
    // Events queued before the drag are dropped, or an old click could end it at once.
    Flush_input_events();
}

// Leaves Drag_active as it is; Stop_drag clears it. An id without a routine does nothing.
void Finish_drag() {
    if (UiDragEnd* fn = Game_RoutinePtr<UiDragEnd>(Drag_record.end_function)) fn(Game_ToGame(&Drag_record));
}

void Stop_drag() {
    Drag_active = 0;
    Flush_input_events();
}

uint16_t Find_object_at(int16_t x, int16_t y) { return Find_object_in_tree(x, y, current_root()); }

int Is_mouse_over_object(uint16_t handle) {
    const UiObject* o = UI_Object(handle);
    // Containers are matched without regard to their rectangle elsewhere, so here they count as
    // not hit.
    if (!o || (o->flags & UI_OBJECT_CONTAINER)) return 0;
    return pointer_inside(o) ? 1 : 0;
}
