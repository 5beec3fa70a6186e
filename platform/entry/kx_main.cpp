// Process entry of KX-Main: everything lives in the platform library, so that
// test programs can run the same process with their own game main.
#include "platform/main.h"

int main(int argc, char** argv) { return Game_ProcessMain(argc, argv); }
