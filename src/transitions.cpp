// Screen transitions; see transitions.h.
#include "src/transitions.h"

#include "src/ui/pictures.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"

namespace {

// Turns a transition number into a call through a table of parameterless functions; wipe supplies
// the whole-screen rectangle so that Wipe_display fits that signature.
void wipe() { Wipe_display(0, 0, Screen_width, Screen_height); }

using Transition = void();
Transition* const kTransitions[SCREEN_TRANSITION_COUNT] = {
    &Update_display,   // 0
    &wipe,             // 1
    &Fade_to_black,    // 2
    &Fade_to_white,    // 3
    &Fade_from_black,  // 4
    &Fade_from_white,  // 5
};
static_assert(sizeof(kTransitions) / sizeof(kTransitions[0]) == SCREEN_TRANSITION_COUNT);

}  // namespace

void Show_screen_transition(uint16_t kind) {
    // The kind is unsigned, so this one comparison keeps the index inside the table.
    if (kind >= SCREEN_TRANSITION_COUNT) return;
    kTransitions[kind]();
}
