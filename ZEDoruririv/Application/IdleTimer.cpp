#include "Application/IdleTimer.h"

#include "Application/FrameworkApp.h"

namespace NX {

void IdleTimer::Tick()
{
    if (mApp.IsExitRequested()) {
        stopTimer();
        return;
    }
    const bool busy = mApp.ProcessPendingNotifications(getTimerInterval() != kBusyPeriodMs);
    const int period = busy ? kBusyPeriodMs : kIdlePeriodMs;
    if (period != getTimerInterval())
        startTimer(period);
}

} // namespace NX
