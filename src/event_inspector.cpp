// The event inspector; see event_inspector.h.
#include "src/event_inspector.h"

#include "platform/gamemem.h"
#include "src/debug_window.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "zk/text.h"

// Prints one event context into the debug text window and holds the game until a key or click,
// then closes the window. The upper part depends on the chain's source and sets y0, the row where
// the block's own fields begin. The context is only read, so the walk can go on from the same
// state.
void Show_event_inspector(const EventContext* c) {
    // Chains started by Every step return before the window opens, so they never wait for a key
    // here.
    if (c->source == EVENT_SOURCE_MAP && c->map.trigger_mode == TRIGGER_EVERY_STEP) return;
    Open_debug_text_window(0, 0, 150, 200);
    const uint32_t map = Game_ToGame(&DebugTextWindow.map);
    // Fits the inline case, whose only source line is at row 0; the longer cases raise it.
    int16_t y0 = 10;
    switch (c->source) {
    case EVENT_SOURCE_MAP:
        TEXT_PrintFormatted(map, 0, 0, "Source : Map");
        TEXT_PrintFormatted(map, 10, 10, "Map nr : %u", unsigned(c->map.map));
        TEXT_PrintFormatted(map, 10, 20, "Trigger : %s", Trigger_mode_name(c->map.trigger_mode));
        TEXT_PrintFormatted(map, 10, 30, "Value : %u", unsigned(c->map.value));
        TEXT_PrintFormatted(map, 10, 40, "X : %u", unsigned(c->map.x));
        TEXT_PrintFormatted(map, 10, 50, "Y : %u", unsigned(c->map.y));
        // The last map line is at row 50, so the block part starts at 60 and its Next line lands
        // at 60 + 100 = 160.
        y0 = 60;
        break;
    case EVENT_SOURCE_SET: {
        static const char* const kTypes[] = {"Character type : party member", "Character type : NPC",
                                             "Character type : monster"};
        const uint16_t type = c->set.character_type;
        TEXT_PrintFormatted(map, 0, 0, "Source : Event set");
        // Types 0 to 2 index the table and 0xFFFF has its own text; any other value leaves row 10
        // without a line.
        if (type < 3) TEXT_PrintFormatted(map, 10, 10, "%s", kTypes[type]);
        if (type == 0xFFFF) TEXT_PrintFormatted(map, 10, 10, "Character type : none");
        TEXT_PrintFormatted(map, 10, 20, "Character index : %u", unsigned(c->set.character_index));
        TEXT_PrintFormatted(map, 10, 30, "Character set index : %u", unsigned(c->set.character_set_index));
        TEXT_PrintFormatted(map, 10, 40, "Event set index : %u", unsigned(c->set.event_set_index));
        y0 = 50;
        break;
    }
    default:
        TEXT_PrintFormatted(map, 0, 0, "Source : Inline");
        break;
    }
    const EventBlock& b = c->block;
    TEXT_PrintFormatted(map, 0, y0, "Chain number : %u", unsigned(c->chain));
    TEXT_PrintFormatted(map, 0, int16_t(y0 + 10), "Block number : %u", unsigned(c->current_block));
    // An illegal type byte prints as "?", so a bad block can still be shown.
    TEXT_PrintFormatted(map, 0, int16_t(y0 + 20), "Type : %s", Event_type_name(b.type));
    TEXT_PrintFormatted(map, 0, int16_t(y0 + 30), "Byte 1 : %u", unsigned(b.byte1));
    TEXT_PrintFormatted(map, 0, int16_t(y0 + 40), "Byte 2 : %u", unsigned(b.byte2));
    TEXT_PrintFormatted(map, 0, int16_t(y0 + 50), "Byte 3 : %u", unsigned(b.byte3));
    TEXT_PrintFormatted(map, 0, int16_t(y0 + 60), "Byte 4 : %u", unsigned(b.byte4));
    TEXT_PrintFormatted(map, 0, int16_t(y0 + 70), "Byte 5 : %u", unsigned(b.byte5));
    TEXT_PrintFormatted(map, 0, int16_t(y0 + 80), "Word 6 : %u", unsigned(b.word6));
    TEXT_PrintFormatted(map, 0, int16_t(y0 + 90), "Word 8 : %u", unsigned(b.word8));
    TEXT_PrintFormatted(map, 0, int16_t(y0 + 100), "Next : %u", unsigned(b.next));
    // Has to come before the wait, so that the finished text is on display while the game waits.
    Update_display();
    Wait_for_key_or_click();
    Close_debug_text_window();
}
