// The scrolling waveform of one deck: the track's high-resolution waveform
// around the play position, beat markers with bar numbers, the overlays of
// its WaveFormSubItem children, and where the now line and the slip position
// fall as fractions of its width.
//
// Threads: property writes, slots, the beat list, itemChange and
// geometryChanged on the GUI thread. updatePaintNode (and everything it
// calls: the layout, the node caches, the texture and tile job builders) on
// Qt Quick's render thread while the GUI thread is blocked, which is why the
// item's fields are read there without locks. The beat list crosses between
// the two through two buffers and three flags. The tile renderer thread
// receives only copies (tile jobs).
// Owner: the QML engine. The scene graph owns the item's nodes once
// returned; the item keeps plain pointers to them and never deletes them.
#pragma once

#include "Orvane/Waveforms/TileRenderer.h"
#include "Orvane/Waveforms/WaveFormNodes.h"
#include "Orvane/Waveforms/WaveFormRowPainter.h"
#include "Orvane/Waveforms/WaveFormSubItems.h"

#include "Rovuve/TrackData/ITrackData.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QMap>
#include <QPointer>
#include <QQuickItem>

#include <atomic>
#include <cstdint>
#include <vector>

// One beat of the grid, in time order.
struct BeatRecord
{
    double samplePosition = 0.0;
    int index = 0;
    int beatInBar = 0; // 0 is a downbeat
    int64_t bar = 0;   // there is no bar 0
    bool isAnchor = false;
};

// The beats of a grid with bar numbers counted from the bar of the cue
// position (bar 1; the bars before it -1, -2, ...). tempo bounds the beats
// taken (an upper bound of the track's tempo in beats per minute).
std::vector<BeatRecord> buildBeatList(const BeatGrid& grid, double tempo, double cuePosition);

class WaveFormItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool useShaderForWaveform READ useShaderForWaveform WRITE setUseShaderForWaveform NOTIFY
                   useShaderForWaveformChanged)
    Q_PROPERTY(int pixelPerTileTexture READ pixelPerTileTexture WRITE setPixelPerTileTexture NOTIFY
                   pixelPerTileTextureChanged)
    Q_PROPERTY(bool disableUpdates READ disableUpdates WRITE setDisableUpdates NOTIFY disableUpdatesChanged)
    Q_PROPERTY(float zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(float zeroPosition READ zeroPosition WRITE setZeroPosition NOTIFY zeroPositionChanged)
    Q_PROPERTY(float slicerViewBeatsRendered READ slicerViewBeatsRendered WRITE setSlicerViewBeatsRendered)
    Q_PROPERTY(int slicerViewPixelOffset READ slicerViewPixelOffset WRITE setSlicerViewPixelOffset)
    Q_PROPERTY(float amountOfSecondsVisible READ amountOfSecondsVisible WRITE setAmountOfSecondsVisible NOTIFY
                   amountOfSecondsVisibleChanged)
    Q_PROPERTY(float nowLinePosition READ nowLinePosition NOTIFY nowLinePositionChanged)
    Q_PROPERTY(float slipPosition READ slipPosition NOTIFY slipPositionChanged)
    Q_PROPERTY(QColor heightLowColor READ heightLowColor WRITE setHeightLowColor NOTIFY heightLowColorChanged)
    Q_PROPERTY(QColor heightMidColor READ heightMidColor WRITE setHeightMidColor NOTIFY heightMidColorChanged)
    Q_PROPERTY(QColor heightHighColor READ heightHighColor WRITE setHeightHighColor NOTIFY heightHighColorChanged)
    Q_PROPERTY(QColor colorLowColor READ colorLowColor WRITE setColorLowColor NOTIFY colorLowColorChanged)
    Q_PROPERTY(QColor colorMidColor READ colorMidColor WRITE setColorMidColor NOTIFY colorMidColorChanged)
    Q_PROPERTY(QColor colorHighColor READ colorHighColor WRITE setColorHighColor NOTIFY colorHighColorChanged)
    Q_PROPERTY(QColor anchorColor READ anchorColor WRITE setAnchorColor NOTIFY anchorColorChanged)
    Q_PROPERTY(QColor downBeatColor READ downBeatColor WRITE setDownBeatColor NOTIFY downBeatColorChanged)
    Q_PROPERTY(QColor beatColor READ beatColor WRITE setBeatColor NOTIFY beatColorChanged)
    Q_PROPERTY(ITrackData* trackData READ trackData WRITE setTrackData NOTIFY trackDataChanged)
    Q_PROPERTY(double cuePosition READ cuePosition WRITE setCuePosition NOTIFY cuePositionChanged)
    Q_PROPERTY(WaveFormPositionItem* positionItem READ positionItem WRITE setPositionItem NOTIFY positionItemChanged)
    Q_PROPERTY(WaveFormZoomItem* zoomItem READ zoomItem WRITE setZoomItem NOTIFY zoomItemChanged)
    Q_PROPERTY(bool showSlipPosition READ showSlipPosition WRITE setShowSlipPosition NOTIFY showSlipPositionChanged)
    Q_PROPERTY(bool isSlipModeActive READ isSlipModeActive NOTIFY isSlipModeActiveChanged)
    Q_PROPERTY(bool isInSliceAction READ isInSliceAction NOTIFY isInSliceActionChanged)
    Q_PROPERTY(QFont beatLabelFont READ beatLabelFont WRITE setBeatLabelFont NOTIFY beatLabelFontChanged)
    Q_PROPERTY(double verticalMargin READ verticalMargin WRITE setVerticalMargin NOTIFY verticalMarginChanged)
    Q_PROPERTY(double verticalBeatOffset READ verticalBeatOffset WRITE setVerticalBeatOffset NOTIFY
                   verticalBeatOffsetChanged)
    Q_PROPERTY(double verticalBeatMeasureOffset READ verticalBeatMeasureOffset WRITE setVerticalBeatMeasureOffset
                   NOTIFY verticalBeatMeasureOffsetChanged)
    Q_PROPERTY(int beatGridOffset READ beatGridOffset WRITE setBeatGridOffset NOTIFY beatGridOffsetChanged)
    Q_PROPERTY(float beatGridMarkerWidth READ beatGridMarkerWidth WRITE setBeatGridMarkerWidth NOTIFY
                   beatGridMarkerWidthChanged)
    Q_PROPERTY(float beatGridMarkerLineWidth READ beatGridMarkerLineWidth WRITE setBeatGridMarkerLineWidth NOTIFY
                   beatGridMarkerLineWidthChanged)
    Q_PROPERTY(float beatGridMarkerSmoothPower READ beatGridMarkerSmoothPower WRITE setBeatGridMarkerSmoothPower
                   NOTIFY beatGridMarkerSmoothPowerChanged)
    Q_PROPERTY(bool beatMeasureRotated READ beatMeasureRotated WRITE setBeatMeasureRotated NOTIFY
                   beatMeasureRotatedChanged)

public:
    // The overlap of neighbouring segments: a segment texture reaches this
    // many entries beyond its key range on each side.
    static constexpr int kSegmentOverlapEntries = 24;
    // Frames keep coming this long after the last position change.
    static constexpr qint64 kKeepAliveMs = 1000;
    // Updates after the tree exists that draw nothing yet.
    static constexpr int kWarmUpFrames = 10;

    explicit WaveFormItem(QQuickItem* parent = nullptr);
    ~WaveFormItem() override;

    bool useShaderForWaveform() const { return m_useShaderForWaveform; }
    int pixelPerTileTexture() const { return m_pixelPerTileTexture; }
    bool disableUpdates() const { return m_disableUpdates; }
    float zoom() const { return m_zoom; }
    float zeroPosition() const { return m_zeroPosition; }
    float slicerViewBeatsRendered() const { return m_slicerViewBeatsRendered; }
    int slicerViewPixelOffset() const { return m_slicerViewPixelOffset; }
    float amountOfSecondsVisible() const { return m_amountOfSecondsVisible; }
    float nowLinePosition() const { return m_nowLinePosition; }
    float slipPosition() const { return m_slipPosition; }
    QColor heightLowColor() const { return m_colours[0]; }
    QColor heightMidColor() const { return m_colours[1]; }
    QColor heightHighColor() const { return m_colours[2]; }
    QColor colorLowColor() const { return m_colours[3]; }
    QColor colorMidColor() const { return m_colours[4]; }
    QColor colorHighColor() const { return m_colours[5]; }
    QColor anchorColor() const { return m_anchorColor; }
    QColor downBeatColor() const { return m_downBeatColor; }
    QColor beatColor() const { return m_beatColor; }
    ITrackData* trackData() const { return m_trackData.get(); }
    double cuePosition() const { return m_cuePosition; }
    WaveFormPositionItem* positionItem() const { return m_positionItem; }
    WaveFormZoomItem* zoomItem() const { return m_zoomItem; }
    bool showSlipPosition() const { return m_showSlipPosition; }
    bool isSlipModeActive() const { return m_isSlipModeActive; }
    bool isInSliceAction() const { return m_isInSliceAction; }
    QFont beatLabelFont() const { return m_beatLabelFont; }
    double verticalMargin() const { return m_verticalMargin; }
    double verticalBeatOffset() const { return m_verticalBeatOffset; }
    double verticalBeatMeasureOffset() const { return m_verticalBeatMeasureOffset; }
    int beatGridOffset() const { return m_beatGridOffset; }
    float beatGridMarkerWidth() const { return m_beatGridMarkerWidth; }
    float beatGridMarkerLineWidth() const { return m_beatGridMarkerLineWidth; }
    float beatGridMarkerSmoothPower() const { return m_beatGridMarkerSmoothPower; }
    bool beatMeasureRotated() const { return m_beatMeasureRotated; }

    void setUseShaderForWaveform(bool value);
    void setPixelPerTileTexture(int value);
    void setDisableUpdates(bool value);
    void setZoom(float value);
    void setZeroPosition(float value);
    void setSlicerViewBeatsRendered(float value) { m_slicerViewBeatsRendered = value; }
    void setSlicerViewPixelOffset(int value) { m_slicerViewPixelOffset = value; }
    void setAmountOfSecondsVisible(float value);
    void setHeightLowColor(const QColor& colour);
    void setHeightMidColor(const QColor& colour);
    void setHeightHighColor(const QColor& colour);
    void setColorLowColor(const QColor& colour);
    void setColorMidColor(const QColor& colour);
    void setColorHighColor(const QColor& colour);
    void setAnchorColor(const QColor& colour);
    void setDownBeatColor(const QColor& colour);
    void setBeatColor(const QColor& colour);
    void setTrackData(ITrackData* trackData);
    void setCuePosition(double samples);
    void setPositionItem(WaveFormPositionItem* item);
    void setZoomItem(WaveFormZoomItem* item);
    void setShowSlipPosition(bool value);
    void setBeatLabelFont(const QFont& font);
    void setVerticalMargin(double value);
    void setVerticalBeatOffset(double value);
    void setVerticalBeatMeasureOffset(double value);
    void setBeatGridOffset(int value);
    void setBeatGridMarkerWidth(float value);
    void setBeatGridMarkerLineWidth(float value);
    void setBeatGridMarkerSmoothPower(float value);
    void setBeatMeasureRotated(bool value);

    Q_INVOKABLE int getSliceLoopIn(int sliceIndex);
    Q_INVOKABLE int getSliceLoopOut(int sliceIndex);
    Q_INVOKABLE int sampleLengthToPixelLength(int sampleLength);

    // ---- For the node caches (render thread) ----
    static QColor defaultWaveformColour(int index);
    const QColor (&waveformColours() const)[6] { return m_colours; }
    int tileStep() const { return m_tileStep; }
    double samplesPerEntry() const { return m_samplesPerEntry; }
    float pixelsPerEntry() const { return m_pixelsPerEntry; }
    double playPositionInEntries() const { return m_playPositionInEntries; }
    int referencePosition() const { return m_referencePosition; }
    int firstKey() const { return m_firstKey; }
    int lastKey() const { return m_lastKey; }
    int tileCount() const { return m_tileCount; }
    float slicerWindowLength() const { return m_slicerWindowLength; }
    bool isTileMissing() const { return m_tileMissing; }
    // The two rows of segment n as one-row mip-mapped textures (owned by the
    // caller), and as a job queued on the item's tile renderer.
    WaveFormRMSNode::TexturePair* rmsTextures(int key, ITrackData& trackData);
    kiv::refptr<TileRenderer::Job> tileJob(int key, ITrackData& trackData);
    TileRenderer& tileRenderer() { return m_tileRenderer; }
    // The beat list last published (GUI thread).
    const std::vector<BeatRecord>& publishedBeats() const { return m_beats[m_published.load() ? 1 : 0]; }
    WaveFormItemRenderDataNode* renderDataNode() const { return m_renderData; }

signals:
    void positionItemChanged();
    void zoomItemChanged();
    void zoomChanged();
    void trackDataChanged();
    void cuePositionChanged();
    void zeroPositionChanged();
    void amountOfSecondsVisibleChanged();
    void nowLinePositionChanged();
    void slipPositionChanged();
    void heightLowColorChanged();
    void heightMidColorChanged();
    void heightHighColorChanged();
    void colorLowColorChanged();
    void colorMidColorChanged();
    void colorHighColorChanged();
    void showSlipPositionChanged();
    void isSlipModeActiveChanged();
    void isInSliceActionChanged();
    void beatLabelFontChanged();
    void disableUpdatesChanged(bool disableUpdates);
    void verticalMarginChanged();
    void verticalBeatOffsetChanged(double verticalBeatOffset);
    void verticalBeatMeasureOffsetChanged(double verticalBeatMeasureOffset);
    void useShaderForWaveformChanged();
    void pixelPerTileTextureChanged();
    void beatGridOffsetChanged();
    void beatGridMarkerWidthChanged();
    void beatGridMarkerLineWidthChanged();
    void beatGridMarkerSmoothPowerChanged();
    void anchorColorChanged();
    void downBeatColorChanged();
    void beatColorChanged();
    void beatMeasureRotatedChanged(bool beatMeasureRotated);

public slots:
    void onBeatDetectionFinished();
    void onWaveFormDataUpdated();
    void onBeatDataUpdated();
    void onPositionChanged();
    void onAmountOfSecondsVisibleChanged();
    void onZoomChanged();
    void onZoomItemChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    struct SubItemRecord
    {
        bool attached = false;
        QSGNode* contentNode = nullptr;
        QSGTransformNode* transform = nullptr;
        int layer = -1;
    };

    void keepAlive();
    void setColour(int index, const QColor& colour, void (WaveFormItem::*signal)());
    void setNowLinePosition(float value);
    void setSlipPositionValue(float value);
    // Render thread.
    void dropNodes();
    void buildTree();
    void layOut(ITrackData& trackData);
    void placeSegments(ITrackData& trackData);
    void placeBeats(ITrackData& trackData);
    void updateSubItemNodes();
    void paintRows(int key, ITrackData& trackData, QImage& heights, QImage& strengths);
    static void releaseSubItemRecord(SubItemRecord* record);

    // Properties.
    bool m_useShaderForWaveform = true;
    int m_pixelPerTileTexture = 1024;
    bool m_disableUpdates = false;
    float m_zoom = 1.0f;
    float m_zeroPosition = 0.5f;
    float m_slicerViewBeatsRendered = 8.0f;
    int m_slicerViewPixelOffset = 0;
    float m_amountOfSecondsVisible = 20.0f;
    float m_nowLinePosition = 0.5f;
    float m_slipPosition = 0.5f;
    QColor m_colours[6];
    QColor m_anchorColor = Qt::yellow;
    QColor m_downBeatColor = Qt::white;
    QColor m_beatColor = Qt::gray;
    kiv::refptr<ITrackData> m_trackData;
    double m_cuePosition = 0.0;
    QPointer<WaveFormPositionItem> m_positionItem;
    QPointer<WaveFormZoomItem> m_zoomItem;
    bool m_showSlipPosition = false;
    bool m_isSlipModeActive = false;
    bool m_isInSliceAction = false;
    QFont m_beatLabelFont;
    double m_verticalMargin = 0.0;
    double m_verticalBeatOffset = 0.0;
    double m_verticalBeatMeasureOffset = 0.0;
    int m_beatGridOffset = 0;
    float m_beatGridMarkerWidth = 1.0f;
    float m_beatGridMarkerLineWidth = 1.0f;
    float m_beatGridMarkerSmoothPower = 2.0f;
    bool m_beatMeasureRotated = false;

    // Layout and state.
    int m_tileStep = 976;
    int m_referencePosition = 0;
    float m_slicerWindowLength = 0.0f;
    double m_samplesPerEntry = 70.0;
    float m_pixelsPerEntry = 1.0f;
    double m_playPositionInEntries = 0.0;
    int m_tileBase = 0;
    int m_firstKey = 0;
    int m_lastKey = 0;
    int m_tileCount = 0;
    bool m_viewChanged = true;
    bool m_beatsChanged = false;
    bool m_coloursChanged = false;
    bool m_trackChanged = false;
    bool m_tileReset = false;
    bool m_keepAlive = false;
    bool m_tileMissing = false;
    int m_warmUp = 0;
    QElapsedTimer m_keepAliveClock;

    // The beat list: the GUI thread writes the buffer that is not published
    // and flips published; the render thread reads the buffer it selected.
    std::vector<BeatRecord> m_beats[2];
    std::atomic<uint8_t> m_published{1};
    std::atomic<uint8_t> m_selected{1};
    std::atomic<uint8_t> m_busy{0};

    QMap<WaveFormSubItem*, SubItemRecord*> m_subItems;
    WaveformCurves m_curves;
    TileRenderer m_tileRenderer;

    // Nodes (owned by the scene graph once returned).
    QSGTransformNode* m_root = nullptr;
    WaveFormItemRenderDataNode* m_renderData = nullptr;
    QSGTransformNode* m_waveformTransform = nullptr;
    QSGTransformNode* m_secondWaveformTransform = nullptr;
    QSGNode* m_layer12 = nullptr;
    QSGNode* m_beatContainer = nullptr;
    QSGNode* m_contentContainer = nullptr;
    QSGNode* m_downbeatContainer = nullptr;
    QSGNode* m_layer3 = nullptr;
};
