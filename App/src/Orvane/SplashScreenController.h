#pragma once

#include "Orvane/QuitReasons.h"
#include "Orvane/ViewControllerInterfaces.h"

#include <chrono>
#include <functional>
#include <memory>

class PowerStatusControlInterface;
class StateMap;

// The power-on confirmation of units configured with "UnlockToBoot": once QML
// activates the timers, a 10 s countdown to power-off runs; holding the unlock
// button for 2 s unlocks the unit, letting the countdown run out powers it
// off (quit reason Poweroff, the quit filter bypassed). Mains power needs no
// confirmation and unlocks at once.
//
// Main thread; made by the GUI on players and consoles and ticked by the
// views controller every idle tick. It owns its view model.
class SplashScreenController : public SplashScreenControllerInterface
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kShutdownCountdownMs = 10000;
    static constexpr int kHoldToUnlockMs = 2000;

    // powerStatus may be null; shutdown must outlive the controller. The clock
    // is the steady clock unless a test gives its own.
    SplashScreenController(StateMap* map, PowerStatusControlInterface* powerStatus, ShutdownInterface* shutdown,
                           std::function<Clock::time_point()> clock = {});
    ~SplashScreenController() override;

    SplashScreenViewModelInterface* viewModel() const override { return m_viewModel.get(); }
    void tick() override;
    void unlockPressed() override;
    void unlockReleased() override;
    void activateTimers() override;

    bool isActive() const { return m_active; }

private:
    void resetViewModel();
    Clock::time_point now() const { return m_clock ? m_clock() : Clock::now(); }

    std::unique_ptr<SplashScreenViewModelInterface> m_viewModel;
    const bool m_enabled;
    PowerStatusControlInterface* m_powerStatus;
    ShutdownInterface* m_shutdown;
    std::function<Clock::time_point()> m_clock;
    Clock::time_point m_lastTick;
    bool m_active = false;
    bool m_unlocking = false;
};
