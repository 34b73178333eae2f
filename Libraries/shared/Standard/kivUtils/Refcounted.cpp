#include "kivUtils/Refcounted.h"

#include "kivUtils/GarbageCollection.h"

namespace kiv {

thread_local int32_t refcounted::_inMake = 0;

void Irefcounted::attachStrong() noexcept
{
    retain();
    if (WeakCounter* weak = getWeakCounter()) {
        weak->markAlive();
        weak->release();
    }
}

refcounted::refcounted()
    : m_count(_inMake != 0 ? 1 : 0)
    , m_weak(new WeakCounter(this))
{
    // Consumed only after the allocation succeeded: a throwing allocation
    // leaves the counter to kiv::makeRef, which restores it.
    if (_inMake != 0)
        --_inMake;
}

refcounted::~refcounted()
{
    m_weak->markDead();
    m_weak->clearObject();
    m_weak->release();
}

namespace detail {

void releaseLast(Irefcounted* object) noexcept
{
    if (WeakCounter* weak = object->getWeakCounter()) {
        weak->markDead();
        weak->release();
    }
    // The collector's reference travels with the object.
    object->retain();
    GarbageCollection::handOff(object);
}

} // namespace detail
} // namespace kiv
