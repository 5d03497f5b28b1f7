// Timers on the tick count: Timer fires once, AutoTimer again and again. They fire
// from the message loop (and from Application::Reschedule); a timer is stopped (or
// re-armed, for AutoTimer) before its handler runs, so the handler may start, stop
// or delete it.
#pragma once

#include <cstdint>

#include "toolkit/tools.h"

namespace sv {

class Timer {
public:
    Timer() = default;
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void SetTimeout(uint32_t ms) { mnTimeout = ms; }
    uint32_t GetTimeout() const { return mnTimeout; }
    void SetTimeoutHdl(const Link& link) { maTimeoutHdl = link; }
    // (Re)starts the timer: it fires `timeout` ms from now.
    void Start();
    void Stop();
    bool IsActive() const { return mbActive; }
    // The tick count at which it fires next.
    uint32_t GetDeadline() const { return mnStart + mnTimeout; }
    // Ms left until it fires (0 when due), wrap-safe.
    uint32_t Remaining(uint32_t now) const;
    // Called when the time is up; the default calls the handler.
    virtual void Timeout();

protected:
    virtual bool IsAuto() const { return false; }

private:
    friend class Application;
    uint32_t mnTimeout = 0;
    uint32_t mnStart = 0;
    bool mbActive = false;
    uint64_t mnFiredPass = 0;
    Link maTimeoutHdl;
};

class AutoTimer : public Timer {
protected:
    bool IsAuto() const override { return true; }
};

}  // namespace sv
