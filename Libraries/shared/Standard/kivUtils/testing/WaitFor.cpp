#include "kivUtils/testing/WaitFor.h"

#include <QTest>

namespace kiv::testing {

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace kiv::testing
