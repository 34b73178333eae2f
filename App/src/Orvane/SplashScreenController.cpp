#include "Orvane/SplashScreenController.h"

#include "Orvane/Configuration.h"
#include "Orvane/PowerStatusControlInterface.h"

#include "Rovuve/StateMap/StateMap.h"

SplashScreenController::SplashScreenController(StateMap* map, PowerStatusControlInterface* powerStatus,
                                               ShutdownInterface* shutdown, std::function<Clock::time_point()> clock)
    : m_viewModel(std::make_unique<SplashScreenViewModel>())
    , m_enabled(Configuration::boolFromText(StateMap::getPropertyString(map, "/Configuration/UnlockToBoot")))
    , m_powerStatus(powerStatus)
    , m_shutdown(shutdown)
    , m_clock(std::move(clock))
{
    m_lastTick = now();
    m_viewModel->setHasConfirmation(m_powerStatus ? m_enabled && !m_powerStatus->isOnAcPowerSource() : m_enabled);
    resetViewModel();
}

SplashScreenController::~SplashScreenController() = default;

void SplashScreenController::resetViewModel()
{
    m_viewModel->setMillisecondsLeftUntilShutdown(kShutdownCountdownMs);
    m_viewModel->setMillisecondsLeftUntilUnlock(kHoldToUnlockMs);
    m_viewModel->setMillisecondsNeededToHoldButtonToUnlock(kHoldToUnlockMs);
    m_viewModel->setIsUnlocked(!m_viewModel->hasConfirmation());
    m_viewModel->setMillisecondsInitiallyUntilShutdown(kShutdownCountdownMs);
}

void SplashScreenController::activateTimers()
{
    if (!m_enabled)
        return;
    resetViewModel();
    m_unlocking = false;
    m_lastTick = now();
    m_active = true;
}

void SplashScreenController::unlockPressed()
{
    m_viewModel->setMillisecondsLeftUntilShutdown(kShutdownCountdownMs);
    m_unlocking = true;
}

void SplashScreenController::unlockReleased()
{
    m_viewModel->setMillisecondsLeftUntilUnlock(kHoldToUnlockMs);
    m_unlocking = false;
}

void SplashScreenController::tick()
{
    if (!m_active)
        return;
    if (m_powerStatus && m_powerStatus->isOnAcPowerSource()) {
        m_viewModel->setIsUnlocked(true);
        m_active = false;
        return;
    }
    const Clock::time_point current = now();
    const int elapsed = int(std::chrono::duration_cast<std::chrono::milliseconds>(current - m_lastTick).count());
    m_lastTick = current;
    if (m_unlocking) {
        const int left = m_viewModel->millisecondsLeftUntilUnlock() - elapsed;
        m_viewModel->setMillisecondsLeftUntilUnlock(left);
        if (left < 1) {
            m_viewModel->setIsUnlocked(true);
            m_active = false;
        }
        return;
    }
    const int left = m_viewModel->millisecondsLeftUntilShutdown() - elapsed;
    m_viewModel->setMillisecondsLeftUntilShutdown(left);
    // Still active: every later tick asks again until the application ends.
    if (left < 1 && m_shutdown)
        m_shutdown->quit(QuitReasons::Poweroff, true);
}
