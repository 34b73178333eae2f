#include "kivUtils/SpinLock.h"

#include <stdexcept>

void SpinLock::unlock()
{
    m_owner.store(std::thread::id{});
    int32_t expected = kHeld;
    if (!m_word.compare_exchange_strong(expected, kFree))
        throw std::runtime_error("testAndSetOrdered failed in SpinLock::unlock");
}
