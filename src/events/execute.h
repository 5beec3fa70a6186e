// The Execute event (type 20): lets an Action chain decide whether the
// action that started it still takes its ordinary effect.
#pragma once

// Byte 1 not 0: the current action's default routine will not run. Byte 1
// 0: the default may run again and the rest of the action's search program
// runs now; when the action was not carried out the chain goes on at word
// 8. Outside any action (empty action stack) it does nothing.
void Execute_event();
