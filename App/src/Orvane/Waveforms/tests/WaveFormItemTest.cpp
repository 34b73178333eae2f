// The scrolling waveform item's QML interface on the GUI thread: which writes
// signal, the tile step, the slicer conversions, the track data's signals,
// the slicer view's saved zoom state and the sub-item records.
#include "Orvane/Waveforms/WaveFormItem.h"

#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/TrackData/tests/StubTrackData.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace waveform_item_test {

constexpr double kSamplesPerBeat = 22050.0;

kiv::refptr<BeatGrid> steadyGrid(uint32_t beats)
{
    std::vector<BeatAnchor> anchors{{0.0, 0, beats}, {beats * kSamplesPerBeat, int64_t(beats), 0}};
    auto grid = kiv::makeRef<BeatGrid>(std::move(anchors), 44100.0, beats * kSamplesPerBeat);
    grid->isValid = true;
    return grid;
}

TEST(WaveFormItem, TheZeroPositionMovesBothReadOnlyPositionsOnce)
{
    WaveFormItem item;
    QSignalSpy zero(&item, &WaveFormItem::zeroPositionChanged);
    QSignalSpy nowLine(&item, &WaveFormItem::nowLinePositionChanged);
    QSignalSpy slip(&item, &WaveFormItem::slipPositionChanged);
    item.setZeroPosition(0.3f);
    EXPECT_EQ(zero.count(), 1);
    EXPECT_EQ(nowLine.count(), 1);
    EXPECT_EQ(slip.count(), 1);
    EXPECT_FLOAT_EQ(item.nowLinePosition(), 0.3f);
    EXPECT_FLOAT_EQ(item.slipPosition(), 0.3f);
    item.setZeroPosition(0.3f);
    EXPECT_EQ(zero.count(), 2) << "the zero position signals every write";
    EXPECT_EQ(nowLine.count(), 1);
    EXPECT_EQ(slip.count(), 1);
}

TEST(WaveFormItem, WritesSignalAsTheirPropertyPromises)
{
    WaveFormItem item;
    QSignalSpy zoom(&item, &WaveFormItem::zoomChanged);
    QSignalSpy seconds(&item, &WaveFormItem::amountOfSecondsVisibleChanged);
    QSignalSpy colour(&item, &WaveFormItem::heightLowColorChanged);
    QSignalSpy margin(&item, &WaveFormItem::verticalMarginChanged);
    QSignalSpy rotated(&item, &WaveFormItem::beatMeasureRotatedChanged);
    for (int i = 0; i < 2; ++i) {
        item.setZoom(2.0f);
        item.setAmountOfSecondsVisible(10.0f);
        item.setHeightLowColor(Qt::red);
        item.setVerticalMargin(4.0);
        item.setBeatMeasureRotated(true);
    }
    EXPECT_EQ(zoom.count(), 2) << "zoom signals every write";
    EXPECT_EQ(seconds.count(), 2) << "seconds visible signal every write";
    EXPECT_EQ(colour.count(), 1);
    EXPECT_EQ(margin.count(), 1);
    ASSERT_EQ(rotated.count(), 1);
    EXPECT_EQ(rotated.front().front().toBool(), true);
}

TEST(WaveFormItem, TheTileStepLeavesRoomForTheOverlap)
{
    WaveFormItem item;
    EXPECT_EQ(item.tileStep(), 976);
    item.setPixelPerTileTexture(512);
    EXPECT_EQ(item.tileStep(), 464);
}

TEST(WaveFormItem, SliceLoopsAreTheBeatsOfTheSlicerLoop)
{
    auto track = kiv::makeRef<kiv::testing::StubTrackData>();
    track->grid = steadyGrid(64);
    WaveFormItem item;
    WaveFormZoomItem zoom;
    item.setZoomItem(&zoom);
    item.setTrackData(track.get());
    EXPECT_EQ(zoom.trackData(), track.get()) << "a zoom item without track data receives the item's";
    zoom.slicerState().loopStart.store(16.0);
    EXPECT_EQ(item.getSliceLoopIn(2), 0) << "the slicer is inactive";
    EXPECT_EQ(item.getSliceLoopOut(2), 0);
    zoom.slicerState().active.store(true);
    EXPECT_EQ(item.getSliceLoopIn(2), int(18 * kSamplesPerBeat));
    EXPECT_EQ(item.getSliceLoopOut(2), int(19 * kSamplesPerBeat) - 1);
}

TEST(WaveFormItem, ReplacedTrackDataNoLongerReachesTheItem)
{
    auto first = kiv::makeRef<kiv::testing::StubTrackData>();
    auto second = kiv::makeRef<kiv::testing::StubTrackData>();
    first->grid = steadyGrid(16);
    second->grid = steadyGrid(32);
    WaveFormItem item;
    item.setTrackData(first.get());
    item.setTrackData(second.get());
    ASSERT_EQ(item.publishedBeats().size(), 32u);
    first->grid = steadyGrid(8);
    emit first->beatDataChanged();
    EXPECT_EQ(item.publishedBeats().size(), 32u) << "the old track's beat data change is not heard";
    second->grid = steadyGrid(8);
    emit second->beatDataChanged();
    EXPECT_EQ(item.publishedBeats().size(), 8u);
}

TEST(WaveFormItem, TheSlicerViewSavesTheZoomStateAndRestoresIt)
{
    auto track = kiv::makeRef<kiv::testing::StubTrackData>();
    track->grid = steadyGrid(256);
    WaveFormItem item;
    item.setWidth(800);
    WaveFormZoomItem zoom;
    zoom.zoomState().seconds.store(20.0);
    zoom.zoomState().zoom.store(1.0);
    item.setZoomItem(&zoom);
    item.setTrackData(track.get());
    ASSERT_FLOAT_EQ(item.amountOfSecondsVisible(), 20.0f);

    SlicerStateObserver& slicer = zoom.slicerState();
    slicer.loopStart.store(32.0);
    slicer.loopLength.store(8.0);
    slicer.active.store(true);
    emit zoom.slicerLoopActiveChanged();
    // Eight beats at 120 BPM: four seconds.
    EXPECT_FLOAT_EQ(item.amountOfSecondsVisible(), 4.0f);
    EXPECT_DOUBLE_EQ(zoom.zoomState().savedSeconds.load(), 20.0) << "saved once, on activation";
    EXPECT_TRUE(zoom.zoomState().overridden.load());
    // The loop start sits slicerViewPixelOffset pixels from the left edge:
    // the view is built around a point zeroPosition of the view later.
    EXPECT_EQ(item.referencePosition(), int(32 * kSamplesPerBeat + 0.5 * 4.0 * 44100.0));

    // Zoom changes while the slicer overrides land in the saved values.
    zoom.zoomState().seconds.store(30.0);
    emit zoom.amountOfSecondsVisibleChanged();
    zoom.zoomState().zoom.store(1.5);
    emit zoom.speedChanged();
    EXPECT_FLOAT_EQ(item.amountOfSecondsVisible(), 4.0f);

    slicer.active.store(false);
    emit zoom.slicerLoopActiveChanged();
    EXPECT_FLOAT_EQ(item.amountOfSecondsVisible(), 30.0f);
    EXPECT_FLOAT_EQ(item.zoom(), 1.5f);
    EXPECT_FALSE(zoom.zoomState().overridden.load());
}

TEST(WaveFormItem, SubItemChildrenGetRecords)
{
    WaveFormItem item;
    auto* sub = new WaveFormSubItem(&item);
    EXPECT_EQ(sub->layer(), WaveFormSubItem::None);
    EXPECT_EQ(sub->itemAnchor(), WaveFormSubItem::Left);
    QSignalSpy length(sub, &WaveFormSubItem::sampleLengthChanged);
    QSignalSpy position(sub, &WaveFormSubItem::samplePositionChanged);
    sub->setSampleLength(10.0);
    sub->setSamplePosition(0.0);
    sub->setSamplePosition(0.0);
    EXPECT_EQ(length.count(), 1);
    EXPECT_EQ(position.count(), 2) << "no comparison";
    delete sub; // removes the child and its record
    SUCCEED();
}

TEST(WaveFormZoomItem, WritingTheSameTrackDataSignalsAgain)
{
    auto track = kiv::makeRef<kiv::testing::StubTrackData>();
    WaveFormZoomItem zoom;
    QSignalSpy changed(&zoom, &WaveFormZoomItem::trackDataChanged);
    zoom.setTrackData(track.get());
    zoom.setTrackData(track.get());
    EXPECT_EQ(changed.count(), 2);
}

TEST(WaveFormPositionItem, PositionIsZeroBeforeTheFirstFrame)
{
    WaveFormPositionItem position;
    EXPECT_EQ(position.currentPosition(), 0);
}

TEST(WaveFormPositionItem, OnlyTheBoundDecksRingSignalsNewPositions)
{
    const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    QObject handles;
    QObjProperty* rings[2];
    for (int d = 0; d < 2; ++d) {
        const kiv::refptr<Property> p = map->getProperty("/Private/Deck" + std::to_string(d + 1) + "/SamplePosition");
        p->set(LockFreeRingBufferTranslator::makeState(LockFreeRingBufferTranslator::kDeckRingBytes), true);
        rings[d] = new QObjProperty(p, &handles);
    }
    WaveFormPositionItem position;
    QSignalSpy changed(&position, &WaveFormPositionItem::positionChanged);
    QSignalSpy rebound(&position, &WaveFormPositionItem::positionPropertyChanged);
    position.setPositionProperty(rings[0]);
    position.setPositionProperty(rings[1]);
    EXPECT_EQ(rebound.count(), 2);
    // As a deck announces waiting records: a notification of its property.
    rings[0]->property()->notifyStateChanged();
    EXPECT_EQ(changed.count(), 0) << "the first deck is no longer bound";
    rings[1]->property()->notifyStateChanged();
    EXPECT_EQ(changed.count(), 1);
    position.setPositionProperty(nullptr);
    rings[1]->property()->notifyStateChanged();
    EXPECT_EQ(changed.count(), 1);
}

} // namespace waveform_item_test
