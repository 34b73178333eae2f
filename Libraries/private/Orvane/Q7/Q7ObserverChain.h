// The observer a plug-in module owns once something listens to it, and the
// handles (proxies) through which listeners attach.
//
// Threads: proxies attach, detach and receive notices on the idle thread (the
// thread that created the chain, normally the main thread). A parameter change
// made on any other thread (the audio thread's automation) is only cached per
// index and marked dirty, without allocating or locking; the module's idle()
// call on the idle thread delivers the cached values. Other notices go out at
// once on the thread that made them.
// Ownership: the chain is owned by its module (vxDSP::setObserver) and dies
// with it; it then tells every attached proxy that its module is gone. Proxies
// are owned by their listeners.
#pragma once

#include "Rovuve/Audio/vx/vxDSP.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class vxDSPProxy;

class Q7ObserverChain : public vxObserver
{
public:
    static constexpr int32_t kMaxProxies = 32;
    // Cache entries before a value was cached.
    static constexpr float kNoValue = -1.0f;

    Q7ObserverChain(vxDSP* module, int32_t parameterCount);
    ~Q7ObserverChain() override;

    void notify(vxDSP* sender, int32_t kind, int32_t index, float value, int32_t a, int32_t b) override;
    void flush() override;

    // Idle thread. False when every slot is taken.
    bool attach(vxDSPProxy* proxy);
    void detach(vxDSPProxy* proxy);
    int32_t proxyCount() const;
    void setIdleThread(std::thread::id id) { m_idleThread = id; }

private:
    void deliver(vxDSP* sender, int32_t kind, int32_t index, float value, int32_t a, int32_t b);

    vxDSP* m_module;
    int32_t m_cacheSize;
    std::unique_ptr<std::atomic<float>[]> m_cache;
    std::unique_ptr<std::atomic<uint8_t>[]> m_dirty;
    std::atomic<uint8_t> m_anyDirty{0};
    std::atomic<vxDSPProxy*> m_slots[kMaxProxies];
    std::thread::id m_idleThread;
};

// A listener's handle on one module: forwards the module's notices to the
// listener's observer and forgets the module when it goes away.
class vxDSPProxy
{
public:
    vxDSPProxy() = default;
    ~vxDSPProxy();
    vxDSPProxy(const vxDSPProxy&) = delete;
    vxDSPProxy& operator=(const vxDSPProxy&) = delete;

    void setObserver(vxObserver* observer) { m_observer = observer; }
    vxObserver* observer() const { return m_observer; }
    vxDSP* target() const { return m_target; }

    // Leaves the old module's chain, keeps module (may be null) and joins its
    // chain, creating the chain on first use.
    void setTarget(vxDSP* module);
    // Joins the target's chain; nothing without a target.
    void attachToObserverChain();

    // Called by the chain.
    void forward(vxDSP* sender, int32_t kind, int32_t index, float value, int32_t a, int32_t b);
    void moduleGone(vxDSP* module);

private:
    void leaveChain();

    vxDSP* m_target = nullptr;
    vxObserver* m_observer = nullptr;
    Q7ObserverChain* m_chain = nullptr;
};
