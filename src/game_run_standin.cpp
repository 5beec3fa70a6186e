// The game run until its own work lands: it returns at once, so the main
// program goes straight on to its shut-down. Alone in this file so that test
// programs can bring their own game run.
#include "src/main_program.h"

void Run_game() {}
