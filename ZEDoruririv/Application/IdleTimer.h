#pragma once
// The frame's idle tick on JUCE's message thread: every 10 ms with the idle
// notifications, every 1 ms without them while work stays queued, and no
// more draining once the exit request was handled.

#include <juce_events/juce_events.h>

namespace NX {

class LFrameworkApp;

class IdleTimer : private juce::Timer {
public:
    static constexpr int kIdlePeriodMs = 10;
    static constexpr int kBusyPeriodMs = 1;

    explicit IdleTimer(LFrameworkApp& app) : mApp(app) {}
    ~IdleTimer() override { stopTimer(); }

    void Start() { startTimer(kIdlePeriodMs); }
    void Stop() { stopTimer(); }
    bool IsRunning() const { return isTimerRunning(); }
    int GetPeriod() const { return getTimerInterval(); }
    // One tick, as the timer runs it.
    void Tick();

private:
    void timerCallback() override { Tick(); }

    LFrameworkApp& mApp;
};

} // namespace NX
