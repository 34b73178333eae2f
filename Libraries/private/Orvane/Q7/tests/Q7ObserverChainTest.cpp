#include "Q7/Q7ObserverChain.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

const vxParameterInfo kRows[] = {
    {0, "A", 0, 0.0f, nullptr, nullptr, "", 0},
    {1, "B", 0, 0.5f, nullptr, nullptr, "", 0},
    {2, "C", 0, 1.0f, nullptr, nullptr, "", 0},
};

class ThreeParameterModule : public vxDSP
{
public:
    ThreeParameterModule()
        : vxDSP(nullptr, nullptr)
    {
        setupParameters(kRows, 3, 3);
    }
};

struct Notice
{
    vxDSP* sender;
    int32_t kind;
    int32_t index;
    float value;
};

class Listener : public vxObserver
{
public:
    Listener() { proxy.setObserver(this); }
    void notify(vxDSP* sender, int32_t kind, int32_t index, float value, int32_t, int32_t) override
    {
        log.push_back({sender, kind, index, value});
    }
    vxDSPProxy proxy;
    std::vector<Notice> log;
};

} // namespace

TEST(Q7ObserverChain, IdleThreadChangesGoOutAtOnceToEveryProxy)
{
    ThreeParameterModule module;
    Listener first, second;
    first.proxy.attachToObserverChain(); // no module yet: nothing happens
    EXPECT_EQ(module.observer(), nullptr);
    first.proxy.setTarget(&module);
    second.proxy.setTarget(&module);
    auto* chain = dynamic_cast<Q7ObserverChain*>(module.observer());
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->proxyCount(), 2);

    module.setParameter(1, 0.25f);
    ASSERT_EQ(first.log.size(), 1u);
    ASSERT_EQ(second.log.size(), 1u);
    EXPECT_EQ(first.log[0].index, 1);
    EXPECT_FLOAT_EQ(first.log[0].value, 0.25f);

    second.proxy.setTarget(nullptr);
    EXPECT_EQ(chain->proxyCount(), 1);
    module.setParameter(2, 0.0f);
    EXPECT_EQ(first.log.size(), 2u);
    EXPECT_EQ(second.log.size(), 1u);
}

TEST(Q7ObserverChain, OtherThreadChangesWaitForIdle)
{
    ThreeParameterModule module;
    Listener listener;
    listener.proxy.setTarget(&module);
    std::thread audio([&] {
        module.setParameter(0, 0.1f);
        module.setParameter(0, 0.2f); // the later value wins
        module.setParameter(2, 0.3f);
        module.setParameter(7, 0.3f); // outside the module: dropped
    });
    audio.join();
    EXPECT_TRUE(listener.log.empty());
    EXPECT_FLOAT_EQ(module.getParameter(0), 0.2f);
    module.idle();
    ASSERT_EQ(listener.log.size(), 2u);
    EXPECT_EQ(listener.log[0].index, 0);
    EXPECT_FLOAT_EQ(listener.log[0].value, 0.2f);
    EXPECT_EQ(listener.log[1].index, 2);
    module.idle();
    EXPECT_EQ(listener.log.size(), 2u);
}

TEST(Q7ObserverChain, ProxiesForgetAModuleThatGoes)
{
    Listener released, destroyed;
    auto* module = new ThreeParameterModule;
    released.proxy.setTarget(module);
    module->release();
    ASSERT_EQ(released.log.size(), 1u);
    EXPECT_EQ(released.log[0].kind, vxObserver::kReleased);
    EXPECT_EQ(released.proxy.target(), nullptr);

    module = new ThreeParameterModule;
    destroyed.proxy.setTarget(module);
    delete module; // without release(): the chain still tells its proxies
    EXPECT_EQ(destroyed.proxy.target(), nullptr);
    destroyed.proxy.setTarget(nullptr); // must not touch the dead module
}

TEST(Q7ObserverChain, NoticesOfOtherModulesAreNotForwarded)
{
    ThreeParameterModule a, b;
    Listener listener;
    listener.proxy.setTarget(&a);
    auto* chain = dynamic_cast<Q7ObserverChain*>(a.observer());
    ASSERT_NE(chain, nullptr);
    chain->notify(&b, vxObserver::kParameterChanged, 0, 1.0f, 0, 0);
    EXPECT_TRUE(listener.log.empty());
}
