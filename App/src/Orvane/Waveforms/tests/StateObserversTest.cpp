// The zoom and slicer state of a deck's waveform, as the zoom item's two
// observers keep it from the deck's properties.
#include "Orvane/Waveforms/WaveFormSubItems.h"

#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

namespace state_observers_test {

struct Deck
{
    Deck()
        : map(kiv::testing::makeTestStateMap())
    {
        uint8_t* payload = nullptr;
        seconds()->set(State::makeContinuousValue("%.1fs", 0, &payload, 0.5f, 0.5f, 1.0f, 40.0f, -1.0f), true);
        speed()->set(State::makeContinuousValue("%.1f%%", 0, &payload, 0.5f, 0.5f, -100.0f, 100.0f, -1.0f), true);
        loopStart()->set(State::makeDouble(), true);
        loopLength()->set(State::makeDouble(), true);
        loopActive()->set(State::makeTwoState("Off", "On", 0), true);
    }
    kiv::refptr<Property> seconds() { return map->getProperty("/Deck/SecondsVisible"); }
    kiv::refptr<Property> speed() { return map->getProperty("/Deck/Speed"); }
    kiv::refptr<Property> loopStart() { return map->getProperty("/Deck/Slicer/LoopStart"); }
    kiv::refptr<Property> loopLength() { return map->getProperty("/Deck/Slicer/LoopLength"); }
    kiv::refptr<Property> loopActive() { return map->getProperty("/Deck/Slicer/Active"); }
    // QML's handles.
    QObjProperty* handle(const kiv::refptr<Property>& p) { return new QObjProperty(p, &owner); }

    void bind(WaveFormZoomItem& zoom)
    {
        zoom.setAmountOfSecondsVisibleProperty(handle(seconds()));
        zoom.setSpeedProperty(handle(speed()));
        zoom.setSlicerLoopStartProperty(handle(loopStart()));
        zoom.setSlicerLoopLengthProperty(handle(loopLength()));
        zoom.setSlicerLoopActiveProperty(handle(loopActive()));
    }
    void setSpeed(float percent) { speed()->getTranslator<NormalizedFloatTranslator>()->setUnnormalized(percent); }

    kiv::refptr<StateMap> map;
    QObject owner;
};

TEST(ZoomStateObserver, TheZoomIsTheSpeedAsAFactorWithAFloor)
{
    struct Case
    {
        double percent;
        double zoom;
    };
    const Case cases[] = {{0.0, 1.0}, {8.0, 1.08}, {-50.0, 0.5}, {-100.0, 0.01}, {-99.5, 0.01}, {NAN, 0.01}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ZoomStateObserver::zoomForSpeed(c.percent), c.zoom) << c.percent;

    Deck deck;
    WaveFormZoomItem zoom;
    QSignalSpy speedChanged(&zoom, &WaveFormZoomItem::speedChanged);
    deck.bind(zoom);
    deck.setSpeed(8.0f);
    EXPECT_NEAR(zoom.zoomState().zoom.load(), 1.08, 1e-6);
    EXPECT_GE(speedChanged.count(), 1);
    deck.setSpeed(-99.5f);
    EXPECT_DOUBLE_EQ(zoom.zoomState().zoom.load(), 0.01);
}

TEST(ZoomStateObserver, TheSavedZoomFollowsOnlyWhileTheSlicerOverrides)
{
    Deck deck;
    WaveFormZoomItem zoom;
    deck.bind(zoom);
    ZoomStateObserver& state = zoom.zoomState();
    deck.setSpeed(10.0f);
    EXPECT_DOUBLE_EQ(state.savedZoom.load(), 1.0) << "not overridden: the saved zoom stays";
    state.setSlicerMode(true);
    EXPECT_FALSE(deck.seconds()->getTranslator<NormalizedFloatTranslator>()->editable())
        << "the slicer view owns the seconds while it overrides them";
    deck.setSpeed(20.0f);
    EXPECT_NEAR(state.savedZoom.load(), 1.2, 1e-6);
    state.setSlicerMode(false);
    EXPECT_TRUE(deck.seconds()->getTranslator<NormalizedFloatTranslator>()->editable());
}

TEST(ZoomStateObserver, SecondsVisibleComeFromTheirProperty)
{
    Deck deck;
    WaveFormZoomItem zoom;
    QSignalSpy changed(&zoom, &WaveFormZoomItem::amountOfSecondsVisibleChanged);
    deck.bind(zoom);
    deck.seconds()->getTranslator<NormalizedFloatTranslator>()->setUnnormalized(12.0f);
    EXPECT_NEAR(zoom.zoomState().seconds.load(), 12.0, 1e-5);
    EXPECT_GE(changed.count(), 1);
}

TEST(SlicerStateObserver, OnlyTheActiveFlagSignals)
{
    Deck deck;
    WaveFormZoomItem zoom;
    deck.bind(zoom);
    QSignalSpy activeChanged(&zoom, &WaveFormZoomItem::slicerLoopActiveChanged);
    deck.loopStart()->getTranslator<DoubleTranslator>()->setValue(16.0);
    deck.loopLength()->getTranslator<DoubleTranslator>()->setValue(8.0);
    EXPECT_DOUBLE_EQ(zoom.slicerState().loopStart.load(), 16.0);
    EXPECT_DOUBLE_EQ(zoom.slicerState().loopLength.load(), 8.0);
    EXPECT_EQ(activeChanged.count(), 0) << "start and length change silently";
    const auto active = deck.loopActive()->getTranslator<TwoStateTranslator>();
    active->setValueFromQml(1.0f);
    EXPECT_TRUE(zoom.slicerState().active.load());
    EXPECT_EQ(activeChanged.count(), 1);
    // Every notification of the flag signals, whatever the state.
    deck.loopActive()->notifyStateChanged();
    EXPECT_EQ(activeChanged.count(), 2);
    // A property neither observer watches changes nothing.
    zoom.slicerState().onStateChanged(deck.speed().get());
    EXPECT_EQ(activeChanged.count(), 2);
}

TEST(SlicerStateObserver, UnboundPropertiesNoLongerReachTheObserver)
{
    Deck deck;
    WaveFormZoomItem zoom;
    deck.bind(zoom);
    zoom.setSlicerLoopStartProperty(nullptr);
    deck.loopStart()->getTranslator<DoubleTranslator>()->setValue(4.0);
    EXPECT_DOUBLE_EQ(zoom.slicerState().loopStart.load(), 0.0);
}

} // namespace state_observers_test
