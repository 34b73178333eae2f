// The state map's own redirect properties and plain filters, without any QML
// on top: a redirect follows its target and passes its notifications on; a
// simple filter freezes a property; a timed one lets go when its timer runs
// out.
#include "Rovuve/StateMap/tests/TestSupport.h"

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/StateMap/SimpleFilters.h"
#include "Rovuve/StateMap/StateMap.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QSignalSpy>

namespace {

using namespace statemaptest;

class RedirectAndFilterTest : public ::testing::Test
{
protected:
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(makeTestFactory());
    kiv::refptr<RecordingObserver> observer = kiv::makeRef<RecordingObserver>();
};

TEST_F(RedirectAndFilterTest, RedirectFollowsItsTargetAndPassesItsChangesOn)
{
    const kiv::refptr<Property> a = map->getProperty("/A");
    const kiv::refptr<Property> b = map->getProperty("/B");
    a->set(intState(1), true);
    b->set(intState(2), true);

    const kiv::refptr<RedirectProperty> redirect = getRedirectProperty(map.get(), "/R");
    EXPECT_EQ(getRedirectProperty(map.get(), "/R"), redirect) << "one redirect per path";
    EXPECT_EQ(map->getProperty("/R").get(), static_cast<Property*>(redirect.get()));
    EXPECT_EQ(redirect->stateType(), StateType::NoValue) << "untargeted";
    redirect->addObserver(observer.get());

    redirect->retarget("/A");
    EXPECT_EQ(redirect->target(), a);
    EXPECT_EQ(redirect->path(), std::string("/A"));
    EXPECT_EQ(redirect->ownPath(), std::string("/R"));
    EXPECT_EQ(redirect->getTranslator(), a->getTranslator());
    EXPECT_GE(observer->count(ObserverEvent::TranslatorChanged), 1) << "re-pointing is a translator change";

    observer->clear();
    a->set(intState(10), true);
    EXPECT_EQ(observer->count(ObserverEvent::StateChanged), 1) << "the target's change reaches the redirect's observers";

    redirect->retarget("/B");
    observer->clear();
    a->set(intState(11), true);
    EXPECT_EQ(observer->count(ObserverEvent::StateChanged), 0) << "the old target is no longer followed";
    b->set(intState(12), true);
    EXPECT_EQ(observer->count(ObserverEvent::StateChanged), 1);

    redirect->retarget(std::string());
    EXPECT_FALSE(redirect->target());
    EXPECT_EQ(redirect->stateType(), StateType::NoValue);
    redirect->removeObserver(observer.get());
}

TEST_F(RedirectAndFilterTest, SimpleFilterFreezesUntilItAcceptsOrIsDetached)
{
    const kiv::refptr<Property> property = map->getProperty("/Frozen");
    property->set(intState(1), true);
    const kiv::refptr<SimpleFilter> freeze = kiv::makeRef<SimpleFilter>(false);
    property->addFilter(freeze.get());
    EXPECT_EQ(freeze->attachedProperty(), property.get());

    EXPECT_FALSE(property->applyFilteredChange(intState(2), false));
    EXPECT_EQ(intValue(property->getState()), 1);
    freeze->setAccept(true);
    EXPECT_TRUE(property->applyFilteredChange(intState(3), false));
    EXPECT_EQ(intValue(property->getState()), 3);

    freeze->setAccept(false);
    freeze->detach();
    EXPECT_EQ(freeze->attachedProperty(), nullptr);
    EXPECT_EQ(property->filterCount(), 0);
    EXPECT_TRUE(property->applyFilteredChange(intState(4), false));
    freeze->detach(); // detached twice: nothing
}

// The owner switches the verdict from its own thread while changes are
// applied on another (the recording view does): under ThreadSanitizer a
// plain flag is a data race here.
TEST_F(RedirectAndFilterTest, VerdictSwitchedFromAnotherThread)
{
    const kiv::refptr<Property> property = map->getProperty("/Switched");
    property->set(intState(0), true);
    const kiv::refptr<SimpleFilter> filter = kiv::makeRef<SimpleFilter>(true);
    property->addFilter(filter.get());
    std::atomic<bool> done{false};
    std::thread owner([&] {
        for (int i = 0; i < 2000; ++i)
            filter->setAccept(i % 2 == 0);
        done = true;
    });
    int applied = 0;
    for (int i = 1; !done.load() || i < 10; ++i)
        applied += property->applyFilteredChange(intState(i), false) ? 1 : 0;
    owner.join();
    filter->setAccept(true);
    EXPECT_TRUE(property->applyFilteredChange(intState(-1), false));
    EXPECT_EQ(intValue(property->getState()), -1);
    filter->detach();
}

TEST_F(RedirectAndFilterTest, TimedFilterLetsGoWhenItsTimerRunsOut)
{
    const kiv::refptr<Property> property = map->getProperty("/Timed");
    property->set(intState(1), true);
    const kiv::refptr<TimedSimpleFilter> filter = kiv::makeRef<TimedSimpleFilter>();
    EXPECT_TRUE(filter->accept()) << "a new timed filter lets everything through";
    EXPECT_TRUE(filter->timer()->isSingleShot());
    property->addFilter(filter.get());

    // The owner's pattern: freeze, arm the timer; the filter lets go by itself.
    filter->setAccept(false);
    filter->setResetValue(true);
    QSignalSpy reset(filter.get(), &TimedSimpleFilter::reset);
    filter->timer()->start(1);
    EXPECT_FALSE(property->applyFilteredChange(intState(2), false));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return reset.count() == 1; }));
    EXPECT_TRUE(filter->accept());
    EXPECT_TRUE(property->applyFilteredChange(intState(5), false));
    EXPECT_EQ(intValue(property->getState()), 5);
    // Announced again even when nothing changed, and reachable through the
    // meta-object as owners call it.
    ASSERT_TRUE(QMetaObject::invokeMethod(filter.get(), "delayedReset"));
    EXPECT_EQ(reset.count(), 2);
    filter->detach();
}

} // namespace
