#include "Q7/Q7ObserverChain.h"

#include "kivUtils/ThreadAffinity.h"

#include <algorithm>

namespace {
// Room for the two values the patch host keeps behind the parameters.
constexpr int32_t kExtraCacheEntries = 2;
} // namespace

Q7ObserverChain::Q7ObserverChain(vxDSP* module, int32_t parameterCount)
    : m_module(module)
    , m_cacheSize(std::max(parameterCount, 0) + kExtraCacheEntries)
    , m_cache(std::make_unique<std::atomic<float>[]>(size_t(m_cacheSize)))
    , m_dirty(std::make_unique<std::atomic<uint8_t>[]>(size_t(m_cacheSize)))
    , m_idleThread(std::this_thread::get_id())
{
    for (int32_t i = 0; i < m_cacheSize; ++i) {
        m_cache[size_t(i)].store(kNoValue, std::memory_order_relaxed);
        m_dirty[size_t(i)].store(0, std::memory_order_relaxed);
    }
    for (auto& slot : m_slots)
        slot.store(nullptr, std::memory_order_relaxed);
}

Q7ObserverChain::~Q7ObserverChain()
{
    for (auto& slot : m_slots)
        if (vxDSPProxy* proxy = slot.exchange(nullptr))
            proxy->moduleGone(m_module);
}

void Q7ObserverChain::notify(vxDSP* sender, int32_t kind, int32_t index, float value, int32_t a, int32_t b)
{
    if (kind == kParameterSet && std::this_thread::get_id() != m_idleThread) {
        // Any thread but the idle one: remember the value for the next flush.
        if (index >= 0 && index < m_cacheSize) {
            m_cache[size_t(index)].store(value, std::memory_order_relaxed);
            m_dirty[size_t(index)].store(1, std::memory_order_release);
            m_anyDirty.store(1, std::memory_order_release);
        }
        return;
    }
    deliver(sender, kind, index, value, a, b);
}

void Q7ObserverChain::flush()
{
    if (!m_anyDirty.exchange(0, std::memory_order_acq_rel))
        return;
    for (int32_t i = 0; i < m_cacheSize; ++i)
        if (m_dirty[size_t(i)].exchange(0, std::memory_order_acq_rel))
            deliver(m_module, kParameterSet, i, m_cache[size_t(i)].load(std::memory_order_relaxed), 0, 0);
}

void Q7ObserverChain::deliver(vxDSP* sender, int32_t kind, int32_t index, float value, int32_t a, int32_t b)
{
    for (auto& slot : m_slots)
        if (vxDSPProxy* proxy = slot.load(std::memory_order_acquire))
            proxy->forward(sender, kind, index, value, a, b);
}

bool Q7ObserverChain::attach(vxDSPProxy* proxy)
{
    kiv::assertThread(m_idleThread, "Q7ObserverChain::attach");
    for (auto& slot : m_slots)
        if (slot.load() == proxy)
            return true;
    for (auto& slot : m_slots) {
        vxDSPProxy* expected = nullptr;
        if (slot.compare_exchange_strong(expected, proxy))
            return true;
    }
    return false;
}

void Q7ObserverChain::detach(vxDSPProxy* proxy)
{
    kiv::assertThread(m_idleThread, "Q7ObserverChain::detach");
    for (auto& slot : m_slots) {
        vxDSPProxy* expected = proxy;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

int32_t Q7ObserverChain::proxyCount() const
{
    int32_t n = 0;
    for (const auto& slot : m_slots)
        n += slot.load() ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------- vxDSPProxy

vxDSPProxy::~vxDSPProxy()
{
    leaveChain();
}

void vxDSPProxy::setTarget(vxDSP* module)
{
    leaveChain();
    m_target = module;
    attachToObserverChain();
}

void vxDSPProxy::attachToObserverChain()
{
    if (!m_target || m_chain)
        return;
    auto* chain = dynamic_cast<Q7ObserverChain*>(m_target->observer());
    if (!chain) {
        if (m_target->observer())
            return; // a foreign observer: this proxy cannot join it
        chain = new Q7ObserverChain(m_target, m_target->getParameterCount(1));
        m_target->setObserver(chain);
    }
    if (chain->attach(this))
        m_chain = chain;
}

void vxDSPProxy::forward(vxDSP* sender, int32_t kind, int32_t index, float value, int32_t a, int32_t b)
{
    if (sender != m_target)
        return;
    if (m_observer)
        m_observer->notify(sender, kind, index, value, a, b);
    if (kind == vxObserver::kReleased)
        moduleGone(sender);
}

void vxDSPProxy::moduleGone(vxDSP* module)
{
    if (module != m_target)
        return;
    if (m_chain)
        m_chain->detach(this);
    m_chain = nullptr;
    m_target = nullptr;
}

void vxDSPProxy::leaveChain()
{
    if (m_chain)
        m_chain->detach(this);
    m_chain = nullptr;
}
