// STAND-IN of the party's hourly routines; see party_standin_i50.h.
#include "src/party_standin_i50.h"

#include "src/map/map_standin_i50.h"

// Notes each call to the party's hourly routines by name in a shared log and keeps the number of
// the last party message.
uint16_t Standin_i50_last_party_message = 0;

namespace {
void note(const char* what) {
    // The count goes on rising past 128 while further names are dropped, so it can exceed the
    // number of stored entries.
    if (Standin_i50_log_count < 128) Standin_i50_log[Standin_i50_log_count] = what;
    Standin_i50_log_count++;
}
}  // namespace

void Burn_light_items() { note("Burn_light_items"); }
void Apply_poison_damage() { note("Apply_poison_damage"); }
void Apply_exhaustion() { note("Apply_exhaustion"); }
void Show_party_message(uint16_t n) {
    note("Show_party_message");
    Standin_i50_last_party_message = n;
}
