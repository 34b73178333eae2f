#include "Orvane/Waveforms/WaveFormItem.h"

#include <QSGNode>

#include <cmath>

namespace {

bool fuzzyEqual(float a, float b)
{
    return qFuzzyCompare(a, b);
}

} // namespace

QColor WaveFormItem::defaultWaveformColour(int index)
{
    switch (index) {
    case 0:
        return QColor::fromRgbF(0, 0, 0.4, 0.8);
    case 1:
        return QColor::fromRgbF(0, 0.3, 0.8, 0.75);
    case 2:
        return QColor::fromRgbF(0.5, 0.85, 1, 1);
    case 3:
        return QColor::fromRgbF(0.9, 0.9, 1, 1);
    case 4:
        return QColor::fromRgbF(0.5, 0.5, 1, 1);
    default:
        return QColor::fromRgbF(0.2, 0.2, 1, 1);
    }
}

WaveFormItem::WaveFormItem(QQuickItem* parent)
    : QQuickItem(parent)
    , m_beatLabelFont(QStringLiteral("DejaVu Sans"), 8, 75, false)
{
    for (int i = 0; i < 6; ++i)
        m_colours[i] = defaultWaveformColour(i);
    m_tileRenderer.setPriority(TileRenderer::kPriority);
    m_tileRenderer.start(kiv::Thread::kKeepPriority);
    setFlag(ItemHasContents, true);
    connect(this, &WaveFormItem::zoomItemChanged, this, &WaveFormItem::onZoomItemChanged);
}

WaveFormItem::~WaveFormItem()
{
    m_tileRenderer.stop();
    for (SubItemRecord* record : qAsConst(m_subItems)) {
        releaseSubItemRecord(record);
        delete record;
    }
    m_subItems.clear();
}

void WaveFormItem::keepAlive()
{
    m_keepAlive = true;
    m_keepAliveClock.restart();
}

// ---- Properties ------------------------------------------------------------------

void WaveFormItem::setUseShaderForWaveform(bool value)
{
    if (value == m_useShaderForWaveform)
        return;
    m_useShaderForWaveform = value;
    m_tileReset = true;
    emit useShaderForWaveformChanged();
    keepAlive();
    update();
}

void WaveFormItem::setPixelPerTileTexture(int value)
{
    if (value == m_pixelPerTileTexture)
        return;
    m_pixelPerTileTexture = value;
    m_tileStep = value - 2 * kSegmentOverlapEntries;
    m_tileReset = true;
    emit pixelPerTileTextureChanged();
    update();
}

void WaveFormItem::setDisableUpdates(bool value)
{
    if (value == m_disableUpdates)
        return;
    m_disableUpdates = value;
    emit disableUpdatesChanged(value);
    update();
}

void WaveFormItem::setZoom(float value)
{
    m_zoom = value;
    emit zoomChanged();
    m_viewChanged = true;
    update();
}

void WaveFormItem::setZeroPosition(float value)
{
    m_zeroPosition = value;
    emit zeroPositionChanged();
    setNowLinePosition(value);
    setSlipPositionValue(value);
    update();
}

void WaveFormItem::setNowLinePosition(float value)
{
    if (fuzzyEqual(value, m_nowLinePosition))
        return;
    m_nowLinePosition = value;
    emit nowLinePositionChanged();
}

void WaveFormItem::setSlipPositionValue(float value)
{
    if (fuzzyEqual(value, m_slipPosition))
        return;
    m_slipPosition = value;
    emit slipPositionChanged();
}

void WaveFormItem::setAmountOfSecondsVisible(float value)
{
    m_amountOfSecondsVisible = value;
    emit amountOfSecondsVisibleChanged();
    if (m_zoomItem) {
        ZoomStateObserver& zoomState = m_zoomItem->zoomState();
        zoomState.seconds.store(double(value));
        if (!zoomState.overridden.load())
            zoomState.savedSeconds.store(double(value));
    }
    m_viewChanged = true;
    update();
}

void WaveFormItem::setColour(int index, const QColor& colour, void (WaveFormItem::*signal)())
{
    if (colour == m_colours[index])
        return;
    m_colours[index] = colour;
    m_coloursChanged = true;
    emit(this->*signal)();
    update();
}

void WaveFormItem::setHeightLowColor(const QColor& colour)
{
    setColour(0, colour, &WaveFormItem::heightLowColorChanged);
}

void WaveFormItem::setHeightMidColor(const QColor& colour)
{
    setColour(1, colour, &WaveFormItem::heightMidColorChanged);
}

void WaveFormItem::setHeightHighColor(const QColor& colour)
{
    setColour(2, colour, &WaveFormItem::heightHighColorChanged);
}

void WaveFormItem::setColorLowColor(const QColor& colour)
{
    setColour(3, colour, &WaveFormItem::colorLowColorChanged);
}

void WaveFormItem::setColorMidColor(const QColor& colour)
{
    setColour(4, colour, &WaveFormItem::colorMidColorChanged);
}

void WaveFormItem::setColorHighColor(const QColor& colour)
{
    setColour(5, colour, &WaveFormItem::colorHighColorChanged);
}

void WaveFormItem::setAnchorColor(const QColor& colour)
{
    if (colour == m_anchorColor)
        return;
    m_anchorColor = colour;
    emit anchorColorChanged();
}

void WaveFormItem::setDownBeatColor(const QColor& colour)
{
    if (colour == m_downBeatColor)
        return;
    m_downBeatColor = colour;
    emit downBeatColorChanged();
}

void WaveFormItem::setBeatColor(const QColor& colour)
{
    if (colour == m_beatColor)
        return;
    m_beatColor = colour;
    emit beatColorChanged();
}

void WaveFormItem::setTrackData(ITrackData* trackData)
{
    if (trackData == m_trackData.get())
        return;
    if (m_trackData) {
        disconnect(m_trackData.get(), SIGNAL(highResolutionWaveUpdated(const QByteArray&)), this,
                   SLOT(onWaveFormDataUpdated()));
        disconnect(m_trackData.get(), SIGNAL(detectionFinished(double)), this, SLOT(onBeatDetectionFinished()));
        disconnect(m_trackData.get(), SIGNAL(beatDataChanged()), this, SLOT(onBeatDataUpdated()));
    }
    m_trackData = kiv::refptr<ITrackData>(trackData);
    if (trackData) {
        connect(trackData, SIGNAL(highResolutionWaveUpdated(const QByteArray&)), this,
                SLOT(onWaveFormDataUpdated()));
        connect(trackData, SIGNAL(detectionFinished(double)), this, SLOT(onBeatDetectionFinished()));
        connect(trackData, SIGNAL(beatDataChanged()), this, SLOT(onBeatDataUpdated()));
    }
    if (m_zoomItem && !m_zoomItem->trackData() && trackData)
        m_zoomItem->setTrackData(trackData);
    m_viewChanged = true;
    m_coloursChanged = true;
    m_trackChanged = true;
    m_tileReset = true;
    onBeatDataUpdated();
    emit trackDataChanged();
    keepAlive();
    update();
}

void WaveFormItem::setCuePosition(double samples)
{
    m_cuePosition = samples;
    onBeatDataUpdated();
    emit cuePositionChanged();
}

void WaveFormItem::setPositionItem(WaveFormPositionItem* item)
{
    if (m_positionItem)
        disconnect(m_positionItem, nullptr, this, nullptr);
    m_positionItem = item;
    if (item) {
        connect(item, &WaveFormPositionItem::positionChanged, this, [this] {
            keepAlive();
            update();
        });
    }
    emit positionItemChanged();
    update();
}

void WaveFormItem::setZoomItem(WaveFormZoomItem* item)
{
    if (m_zoomItem)
        disconnect(m_zoomItem, nullptr, this, nullptr);
    m_zoomItem = item;
    if (item) {
        connect(item, &WaveFormZoomItem::amountOfSecondsVisibleChanged, this,
                &WaveFormItem::onAmountOfSecondsVisibleChanged);
        connect(item, &WaveFormZoomItem::speedChanged, this, &WaveFormItem::onZoomChanged);
        connect(item, &WaveFormZoomItem::slicerLoopActiveChanged, this, &WaveFormItem::onZoomItemChanged);
        connect(item, &WaveFormZoomItem::trackDataChanged, this, &WaveFormItem::onZoomItemChanged);
    }
    emit zoomItemChanged();
}

void WaveFormItem::setShowSlipPosition(bool value)
{
    m_showSlipPosition = value;
    emit showSlipPositionChanged();
    update();
}

void WaveFormItem::setBeatLabelFont(const QFont& font)
{
    if (font == m_beatLabelFont)
        return;
    m_beatLabelFont = font;
    emit beatLabelFontChanged();
}

void WaveFormItem::setVerticalMargin(double value)
{
    if (value == m_verticalMargin)
        return;
    m_verticalMargin = value;
    emit verticalMarginChanged();
}

void WaveFormItem::setVerticalBeatOffset(double value)
{
    if (value == m_verticalBeatOffset)
        return;
    m_verticalBeatOffset = value;
    emit verticalBeatOffsetChanged(value);
}

void WaveFormItem::setVerticalBeatMeasureOffset(double value)
{
    if (value == m_verticalBeatMeasureOffset)
        return;
    m_verticalBeatMeasureOffset = value;
    emit verticalBeatMeasureOffsetChanged(value);
}

void WaveFormItem::setBeatGridOffset(int value)
{
    if (value == m_beatGridOffset)
        return;
    m_beatGridOffset = value;
    emit beatGridOffsetChanged();
}

void WaveFormItem::setBeatGridMarkerWidth(float value)
{
    if (value == m_beatGridMarkerWidth)
        return;
    m_beatGridMarkerWidth = value;
    emit beatGridMarkerWidthChanged();
}

void WaveFormItem::setBeatGridMarkerLineWidth(float value)
{
    if (value == m_beatGridMarkerLineWidth)
        return;
    m_beatGridMarkerLineWidth = value;
    emit beatGridMarkerLineWidthChanged();
}

void WaveFormItem::setBeatGridMarkerSmoothPower(float value)
{
    if (value == m_beatGridMarkerSmoothPower)
        return;
    m_beatGridMarkerSmoothPower = value;
    emit beatGridMarkerSmoothPowerChanged();
}

void WaveFormItem::setBeatMeasureRotated(bool value)
{
    if (value == m_beatMeasureRotated)
        return;
    m_beatMeasureRotated = value;
    emit beatMeasureRotatedChanged(value);
}

// ---- QML operations --------------------------------------------------------------

int WaveFormItem::getSliceLoopIn(int sliceIndex)
{
    if (!m_zoomItem || !m_zoomItem->slicerState().active.load() || !m_trackData)
        return 0;
    const kiv::refptr<BeatGrid> grid = m_trackData->beatGrid();
    if (!grid)
        return 0;
    return static_cast<int>(grid->beatToSample(m_zoomItem->slicerState().loopStart.load() + sliceIndex));
}

int WaveFormItem::getSliceLoopOut(int sliceIndex)
{
    if (!m_zoomItem || !m_zoomItem->slicerState().active.load() || !m_trackData)
        return 0;
    const kiv::refptr<BeatGrid> grid = m_trackData->beatGrid();
    if (!grid)
        return 0;
    return static_cast<int>(grid->beatToSample(m_zoomItem->slicerState().loopStart.load() + sliceIndex + 1)) - 1;
}

int WaveFormItem::sampleLengthToPixelLength(int sampleLength)
{
    return static_cast<int>(double(sampleLength) / m_samplesPerEntry * double(m_pixelsPerEntry));
}

// ---- Slots -----------------------------------------------------------------------

void WaveFormItem::onPositionChanged()
{
    keepAlive();
    update();
}

void WaveFormItem::onBeatDetectionFinished()
{
    keepAlive();
    update();
}

void WaveFormItem::onWaveFormDataUpdated()
{
    update();
}

void WaveFormItem::onAmountOfSecondsVisibleChanged()
{
    if (!m_zoomItem)
        return;
    ZoomStateObserver& zoomState = m_zoomItem->zoomState();
    if (zoomState.overridden.load()) {
        zoomState.savedSeconds.store(zoomState.seconds.load());
        return;
    }
    m_amountOfSecondsVisible = float(zoomState.seconds.load());
    emit amountOfSecondsVisibleChanged();
    m_viewChanged = true;
    update();
}

void WaveFormItem::onZoomChanged()
{
    if (!m_zoomItem)
        return;
    ZoomStateObserver& zoomState = m_zoomItem->zoomState();
    if (zoomState.overridden.load()) {
        zoomState.savedZoom.store(zoomState.zoom.load());
        return;
    }
    m_zoom = float(zoomState.zoom.load());
    emit zoomChanged();
    m_viewChanged = true;
    update();
}

void WaveFormItem::onZoomItemChanged()
{
    if (m_zoomItem) {
        ZoomStateObserver& zoomState = m_zoomItem->zoomState();
        SlicerStateObserver& slicer = m_zoomItem->slicerState();
        if (slicer.active.load()) {
            zoomState.setSlicerMode(true);
            const kiv::refptr<ITrackData> trackData(m_zoomItem->trackData());
            const kiv::refptr<BeatGrid> grid = trackData ? trackData->beatGrid() : kiv::refptr<BeatGrid>();
            if (trackData && grid) {
                const double zoomValue = zoomState.zoom.load();
                const double bpm = grid->averageBpm();
                if (!slicer.previousActive.load())
                    zoomState.savedSeconds.store(zoomState.seconds.load());
                const double seconds =
                    1.0 / (bpm * zoomValue) * 60.0 * slicer.loopLength.load() * double(m_slicerViewBeatsRendered) * 0.125;
                zoomState.seconds.store(seconds);
                m_amountOfSecondsVisible = float(seconds);
                const double start = grid->beatToSample(slicer.loopStart.load());
                const double rate = trackData->sampleRate();
                const double visible = double(m_amountOfSecondsVisible) * zoomValue * rate;
                const double samplesPerPixel = double(m_amountOfSecondsVisible) * zoomValue / width() * rate;
                const int reference = static_cast<int>(start + double(m_zeroPosition) * visible -
                                                       double(m_slicerViewPixelOffset) * samplesPerPixel);
                if (reference != m_referencePosition)
                    m_referencePosition = reference;
                zoomState.savedZoom.store(zoomValue);
                m_zoom = float(zoomValue);
                emit amountOfSecondsVisibleChanged();
                emit zoomChanged();
                m_viewChanged = true;
                keepAlive();
                update();
            }
            slicer.previousActive.store(slicer.active.load());
        } else {
            if (zoomState.overridden.load()) {
                const double saved = zoomState.savedSeconds.load();
                if (!fuzzyEqual(float(saved), m_amountOfSecondsVisible)) {
                    m_amountOfSecondsVisible = float(saved);
                    emit amountOfSecondsVisibleChanged();
                }
                zoomState.seconds.store(saved);
                const double savedZoom = zoomState.savedZoom.load();
                if (!fuzzyEqual(float(savedZoom), m_zoom)) {
                    m_zoom = float(savedZoom);
                    emit zoomChanged();
                }
                zoomState.zoom.store(savedZoom);
            } else {
                const float seconds = float(zoomState.seconds.load());
                if (!fuzzyEqual(seconds, m_amountOfSecondsVisible)) {
                    m_amountOfSecondsVisible = seconds;
                    emit amountOfSecondsVisibleChanged();
                }
                const float zoomValue = float(zoomState.zoom.load());
                if (!fuzzyEqual(zoomValue, m_zoom)) {
                    m_zoom = zoomValue;
                    emit zoomChanged();
                }
            }
            zoomState.setSlicerMode(false);
            slicer.previousActive.store(slicer.active.load());
        }
    }
    m_viewChanged = true;
    keepAlive();
    update();
}

// ---- Children and geometry -------------------------------------------------------

void WaveFormItem::releaseSubItemRecord(SubItemRecord* record)
{
    // Attached nodes belong to the scene graph.
    if (record->attached || !record->transform)
        return;
    record->transform->removeAllChildNodes();
    delete record->transform;
    delete record->contentNode;
    record->transform = nullptr;
    record->contentNode = nullptr;
}

void WaveFormItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemChildAddedChange) {
        if (auto* sub = qobject_cast<WaveFormSubItem*>(value.item))
            m_subItems.insert(sub, new SubItemRecord);
    } else if (change == ItemChildRemovedChange) {
        if (auto* sub = qobject_cast<WaveFormSubItem*>(value.item)) {
            const auto found = m_subItems.find(sub);
            if (found != m_subItems.end()) {
                releaseSubItemRecord(found.value());
                delete found.value();
                m_subItems.erase(found);
            }
        }
    }
    QQuickItem::itemChange(change, value);
}

void WaveFormItem::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    if (newGeometry.width() != oldGeometry.width())
        m_viewChanged = true;
    if (newGeometry.height() != oldGeometry.height()) {
        m_trackChanged = true;
        m_tileReset = true;
        m_viewChanged = true;
        m_coloursChanged = true;
        keepAlive();
        update();
    }
    QQuickItem::geometryChanged(newGeometry, oldGeometry);
}

// ---- Row builders (render thread) ------------------------------------------------

void WaveFormItem::paintRows(int key, ITrackData& trackData, QImage& heights, QImage& strengths)
{
    heights = QImage(m_pixelPerTileTexture, 1, QImage::Format_ARGB32);
    strengths = QImage(m_pixelPerTileTexture, 1, QImage::Format_ARGB32);
    paintWaveformRows(RowSegment{key, m_tileStep, m_pixelPerTileTexture}, readWaveformEntries(trackData), m_curves,
                      heights, strengths);
}

WaveFormRMSNode::TexturePair* WaveFormItem::rmsTextures(int key, ITrackData& trackData)
{
    const kiv::refptr<ITrackData> held(&trackData);
    QImage heights;
    QImage strengths;
    paintRows(key, trackData, heights, strengths);
    return new WaveFormRMSNode::TexturePair(new QSG1DMipMappedTexture(heights), new QSG1DMipMappedTexture(strengths));
}

kiv::refptr<TileRenderer::Job> WaveFormItem::tileJob(int key, ITrackData& trackData)
{
    const kiv::refptr<ITrackData> held(&trackData);
    QImage heights;
    QImage strengths;
    paintRows(key, trackData, heights, strengths);
    TileRenderer::TileSettings settings;
    settings.width = m_pixelPerTileTexture;
    settings.height = height();
    std::copy(std::begin(m_colours), std::end(m_colours), std::begin(settings.colours));
    return m_tileRenderer.enqueue(heights, strengths, settings);
}
