// Timers on the tick count; the application's loop fires them.
#include "toolkit/timer.h"

#include "platform/tick.h"
#include "toolkit/application.h"

namespace sv {

Timer::~Timer() { Stop(); }

void Timer::Start() {
    mnStart = plat::GetTickCount();
    if (!mbActive) {
        mbActive = true;
        GetpApp()->TimerStarted(this);
    }
}

void Timer::Stop() {
    if (!mbActive)
        return;
    mbActive = false;
    GetpApp()->TimerStopped(this);
}

uint32_t Timer::Remaining(uint32_t now) const {
    const uint32_t elapsed = now - mnStart;  // wraps with the tick count
    return elapsed >= mnTimeout ? 0 : mnTimeout - elapsed;
}

void Timer::Timeout() { maTimeoutHdl.Call(this); }

}  // namespace sv
