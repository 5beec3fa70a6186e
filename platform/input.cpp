// Keyboard, mouse and controller input: a plain first version that keeps the
// rings, the settings and the hooks; delivery to the game comes with the full
// module.
#include "platform/input.h"

#include "platform/timer.h"

SDL_Event Game_EventKQueue[256];
SDL_Event Game_EventMQueue[256];
std::atomic<uint32_t> Game_KQueueWrite{0}, Game_KQueueRead{0};
std::atomic<uint32_t> Game_MQueueWrite{0}, Game_MQueueRead{0};
uint32_t Game_KBuffer[256];
std::atomic<uint32_t> Game_KBufferWrite{0}, Game_KBufferRead{0};
uint8_t keyboard_keys[128];

int Game_SwitchWSAD = 0, Game_SwitchArrowKeys = 0;
int Input_ControllerEnabled = 0, Input_ControllerDeadzone = 1000;
uint32_t Game_VideoAspectX = 0, Game_VideoAspectY = 0, Game_VideoAspectXR = 0, Game_VideoAspectYR = 0;

void Init_Input() {
    Game_SwitchWSAD = 0;
    Game_SwitchArrowKeys = 0;
    Input_ControllerEnabled = 0;
    Input_ControllerDeadzone = 1000;
}

void Init_Input2() {}
void Cleanup_Input() {}

int Config_Input(const char* key, const char* value) {
    if (SDL_strcasecmp(key, "Input_GameController") == 0) {
        if (SDL_strcasecmp(value, "yes") == 0) Input_ControllerEnabled = 1;
        else if (SDL_strcasecmp(value, "no") == 0) Input_ControllerEnabled = 0;
        return 1;
    }
    if (SDL_strcasecmp(key, "Controller_Deadzone") == 0) {
        int v = 0;
        if (SDL_sscanf(value, "%i", &v) != 1) v = 0;
        if (v >= 0) Input_ControllerDeadzone = v;
        return 1;
    }
    return 0;
}

int Handle_Input_Event(const SDL_Event*) { return 0; }
int Handle_Input_Event2(const SDL_Event*) { return 0; }
void Handle_Timer_Input_Event() {}

void Game_ProcessKEvents() {
    Game_KQueueRead.store(Game_KQueueWrite.load(std::memory_order_acquire), std::memory_order_release);
}

int Game_ProcessMEvents() {
    const uint32_t tick = Game_TimerTick.load(std::memory_order_relaxed);
    while (Game_MQueueRead.load(std::memory_order_relaxed) !=
           Game_MQueueWrite.load(std::memory_order_acquire)) {
        if (Game_TimerTick.load(std::memory_order_relaxed) != tick) return 1;
        Game_MQueueRead.store((Game_MQueueRead.load(std::memory_order_relaxed) + 1) & 255,
                              std::memory_order_release);
    }
    return 0;
}

int Game_MouseMove(int, int, int) { return 1; }
int Game_MouseButton(int, int) { return 1; }
void Game_RepositionMouse() {}
void Input_OpenController(int) {}

void EmulateKey(uint32_t type, SDL_Keycode key) {
    SDL_Event ev{};
    ev.type = type;
    ev.key.state = type == SDL_KEYUP ? SDL_RELEASED : SDL_PRESSED;
    ev.key.keysym.sym = key;
    ev.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&ev);
}
