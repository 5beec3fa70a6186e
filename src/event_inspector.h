// The event inspector: shown by the interpreter before every block while
// the debug level is 2, it lists where the chain comes from and the block
// about to run in the debug text window and waits for a key or click.
#pragma once

#include "src/event_chains.h"

void Show_event_inspector(const EventContext* context);
