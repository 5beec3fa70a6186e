// The object pool (handles, packing, compaction, errors, trees and walks)
// and the object layers with their display lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "support/ui_game.h"
#include "zk/error_capture.h"
#include "zk/opm.h"

namespace {

using ui_game::Call;
using ui_game::call_log;
using ui_game::make_class;

// The tests use these maps chiefly by address: layers and display lists hold the 32-bit value from
// map(), so the expectations compare addresses and not pixels. They have static storage, so an
// address stays valid while a layer or list still holds it.
OPM screen_map, other_maps[10];
uint32_t map(OPM& m) { return Game_ToGame(&m); }

// Each test starts and ends with an empty object system. The fixture's resets matter because
// handles restart at 1: objects, logged calls or handler actions left by one test would otherwise
// be taken for those of the next.
class Pool : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_object_system();
        // The base layer gets its map after the reset. Current_OPM is set to the same map, because
        // popping back to depth 0 is expected to restore the base layer's map there.
        Object_layers[0].opm = map(screen_map);
        Current_OPM = map(screen_map);
        call_log.clear();
        ui_game::answers.clear();
        // Actions are keyed by handle and method. Since a new test hands out the same low handles
        // again, an old action would run for an unrelated object.
        ui_game::actions.clear();
        error_capture::install();
    }
    void TearDown() override {
        // The consistency check has to run before the reset, which empties the pool and with it
        // whatever the test left to be checked.
        EXPECT_EQ(Check_object_pool(), 0);
        Reset_object_system();
        error_capture::take();
    }
    static uint32_t pool_start() { return Game_ToGame(Object_pool.bytes); }
    // Reads the handles of the logged Exit calls in call order, so comparing the result checks
    // both which objects were deleted and in what sequence. The log runs from its last clear, not
    // from the last deletion.
    static std::vector<uint16_t> exits() {
        std::vector<uint16_t> out;
        for (const Call& c : ui_game::calls_of(UI_EXIT)) out.push_back(c.handle);
        return out;
    }
};

// Each case is a closure run on a freshly reset pool. The three classes are made once and shared,
// so a case may rely on its handles starting at 1 but has to create its own objects.
TEST_F(Pool, Cases) {
    const uint32_t c30 = make_class(0, 30, {UI_INIT, UI_EXIT});
    const uint32_t c42 = make_class(0, 42, {UI_INIT, UI_EXIT});
    // The window flag is what the coordinate case depends on: positions inside such an object are
    // counted from its corner and not from the screen's.
    const uint32_t window = make_class(UI_OBJECT_WINDOW, 40, {UI_INIT, UI_EXIT});
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"first object gets handle 1 at the pool start; a freed handle is reused, lowest first",
         [&] {
             const uint16_t a = Add_object(0, c30, 0, 0, 0, 1, 1);
             EXPECT_EQ(a, 1);
             EXPECT_EQ(Get_object_data(a, 1, "t"), pool_start());
             Add_object(0, c30, 0, 0, 0, 1, 1);
             Add_object(0, c30, 0, 0, 0, 1, 1);
             Delete_object(2);
             EXPECT_EQ(Add_object(0, c30, 0, 0, 0, 1, 1), 2);
             // After the deletion, objects 1 and 3 lie packed at offsets 0 and 30, so the new
             // object starts at 2 * 30 = 60. A reused handle therefore says nothing about the
             // address.
             EXPECT_EQ(Get_object_data(2, 1, "t"), pool_start() + 60);  // at the end, not in the old place
             EXPECT_TRUE(error_capture::take().empty());
         }},
        {"250 live objects: the 251st is refused; handle 250 is valid, 251 is illegal",
         [&] {
             // 250 objects of 30 bytes take 7500 bytes, well below the 12500 the pool holds, so it
             // is the limit on the number of objects that refuses the next one.
             for (int i = 0; i < 250; i++) ASSERT_EQ(Add_object(0, c30, 0, 0, 0, 1, 1), i + 1);
             EXPECT_EQ(call_log.size(), 250u);
             EXPECT_EQ(Add_object(0, c30, 0, 0, 0, 1, 1), 0);
             EXPECT_EQ(call_log.size(), 250u);  // no Init
             EXPECT_EQ(Object_exists(250), 1);
             EXPECT_NE(Get_object_data(250, 1, "t"), 0u);
             EXPECT_EQ(Object_exists(251), 0);
             // The line and file passed here come back in the third error below, whereas
             // Object_exists reports its own place in control. The expected list also fixes the
             // order of the three errors.
             EXPECT_EQ(Get_object_data(251, 77, "src\\ui\\caller"), 0u);
             EXPECT_EQ(error_capture::take(),
                       (std::vector<std::string>{
                           "Control: Too many objects in pool.\n(line 121 of file src\\ui\\control)\n",
                           "Control: Reference to illegal object handle.\n(line 318 of file src\\ui\\control)\n",
                           "Control: Reference to illegal object handle.\n(line 77 of file src\\ui\\caller)\n"}));
         }},
        {"12470 used bytes + 30 fits exactly; 12480 + 30 does not; size 20 is too small",
         [&] {
             // The capacity is 12500 bytes. 12470 + 30 = 12500 is accepted, while 12480 + 30 =
             // 12510 is refused, with count and used left as they were.
             const uint32_t big = make_class(0, 12470, {});
             const uint32_t big2 = make_class(0, 12480, {});
             const uint32_t tiny = make_class(0, 20, {});
             EXPECT_EQ(Add_object(0, tiny, 0, 0, 0, 1, 1), 0);
             // This object is expected to get handle 1, which shows that the too small object
             // refused just before used up no handle.
             const uint16_t b = Add_object(0, big, 0, 0, 0, 1, 1);
             EXPECT_NE(Add_object(0, c30, 0, 0, 0, 1, 1), 0);
             EXPECT_EQ(+Object_pool.used, 12500);
             Reset_object_system();
             Add_object(0, big2, 0, 0, 0, 1, 1);
             EXPECT_EQ(Add_object(0, c30, 0, 0, 0, 1, 1), 0);
             EXPECT_EQ(+Object_pool.count, 1);
             EXPECT_EQ(+Object_pool.used, 12480);
             EXPECT_EQ(b, 1);
             EXPECT_EQ(error_capture::take(),
                       (std::vector<std::string>{
                           "Control: Object is too small.\n(line 126 of file src\\ui\\control)\n",
                           "Control: Object pool is full.\n(line 131 of file src\\ui\\control)\n"}));
         }},
        {"deleting a 42-byte object moves later objects down by 42, handles kept",
         [&] {
             // The four objects start at offsets 0, 30, 72 and 102. Removing the 42 bytes at 30
             // puts c at 30 and d at 60, and leaves 102 bytes used.
             const uint16_t a = Add_object(0, c30, 0, 0, 0, 1, 1);
             const uint16_t b = Add_object(0, c42, 0, 0, 0, 1, 1);
             const uint16_t c = Add_object(0, c30, 0, 5, 6, 7, 8);
             const uint16_t d = Add_object(0, c42, 0, 0, 0, 1, 1);
             const uint32_t ac = Get_object_data(a, 1, "t"), cc = Get_object_data(c, 1, "t"),
                            dc = Get_object_data(d, 1, "t");
             Delete_object(b);
             EXPECT_EQ(Get_object_data(a, 1, "t"), ac);
             EXPECT_EQ(Get_object_data(c, 1, "t"), cc - 42);
             EXPECT_EQ(Get_object_data(d, 1, "t"), dc - 42);
             // The pointer is fetched after the deletion, because compaction moves the object's
             // bytes. A pointer or address taken earlier would now refer to other data, so code
             // should keep handles across a deletion.
             const UiObject* o = UI_Object(c);
             EXPECT_EQ(o->handle, c);
             EXPECT_EQ(o->x, 5);
             EXPECT_EQ(o->height, 8);
             EXPECT_EQ(+Object_pool.used, 30 + 30 + 42);
             EXPECT_EQ(Object_exists(b), 0);
             EXPECT_EQ(+Object_layers[0].root, a);
             EXPECT_EQ(+UI_Object(a)->next, c);
         }},
        {"Window X/Y accumulate except under a window",
         [&] {
             const uint16_t top = Add_object(0, c30, 0, 10, 20, 100, 100);
             const uint16_t child = Add_object(top, c30, 0, 5, 5, 10, 10);
             const uint16_t grandchild = Add_object(child, c30, 0, 1, 2, 3, 3);
             // A window's own window position is 0, 0, and its descendants count from there:
             // wchild is at 50 + 5 = 55 on the screen but 5 in the window, and wgrand at 56 and 6.
             // Without a window both pairs are equal.
             const uint16_t w = Add_object(0, window, 0, 50, 60, 100, 100);
             const uint16_t wchild = Add_object(w, c30, 0, 5, 5, 10, 10);
             const uint16_t wgrand = Add_object(wchild, c30, 0, 1, 2, 3, 3);
             auto pos = [](uint16_t h) {
                 const UiObject* o = UI_Object(h);
                 return std::vector<int>{o->x, o->y, o->window_x, o->window_y};
             };
             EXPECT_EQ(pos(top), (std::vector<int>{10, 20, 10, 20}));
             EXPECT_EQ(pos(child), (std::vector<int>{15, 25, 15, 25}));
             EXPECT_EQ(pos(grandchild), (std::vector<int>{16, 27, 16, 27}));
             EXPECT_EQ(pos(w), (std::vector<int>{50, 60, 0, 0}));
             EXPECT_EQ(pos(wchild), (std::vector<int>{55, 65, 5, 5}));
             EXPECT_EQ(pos(wgrand), (std::vector<int>{56, 67, 6, 7}));
         }},
        {"children's Exits come first; highlight and feedback on deleted objects are cleared",
         [&] {
             const uint16_t w = Add_object(0, window, 0, 0, 0, 100, 100);
             const uint16_t a = Add_object(w, c30, 0, 0, 0, 10, 10);
             const uint16_t a1 = Add_object(a, c30, 0, 0, 0, 5, 5);
             const uint16_t b = Add_object(w, c42, 0, 20, 0, 10, 10);
             const uint16_t other = Add_object(0, c30, 0, 200, 0, 10, 10);
             // Both marks are set on descendants of w and not on w itself, so clearing them has to
             // happen for every object of the deleted tree.
             Highlighted_object = a1;
             Feedback_object = b;
             Delete_object(w);
             EXPECT_EQ(exits(), (std::vector<uint16_t>{a1, a, b, w}));
             EXPECT_EQ(Highlighted_object, 0);
             EXPECT_EQ(Feedback_object, 0);
             EXPECT_EQ(+Object_layers[0].root, other);  // the next top-level object became the root
             EXPECT_EQ(+Object_pool.count, 1);
             Highlighted_object = other;
             // Handle 0 and a handle already freed must both be harmless: the highlight on a live
             // object stays, and the check after the case still finds the pool consistent.
             Delete_object(0);
             Delete_object(w);  // gone already
             EXPECT_EQ(Highlighted_object, other);
         }},
        {"a parent that is not live: no object, no Init",
         [&] {
             const uint16_t a = Add_object(0, c30, 0, 0, 0, 1, 1);
             Delete_object(a);
             call_log.clear();
             // A freed handle within 1 to 250 is refused without an error, but 300 is outside the
             // range and reports one. That is why a single error is expected from the two calls.
             EXPECT_EQ(Add_object(a, c30, 0, 0, 0, 1, 1), 0);
             EXPECT_EQ(Add_object(300, c30, 0, 0, 0, 1, 1), 0);
             EXPECT_TRUE(call_log.empty());
             EXPECT_EQ(+Object_pool.count, 0);
             EXPECT_EQ(error_capture::take().size(), 1u);  // handle 300 is illegal
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset_object_system();
        call_log.clear();
        // Errors are drained before each case, so a case that compares the whole captured list
        // sees just its own.
        error_capture::take();
        c.run();
        EXPECT_EQ(Check_object_pool(), 0);
    }
}

// Handlers in the walks that delete objects: every walk looks its objects up
// again and every object with the method gets it at most once.
TEST_F(Pool, WalksSurviveHandlersThatDeleteObjects) {
    const uint32_t plain = make_class(0, 30, {UI_INIT, UI_EXIT});
    // An object with Update takes the call and its children are not visited; a plain object lets
    // the walk go down to its children. This decides which handles appear in the lists below.
    const uint32_t updating = make_class(0, 30, {UI_UPDATE, UI_EXIT, UI_KEY});
    const uint16_t a = Add_object(0, plain, 0, 0, 0, 1, 1);
    const uint16_t a1 = Add_object(a, updating, 0, 0, 0, 1, 1);
    const uint16_t a2 = Add_object(a, updating, 0, 0, 0, 1, 1);
    const uint16_t b = Add_object(0, updating, 0, 0, 0, 1, 1);
    const uint16_t b1 = Add_object(b, updating, 0, 0, 0, 1, 1);  // under b: b takes Update itself
    const uint16_t c = Add_object(0, plain, 0, 0, 0, 1, 1);
    const uint16_t c1 = Add_object(c, updating, 0, 0, 0, 1, 1);
    // A static can be used by the handler without a capture.
    static uint16_t victim;
    victim = a;  // a1's Update deletes its parent: a's Next is taken from the table, not the old address
    ui_game::actions[{a1, UI_UPDATE}] = [](uint16_t, uint32_t) { Delete_object(victim); };
    call_log.clear();
    // Handle 0 starts the walk at the top-level objects. a has no Update, so the walk enters it
    // and calls a1, whose handler deletes a together with a1 and a2. With a gone there is no next
    // object to follow, so b and c1 wait for the next walk.
    Execute_method_in_tree(0, UI_UPDATE, 0);
    std::vector<uint16_t> updated;
    for (const Call& k : ui_game::calls_of(UI_UPDATE)) updated.push_back(k.handle);
    EXPECT_EQ(updated, (std::vector<uint16_t>{a1}));  // a is gone: the walk stops at it
    EXPECT_FALSE(Object_exists(a2));

    call_log.clear();
    Execute_method_in_tree(0, UI_UPDATE, 0);
    updated.clear();
    for (const Call& k : ui_game::calls_of(UI_UPDATE)) updated.push_back(k.handle);
    EXPECT_EQ(updated, (std::vector<uint16_t>{b, c1}));
    EXPECT_TRUE(Object_exists(b1));

    // Execute_child_methods stops when the child it called is gone.
    const uint16_t p = Add_object(0, plain, 0, 0, 0, 1, 1);
    // Handles are reused lowest first, so p and k1 get 1 and 2, which belonged to a and a1. The
    // Update action registered for a1 now applies to k1, but this part sends k1 just Key.
    const uint16_t k1 = Add_object(p, updating, 0, 0, 0, 1, 1);
    Add_object(p, updating, 0, 0, 0, 1, 1);
    ui_game::actions[{k1, UI_KEY}] = [](uint16_t h, uint32_t) { Delete_object(h); };
    call_log.clear();
    Execute_child_methods(p, UI_KEY, 0);
    EXPECT_EQ(ui_game::calls_of(UI_KEY).size(), 1u);

    // Parent method: the nearest ancestor that has it; a method missing everywhere calls nothing.
    call_log.clear();
    // The search begins at the parent: b1 has Update itself, yet the call goes to b. The second
    // call finds no GET_VALUE in any ancestor and adds nothing to the log.
    Execute_parent_method(b1, UI_UPDATE, 0);
    Execute_parent_method(b1, UI_GET_VALUE, 0);
    EXPECT_EQ(call_log, (std::vector<Call>{{b, UI_UPDATE, timer_value}}));
    EXPECT_EQ(Execute_method(b, UI_GET_VALUE, 0), 0u);
    EXPECT_EQ(Has_method(b, UI_GET_VALUE), 0);
    EXPECT_EQ(Has_method(b, UI_UPDATE), 1);
}

// A seeded run of adds and deletes against a model of packed objects: sizes,
// addresses, handles (lowest free), contents, trees and the order of Exits.
TEST_F(Pool, SeededAddAndDeleteMatchAModel) {
    // The stamp takes 4 bytes at offset 26, so 30 is the smallest size that can carry one. Objects
    // of 26 bytes are checked by address, handle and parent alone.
    const uint16_t sizes[] = {26, 30, 42, 64, 200, 1000};
    uint32_t class_of_size[6];
    // With Exit as the sole method, creating objects logs nothing, and the deletion branch can
    // read call_log unfiltered as the Exit order.
    for (int i = 0; i < 6; i++) class_of_size[i] = make_class(0, sizes[i], {UI_EXIT});
    struct M {
        uint16_t handle, size, parent;
        uint32_t stamp;
    };
    // Creation order is also address order, since new objects go at the end and deletions close
    // gaps without reordering. The sum of the sizes before an entry therefore gives its offset.
    std::vector<M> model;  // creation order
    // The fixed seed repeats the same operations on every run, so the step printed by a failure
    // can be reached again.
    std::mt19937 rng(20261212);
    uint32_t next_stamp = 1;
    auto find = [&](uint16_t h) {
        return std::find_if(model.begin(), model.end(), [h](const M& m) { return m.handle == h; });
    };
    // The model's Exit order: children (in chain order) first.
    std::function<void(uint16_t, std::vector<uint16_t>&)> post = [&](uint16_t h, std::vector<uint16_t>& out) {
        for (const M& m : model)
            if (m.parent == h) post(m.handle, out);
        out.push_back(h);
    };
    for (int step = 0; step < 4000; step++) {
        // Adds are slightly favoured, since one deletion may remove a whole subtree. An empty
        // model forces an add, because the other branch picks a victim modulo the model's size.
        const bool add = model.empty() || rng() % 100 < 55;
        if (add) {
            const int k = int(rng() % 6);
            uint16_t parent = 0;
            if (!model.empty() && rng() % 2) parent = model[rng() % model.size()].handle;
            uint32_t used = 0;
            for (const M& m : model) used += m.size;
            uint16_t expect = 1;
            while (find(expect) != model.end()) expect++;
            // Either limit refuses an add: with 12400 bytes used, 64 more fit, but 200 would make
            // 12600. The refusal leaves the model unchanged, so the next successful step also
            // checks that the pool did not change.
            const bool fits = model.size() < 250 && used + sizes[k] <= 12500;
            const uint16_t h = Add_object(parent, class_of_size[k], 0, 0, 0, 1, 1);
            if (!fits) {
                ASSERT_EQ(h, 0) << step;
                error_capture::take();
                continue;
            }
            ASSERT_EQ(h, expect) << step;
            const uint32_t stamp = next_stamp++;
            // The stamp is unique to each object and moves with its bytes, so compaction that
            // shifted the wrong range shows up even when the addresses are right.
            if (sizes[k] >= 30) std::memcpy(Game_ToHostAs<uint8_t>(Get_object_data(h, 1, "t")) + 26, &stamp, 4);
            model.push_back({h, sizes[k], parent, stamp});
        } else {
            const uint16_t h = model[rng() % model.size()].handle;
            std::vector<uint16_t> expected;
            // The order is worked out before the deletion, while the model still holds the
            // subtree. The same list then says which entries to erase, each looked up anew because
            // erasing shifts the vector.
            post(h, expected);
            call_log.clear();
            Delete_object(h);
            std::vector<uint16_t> got;
            for (const Call& c : call_log) got.push_back(c.handle);
            ASSERT_EQ(got, expected) << step;
            for (uint16_t d : expected) model.erase(find(d));
        }
        ASSERT_EQ(Check_object_pool(), 0) << step;
        uint32_t a = pool_start();
        for (const M& m : model) {
            ASSERT_EQ(Get_object_data(m.handle, 1, "t"), a) << step;
            const UiObject* o = UI_Object(m.handle);
            ASSERT_EQ(+o->parent, m.parent);
            if (m.size >= 30) {
                uint32_t stamp;
                std::memcpy(&stamp, reinterpret_cast<const uint8_t*>(o) + 26, 4);
                ASSERT_EQ(stamp, m.stamp) << step;
            }
            a += m.size;
        }
        ASSERT_EQ(size_t(Object_pool.count), model.size());
        // The top-level chain holds exactly the model's top-level objects in creation order.
        std::vector<uint16_t> chain, tops;
        // Following next from the root also proves that deletions relinked the chain, which the
        // address checks alone would not show.
        for (uint16_t h = Object_layers[0].root; h; h = UI_Object(h)->next) chain.push_back(h);
        for (const M& m : model)
            if (m.parent == 0) tops.push_back(m.handle);
        ASSERT_EQ(chain, tops) << step;
    }
}

// ---- Layers -------------------------------------------------------------------------------------

TEST_F(Pool, LayersKeepTheirMapsAndDisplayLists) {
    const uint32_t s = map(screen_map);
    Push_object_layer(map(other_maps[0]));
    EXPECT_EQ(Object_layer_depth, 1);
    EXPECT_EQ(Current_OPM, map(other_maps[0]));
    EXPECT_EQ(Display_lists[1][0], map(other_maps[0]));

    // The screen map, a listed map and a ninth map are not added.
    Add_display_OPM(s);
    Add_display_OPM(map(other_maps[0]));
    // Slot 0 already holds map 0, so maps 1 to 7 fill slots 1 to 7 and map 8 finds no room and is
    // dropped.
    for (int i = 1; i < 9; i++) Add_display_OPM(map(other_maps[i]));
    for (int i = 0; i < 8; i++) EXPECT_EQ(Display_lists[1][i], map(other_maps[i])) << i;
    // Map 9 is not listed, so removing it changes nothing. Removing map 3 leaves a hole at slot 3
    // instead of moving the later maps down.
    Remove_display_OPM(map(other_maps[9]));
    Remove_display_OPM(map(other_maps[3]));
    EXPECT_EQ(Display_lists[1][3], 0u);

    // Change_layer_OPM: the old map leaves the list, the new one takes the first free slot.
    Change_layer_OPM(map(other_maps[9]));
    EXPECT_EQ(Display_lists[1][0], map(other_maps[9]));  // slot 0 was freed by the old map
    EXPECT_EQ(Display_lists[1][3], 0u);
    EXPECT_EQ(Current_OPM, map(other_maps[9]));
    EXPECT_EQ(+Object_layers[1].opm, map(other_maps[9]));

    Pop_object_layer();
    EXPECT_EQ(Object_layer_depth, 0);
    EXPECT_EQ(Current_OPM, s);
    for (uint32_t slot : Display_lists[1]) EXPECT_EQ(slot, 0u);
    Pop_object_layer();  // at the base: nothing
    EXPECT_EQ(Object_layer_depth, 0);
}

TEST_F(Pool, PopDeletesEveryTopLevelObjectOfItsLayerOnly) {
    const uint32_t c = make_class(0, 30, {UI_EXIT});
    const uint16_t base = Add_object(0, c, 0, 0, 0, 1, 1);
    Push_object_layer(map(other_maps[0]));
    const uint16_t r = Add_object(0, c, 0, 0, 0, 1, 1);
    const uint16_t r1 = Add_object(r, c, 0, 0, 0, 1, 1);
    const uint16_t second = Add_object(0, c, 0, 0, 0, 1, 1);
    const uint16_t third = Add_object(0, c, 0, 0, 0, 1, 1);
    EXPECT_EQ(+Object_layers[1].root, r);
    Pop_object_layer();
    // The top-level objects go in creation order, each after its own children. base, in the layer
    // below, gets no Exit.
    EXPECT_EQ(exits(), (std::vector<uint16_t>{r1, r, second, third}));
    EXPECT_EQ(+Object_pool.count, 1);
    EXPECT_EQ(+Object_layers[0].root, base);
}

// A top-level object of a lower layer deleted while a window's layer is
// current leaves its chain: its handle, reused there, must not link the
// chain into itself.
TEST_F(Pool, DeletingATopLevelObjectOfALowerLayerLeavesItsChain) {
    const uint32_t c = make_class(0, 30, {UI_EXIT});
    const uint16_t a = Add_object(0, c, 0, 0, 0, 1, 1);
    const uint16_t b = Add_object(0, c, 0, 0, 0, 1, 1);
    Push_object_layer(map(other_maps[0]));
    Add_object(0, c, 0, 0, 0, 1, 1);
    // b belongs to layer 0 while layer 1 is current, so unlinking has to find the chain that holds
    // b and not just search the current layer's.
    Delete_object(b);
    EXPECT_EQ(Check_object_pool(), 0);
    Pop_object_layer();
    const uint16_t again = Add_object(0, c, 0, 0, 0, 1, 1);
    // a has handle 1, b 2 and the upper layer's object 3. The pop frees 3, so 2 is the lowest free
    // handle and comes back here.
    EXPECT_EQ(again, b);
    EXPECT_EQ(+UI_Object(a)->next, again);
    EXPECT_EQ(+UI_Object(again)->next, 0);
    EXPECT_EQ(Check_object_pool(), 0);
}

// An Exit run by the pop may close the layer itself (its object's Exit pops
// the module whose Exit pops the layer): the pop is then done. It must not
// delete the objects of the layer below nor lower the depth a second time,
// which at the base wrapped the counter.
TEST_F(Pool, PopWhoseExitClosesTheLayerPopsOnce) {
    const uint32_t c = make_class(0, 30, {UI_EXIT});
    // With 0, a second decrement would take the depth below the base; with 1, it would close one
    // more layer and delete kept.
    for (const uint16_t below : {uint16_t(0), uint16_t(1)}) {
        SCOPED_TRACE(below);
        Reset_object_system();
        Object_layers[0].opm = map(screen_map);
        for (uint16_t i = 0; i < below; i++) Push_object_layer(map(other_maps[i]));
        const uint16_t kept = Add_object(0, c, 0, 0, 0, 1, 1);
        Push_object_layer(map(other_maps[5]));
        const uint16_t closer = Add_object(0, c, 0, 0, 0, 1, 1);
        const uint16_t other = Add_object(0, c, 0, 0, 0, 1, 1);
        // closer is the layer's first object, so the nested pop begins while other is still live
        // and the outer pop is still running. Afterwards both must be gone and the depth lowered
        // by one in total.
        ui_game::actions[{closer, UI_EXIT}] = [](uint16_t, uint32_t) { Pop_object_layer(); };
        Pop_object_layer();
        EXPECT_EQ(Object_layer_depth, below);
        EXPECT_EQ(Current_OPM, below ? map(other_maps[0]) : map(screen_map));
        EXPECT_FALSE(Object_exists(closer));
        EXPECT_FALSE(Object_exists(other));
        EXPECT_TRUE(Object_exists(kept));
        EXPECT_EQ(+Object_layers[below].root, kept);
        // The next round resets the pool and hands out the same handles, so the action must not
        // outlive its object.
        ui_game::actions.clear();
    }
}

// Pushes beyond 7 are refused; the pop matching a refused push changes
// nothing, so the layer below (and its objects) stays.
TEST_F(Pool, RefusedLayerPushMakesItsPopANoOp) {
    const uint32_t c = make_class(0, 30, {UI_EXIT});
    // Seven pushes reach the greatest depth, where depth d shows other_maps[d - 1]: index 6 at
    // depth 7, and index 5 after the one pop that takes effect.
    for (int i = 0; i < 7; i++) Push_object_layer(map(other_maps[i]));
    const uint16_t top_object = Add_object(0, c, 0, 0, 0, 1, 1);
    Push_object_layer(map(other_maps[8]));  // refused
    EXPECT_EQ(Object_layer_depth, 7);
    EXPECT_EQ(Current_OPM, map(other_maps[6]));
    Pop_object_layer();  // matches the refused push
    EXPECT_EQ(Object_layer_depth, 7);
    EXPECT_TRUE(Object_exists(top_object));
    Pop_object_layer();
    EXPECT_EQ(Object_layer_depth, 6);
    EXPECT_FALSE(Object_exists(top_object));
    EXPECT_EQ(Current_OPM, map(other_maps[5]));
}

}  // namespace
