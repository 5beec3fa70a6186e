// Recorders over the combat objects' start, steps and end, for test
// programs that run battles headless: the program links with
// --wrap=_Z11Init_COMOBst,--wrap=_Z17Delete_all_COMOBsv,--wrap=_Z13Update_COMOBsv,--wrap=_Z14Animate_COMOBsv
// and includes this header in exactly one of its files. The start empties
// the world as the real one does and is answered with Comob_init_answer
// without loading the combat graphics, so a battle needs none and a test can
// make the start fail; steps and the end run the real code. Each call is
// counted.
#pragma once

#include <cstdint>
#include <cstring>

#include "src/combat/comobs.h"

struct RecordedComobWorld {
    uint32_t inits, deletes, updates, animations;
    uint16_t transparency_subfile;
};
inline RecordedComobWorld Recorded_comob_world{};
inline uint16_t Comob_init_answer = 1;

extern "C" {
void __real__Z17Delete_all_COMOBsv();
void __real__Z13Update_COMOBsv();
void __real__Z14Animate_COMOBsv();
uint16_t __wrap__Z11Init_COMOBst(uint16_t transparency_subfile) {
    Recorded_comob_world.inits++;
    Recorded_comob_world.transparency_subfile = transparency_subfile;
    // A battle's displays must not meet the last battle's COMOBs.
    std::memset(COMOB_pool, 0, sizeof COMOB_pool);
    std::memset(COMOB_list, 0, sizeof COMOB_list);
    std::memset(Behaviour_pool, 0, sizeof Behaviour_pool);
    COMOB_list_count = COMOB_drawn_count = Behaviour_count = 0;
    return Comob_init_answer;
}
void __wrap__Z17Delete_all_COMOBsv() {
    Recorded_comob_world.deletes++;
    __real__Z17Delete_all_COMOBsv();
}
void __wrap__Z13Update_COMOBsv() {
    Recorded_comob_world.updates++;
    __real__Z13Update_COMOBsv();
}
void __wrap__Z14Animate_COMOBsv() {
    Recorded_comob_world.animations++;
    __real__Z14Animate_COMOBsv();
}
}
