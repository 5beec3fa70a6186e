// The UI object pool: creation, deletion with compaction, method calls and
// the walks over object trees.
#include "src/ui/control.h"

#include <cstring>
#include <initializer_list>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/ui/layers.h"
#include "zk/basemem.h"
#include "zk/error.h"

// Keeps UI objects packed end to end in one byte pool and names them by handles, with a table that
// gives the address of each live handle. Add_object takes room, links the object into its parent's
// child chain or the current layer's root chain, and runs its init method; Delete_object takes all
// this back, children first. Freeing an object moves the later ones down, so pointers and
// addresses can go stale whenever a handler deletes something, while handles of live objects stay
// good. Method calls go from the handle to the object's class, and through its method list to the
// handler.
ObjectPool Object_pool;
uint16_t Highlighted_object = 0;
uint16_t Feedback_object = 0;
uint16_t Object_wait_counter = 0;

const GameErrorTableEntry Control_error_table[7] = {
    {CONTROL_ERR_TOO_SMALL, "Object is too small."},
    {CONTROL_ERR_TOO_MANY, "Too many objects in pool."},
    {CONTROL_ERR_POOL_FULL, "Object pool is full."},
    {CONTROL_ERR_HANDLE_ZERO, "Reference to object handle zero."},
    {CONTROL_ERR_NO_OBJECT, "Reference to non-existent object."},
    {CONTROL_ERR_ILLEGAL_HANDLE, "Reference to illegal object handle."},
    {0, ""},
};

namespace {

const char kModule[] = "Control";
const char kSourceFile[] = "src\\ui\\control";

void report(uint16_t code, uint16_t line, const char* file) {
    GameErrorRecord record;
    // Cleared so that any field not set below goes out as zero.
    std::memset(&record, 0, sizeof record);
    record.code = code;
    record.line = line;
    record.file_name = file ? Game_ToGame(file) : 0;
    record.table = Game_ToGame(Control_error_table);
    ERROR_PushErrorDOS(Format_error_message, Game_ToGame(kModule), sizeof record, Game_ToGame(&record));
}

uint32_t pool_start() { return Game_ToGame(Object_pool.bytes); }

const UiClass* class_of(const UiObject* o) {
    return static_cast<const UiClass*>(Game_ToHostChecked(o->ui_class, sizeof(UiClass)));
}

// The size is read from the class and not kept in the object, so a class record must keep its size
// while objects of it live; otherwise Free_object would close a gap of the wrong length.
uint16_t size_of(const UiObject* o) {
    const UiClass* c = class_of(o);
    return c ? c->size : 0;
}

// Address of the method-list entry for method, 0 when there is none.
uint32_t find_method(uint16_t handle, uint16_t method) {
    const UiObject* o = UI_Object(handle);
    if (!o) return 0;
    const UiClass* c = class_of(o);
    if (!c || !c->methods) return 0;
    // The walk ends at the entry with id 0 or at an address that cannot be converted. The entry's
    // address is returned because Execute_method also passes it to the handler.
    for (uint32_t a = c->methods;; a += sizeof(UiMethodEntry)) {
        const auto* e = static_cast<const UiMethodEntry*>(Game_ToHostChecked(a, sizeof(UiMethodEntry)));
        if (!e || e->id == 0) return 0;
        if (e->id == method) return a;
    }
}

// Room and handle for an object of the class, its bytes cleared; 0 on failure.
uint16_t Allocate_object(uint32_t ui_class) {
    ObjectPool& p = Object_pool;
    const auto* c = static_cast<const UiClass*>(Game_ToHostChecked(ui_class, sizeof(UiClass)));
    // Must come before the handle search below, which has no bound of its own.
    if (p.count >= UI_MAX_OBJECTS) {
        report(CONTROL_ERR_TOO_MANY, 121, kSourceFile);
        return 0;
    }
    if (!c || c->size < UI_HEADER_SIZE) {
        report(CONTROL_ERR_TOO_SMALL, 126, kSourceFile);
        return 0;
    }
    // Added in 32 bits, so a large class size cannot wrap round and seem to fit.
    if (uint32_t(p.used) + c->size > UI_POOL_BYTES) {
        report(CONTROL_ERR_POOL_FULL, 131, kSourceFile);
        return 0;
    }
    // Takes the lowest free handle, so the number of a deleted object is soon given to a new one.
    // Handles kept past a deletion may then name a different object.
    uint16_t h = 1;
    while (p.table[h] != 0) h++;  // count < 250 guarantees a free one
    const uint32_t address = pool_start() + p.used;
    p.used = uint16_t(p.used + c->size);
    p.count++;
    p.table[h] = address;
    // Room past used may still hold bytes of earlier objects. Clearing it also sets the links to
    // 0, which ends every chain, and so has to come before the header is filled.
    BASEMEM_FillMemByte(address, c->size, 0);
    UiObject* o = Game_ToHostAs<UiObject>(address);
    o->handle = h;
    o->flags = c->flags;
    o->ui_class = ui_class;
    return h;
}

// Gives the object's room back: the tail of the pool moves down over it.
void Free_object(uint16_t handle) {
    ObjectPool& p = Object_pool;
    const uint32_t address = p.table[handle];
    // Read before the move, which overwrites this object's header.
    const uint16_t size = size_of(Game_ToHostAs<UiObject>(address));
    p.table[handle] = 0;
    const uint32_t end = pool_start() + UI_POOL_BYTES;
    // With three 42-byte objects at offsets 0, 42 and 84, freeing the second moves the third to
    // 42, and used drops from 126 to 84.
    BASEMEM_CopyMem(address + size, address, end - (address + size));
    // Only the table needs correcting: objects link to each other by handle, not by address.
    for (uint16_t h = 1; h <= UI_MAX_OBJECTS; h++)
        if (p.table[h] != 0 && p.table[h] > address) p.table[h] -= size;
    p.used = uint16_t(p.used - size);
    p.count--;
}

// The chain head that holds a top-level object of layer level or a child of parent.
uint16_t* chain_head(uint16_t parent, uint16_t level) {
    if (parent == 0) return &Object_layers[level].root;
    UiObject* po = UI_Object(parent);
    return po ? &po->child : nullptr;
}

// Takes the object out of one chain; false when the chain does not hold it.
bool unlink_from(uint16_t* head, uint16_t handle) {
    if (!head || *head == 0) return false;
    const UiObject* o = UI_Object(handle);
    if (*head == handle) {
        *head = o->next;
        return true;
    }
    // Bounds the search, so a chain that runs into itself cannot keep it going for ever.
    int guard = UI_MAX_OBJECTS;
    for (UiObject* prev = UI_Object(*head); prev && guard-- > 0; prev = UI_Object(prev->next)) {
        if (prev->next == handle) {
            prev->next = o->next;
            return true;
        }
    }
    return false;
}

void unlink(uint16_t handle, uint16_t parent) {
    if (parent != 0) {
        unlink_from(chain_head(parent, Object_layer_depth), handle);
        return;
    }
    if (unlink_from(chain_head(0, Object_layer_depth), handle)) return;
    // A top-level object of a layer below the current one: left in its chain,
    // its freed handle would be linked again when it is reused (a chain that
    // runs into itself), so it is taken out of the chain that holds it.
    for (uint16_t level = 0; level < UI_LAYER_LEVELS; level++)
        if (level != Object_layer_depth && unlink_from(chain_head(0, level), handle)) return;
}

void append(uint16_t* head, uint16_t handle) {
    if (*head == 0) {
        *head = handle;
        return;
    }
    UiObject* last = UI_Object(*head);
    while (last && last->next != 0) {
        UiObject* n = UI_Object(last->next);
        // A link to an object that is not live counts as the end of the chain and is overwritten
        // by the new handle.
        if (!n) break;
        last = n;
    }
    if (last) last->next = handle;
}

void sibling_walk(uint16_t h, uint16_t method, uint32_t data) {
    while (h != 0) {
        const UiObject* o = UI_Object(h);
        if (!o) return;
        // An object that has the method gets the call and its children are not visited; reaching
        // them is up to its handler, for example by Execute_child_methods. Only objects without
        // the method are searched below.
        if (Has_method(h, method)) {
            Execute_method(h, method, data);
        } else if (o->child != 0) {
            sibling_walk(o->child, method, data);
        }
        // The handler may have moved or deleted objects, so the pointer is fetched anew. If this
        // object is gone, its next link is gone too and the walk stops.
        o = UI_Object(h);
        if (!o) return;
        h = o->next;
    }
}

}  // namespace

UiObject* UI_Object(uint16_t handle) {
    if (handle == 0 || handle > UI_MAX_OBJECTS) return nullptr;
    const uint32_t a = Object_pool.table[handle];
    return a ? Game_ToHostAs<UiObject>(a) : nullptr;
}

uint16_t Add_object(uint16_t parent, uint32_t ui_class, uint32_t init, int16_t x, int16_t y, uint16_t width,
                    uint16_t height) {
    // A parent that is not live would leave the object unreachable in the pool.
    if (parent != 0 && !Get_object_data(parent, 201, kSourceFile)) return 0;
    const uint16_t h = Allocate_object(ui_class);
    if (h == 0) return 0;
    UiObject* o = UI_Object(h);
    o->parent = parent;
    int16_t base_wx = 0, base_wy = 0;
    if (parent != 0) {
        UiObject* po = UI_Object(parent);
        // x and y start from the parent's and the offset is added below: under a parent at x 100,
        // an offset of 8 gives 108.
        o->x = po->x;
        o->y = po->y;
        base_wx = po->window_x;
        base_wy = po->window_y;
        append(&po->child, h);
    } else {
        append(chain_head(0, Object_layer_depth), h);
    }
    o->x = int16_t(o->x + x);
    o->y = int16_t(o->y + y);
    o->width = width;
    o->height = height;
    // A window keeps window_x and window_y at 0 from the clearing, so positions below it count
    // from its corner. A child added to it at 8 gets window_x 8, and an object at 2 inside that
    // child gets 10.
    if (!(o->flags & UI_OBJECT_WINDOW)) {
        o->window_x = int16_t(base_wx + x);
        o->window_y = int16_t(base_wy + y);
    }
    // Runs last, so the handler finds links, position and size in place.
    Execute_method(h, UI_INIT, init);
    return h;
}

void Delete_object(uint16_t handle) {
    UiObject* o = UI_Object(handle);
    if (!o) return;
    if (o->flags & UI_OBJECT_WAITING) Object_wait_counter--;
    // Children first, so each Exit comes after those of its own children.
    for (;;) {
        // Takes the first child each time: deleting it unlinks it, which makes its next sibling
        // the first. The object is looked up again because each deletion may move it.
        o = UI_Object(handle);
        if (!o || o->child == 0) break;
        const uint16_t child = o->child;
        if (!UI_Object(child)) {
            o->child = 0;  // a dangling link would never shrink
            break;
        }
        Delete_object(child);
    }
    o = UI_Object(handle);
    if (!o) return;
    // During its exit method the object is out of its chain, so tree walks do not meet it, but it
    // is still in the pool and its parent field still leads upward.
    unlink(handle, o->parent);
    Execute_method(handle, UI_EXIT, 0);
    // Exit handlers may delete objects: the address is looked up again.
    if (!UI_Object(handle)) return;
    Free_object(handle);
    // The handle can be given out again, and a new object must not inherit the feedback or
    // highlight.
    if (Feedback_object == handle) Feedback_object = 0;
    if (Highlighted_object == handle) Highlighted_object = 0;
}

uint32_t Execute_method(uint16_t handle, uint16_t method, uint32_t data) {
    const uint32_t entry = find_method(handle, method);
    if (!entry) return 0;
    const auto* e = Game_ToHostAs<UiMethodEntry>(entry);
    UiMethodHandler* fn = Game_RoutinePtr<UiMethodHandler>(e->handler);
    if (!fn) return 0;
    // A result of 0 can also mean that there was no handler; Has_method tells whether the method
    // is listed.
    return fn(Object_pool.table[handle], data, entry);
}

int Has_method(uint16_t handle, uint16_t method) { return find_method(handle, method) != 0 ? 1 : 0; }

// Calls the direct children only and does not search below a child that lacks the method, unlike
// Execute_method_in_tree.
void Execute_child_methods(uint16_t handle, uint16_t method, uint32_t data) {
    const UiObject* o = UI_Object(handle);
    if (!o) return;
    uint16_t h = o->child;
    while (h != 0) {
        Execute_method(h, method, data);
        const UiObject* c = UI_Object(h);
        if (!c) return;
        h = c->next;
    }
}

void Execute_method_in_tree(uint16_t handle, uint16_t method, uint32_t data) {
    if (handle == 0) {
        // Handle 0 stands for the top-level objects of the current layer; other layers are not
        // walked.
        sibling_walk(Object_layers[Object_layer_depth].root, method, data);
        return;
    }
    const UiObject* o = UI_Object(handle);
    if (!o) return;
    if (Has_method(handle, method)) {
        Execute_method(handle, method, data);
        return;
    }
    sibling_walk(o->child, method, data);
}

void Execute_parent_method(uint16_t handle, uint16_t method, uint32_t data) {
    const UiObject* o = UI_Object(handle);
    if (!o) return;
    // The search starts at the parent, so the object's own method is not considered, and it ends
    // at the nearest ancestor that has one.
    uint16_t h = o->parent;
    while (h != 0) {
        const UiObject* p = UI_Object(h);
        if (!p) return;
        if (Has_method(h, method)) {
            Execute_method(h, method, data);
            return;
        }
        h = p->parent;
    }
}

uint32_t Get_object_data(uint16_t handle, uint16_t line, const char* file) {
    // Handle 0 and a handle with no object both give 0 without a report; only a handle out of
    // range is reported, under the caller's own line and file.
    if (handle == 0) return 0;
    if (handle > UI_MAX_OBJECTS) {
        report(CONTROL_ERR_ILLEGAL_HANDLE, line, file);
        return 0;
    }
    return Object_pool.table[handle];
}

int Object_exists(uint16_t handle) {
    if (handle == 0) return 0;
    if (handle > UI_MAX_OBJECTS) {
        report(CONTROL_ERR_ILLEGAL_HANDLE, 318, kSourceFile);
        return 0;
    }
    return Object_pool.table[handle] != 0 ? 1 : 0;
}

void Set_object_position(uint16_t handle, int16_t x, int16_t y) {
    UiObject* o = UI_Object(handle);
    if (!o) return;
    // Only this object's x and y change; its window_x and window_y and the positions of its
    // children stay as they are.
    o->x = x;
    o->y = y;
}

void Set_object_size(uint16_t handle, uint16_t width, uint16_t height) {
    UiObject* o = UI_Object(handle);
    if (!o) return;
    o->width = width;
    o->height = height;
}

// Returns 0 when the pool is consistent, otherwise the number of the first rule found broken. The
// order matters: links are proved live (7) before the later checks follow them.
int Check_object_pool() {
    const ObjectPool& p = Object_pool;
    if (p.count > UI_MAX_OBJECTS) return 1;
    if (p.used > UI_POOL_BYTES) return 2;
    if (p.table[0] != 0) return 3;
    // Walk the packed objects from the start: each must be the one its handle names.
    uint32_t a = pool_start();
    const uint32_t end = a + p.used;
    uint16_t seen = 0;
    while (a < end) {
        const auto* o = Game_ToHostAs<UiObject>(a);
        if (o->handle == 0 || o->handle > UI_MAX_OBJECTS || p.table[o->handle] != a) return 4;
        const uint16_t size = size_of(o);
        // The lower limit also keeps the walk moving, since an object whose class cannot be read
        // has size 0.
        if (size < UI_HEADER_SIZE || a + size > end) return 5;
        a += size;
        seen++;
    }
    if (seen != p.count) return 6;
    uint16_t live = 0;
    for (uint16_t h = 1; h <= UI_MAX_OBJECTS; h++) {
        if (!p.table[h]) continue;
        live++;
        const UiObject* o = UI_Object(h);
        for (uint16_t link : {o->next, o->parent, o->child})
            if (link != 0 && !UI_Object(link)) return 7;
        // This checks the first child only; the next check makes siblings share a parent, so
        // together they cover the whole chain.
        if (o->child && UI_Object(o->child)->parent != h) return 8;
        if (o->next && UI_Object(o->next)->parent != o->parent) return 9;
    }
    if (live != p.count) return 10;
    // Every live object hangs in exactly one chain of a layer up to the
    // current one, and no chain runs into itself.
    uint16_t reached = 0;
    uint8_t seen_handle[UI_MAX_OBJECTS + 1] = {};
    // An object is expanded once at most, because a second visit returns 12, so the pushes cannot
    // exceed one per object plus one per layer.
    uint16_t stack[UI_MAX_OBJECTS + UI_LAYER_LEVELS + 1];
    int top = 0;
    for (uint16_t level = 0; level <= Object_layer_depth && level < UI_LAYER_LEVELS; level++)
        if (Object_layers[level].root) stack[top++] = Object_layers[level].root;
    while (top > 0) {
        for (uint16_t h = stack[--top]; h != 0; h = UI_Object(h)->next) {
            if (!UI_Object(h)) return 11;
            if (seen_handle[h]++) return 12;
            reached++;
            if (UI_Object(h)->child) {
                if (top > UI_MAX_OBJECTS + UI_LAYER_LEVELS) return 12;
                stack[top++] = UI_Object(h)->child;
            }
        }
    }
    // A live object that no chain leads to shows up here as a shortfall.
    if (reached != p.count) return 13;
    return 0;
}
