// The overview of a whole track in a deck view: up to 1024 overview values of
// three bands across the item's width, the part left of the play position in
// the elapsed colours, the rest in the remaining colours. The values travel
// as a 32 x 32 texture; the overview programs draw one quad. While the track
// is analysed, every new chunk of overview data repaints it.
//
// Threads: property writes and slots on the GUI thread; updatePaintNode on
// the render thread while the GUI thread waits, which is what protects the
// flags, the image and the value count.
// Owner: the QML engine; the scene graph owns the node, its texture and its
// materials.
#pragma once

#include "Orvane/Waveforms/WaveFormNodes.h"
#include "Orvane/Waveforms/WaveformShaders.h"

#include "Rovuve/Audio/Dsp/Fader.h"
#include "Rovuve/TrackData/ITrackData.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QSGGeometry>
#include <QSGGeometryNode>

class WaveformOverviewRMSNode : public WaveFormQuadNode
{
public:
    WaveformOverviewRMSNode(QSGTexture* texture, int displayType);
    ~WaveformOverviewRMSNode() override;

    void setRect(const QRectF& itemRect);
    QSGTexture* texture() const { return m_texture; }
    int displayType() const { return m_displayType; }

private:
    QSGTexture* m_texture;
    int m_displayType;
};

class WaveformOverviewItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(ITrackData* trackData READ trackData WRITE setTrackData NOTIFY trackDataChanged)
    Q_PROPERTY(float songPosition READ songPosition WRITE setSongPosition NOTIFY songPositionChanged)
    Q_PROPERTY(bool hasValidData READ hasValidData WRITE setHasValidData NOTIFY hasValidDataChanged)
    Q_PROPERTY(QColor remainingLowColor READ remainingLowColor WRITE setRemainingLowColor NOTIFY
                   remainingLowColorChanged)
    Q_PROPERTY(QColor remainingMidColor READ remainingMidColor WRITE setRemainingMidColor NOTIFY
                   remainingMidColorChanged)
    Q_PROPERTY(QColor remainingHighColor READ remainingHighColor WRITE setRemainingHighColor NOTIFY
                   remainingHighColorChanged)
    Q_PROPERTY(QColor elapsedLowColor READ elapsedLowColor WRITE setElapsedLowColor NOTIFY elapsedLowColorChanged)
    Q_PROPERTY(QColor elapsedMidColor READ elapsedMidColor WRITE setElapsedMidColor NOTIFY elapsedMidColorChanged)
    Q_PROPERTY(
        QColor elapsedHighColor READ elapsedHighColor WRITE setElapsedHighColor NOTIFY elapsedHighColorChanged)
    Q_PROPERTY(DisplayType displayType READ displayType WRITE setDisplayType NOTIFY displayTypeChanged)

public:
    enum DisplayType
    {
        Butterfly = 0, // bars mirrored about the horizontal middle
        Praline = 1    // stacked bars from the bottom edge
    };
    Q_ENUM(DisplayType)

    static constexpr int kTextureSide = 32;
    static constexpr int kMaxValues = kTextureSide * kTextureSide;

    explicit WaveformOverviewItem(QQuickItem* parent = nullptr);
    ~WaveformOverviewItem() override;

    ITrackData* trackData() const { return m_trackData.get(); }
    float songPosition() const { return m_songPosition; }
    bool hasValidData() const { return m_hasValidData; }
    QColor remainingLowColor() const { return m_colours[0]; }
    QColor remainingMidColor() const { return m_colours[1]; }
    QColor remainingHighColor() const { return m_colours[2]; }
    QColor elapsedLowColor() const { return m_colours[3]; }
    QColor elapsedMidColor() const { return m_colours[4]; }
    QColor elapsedHighColor() const { return m_colours[5]; }
    DisplayType displayType() const { return m_displayType; }

    void setTrackData(ITrackData* trackData);
    void setSongPosition(float position);
    void setHasValidData(bool valid);
    void setRemainingLowColor(const QColor& colour);
    void setRemainingMidColor(const QColor& colour);
    void setRemainingHighColor(const QColor& colour);
    void setElapsedLowColor(const QColor& colour);
    void setElapsedMidColor(const QColor& colour);
    void setElapsedHighColor(const QColor& colour);
    void setDisplayType(DisplayType type);

    // The image the texture is uploaded from, and the number of values in it.
    const QImage& overviewImage() const { return m_image; }
    int valueCount() const { return m_valueCount; }
    // The pixel value of one entry as it is stored in the image (low in the
    // red texture channel, mid in green, high in blue, alpha 0).
    static uint32_t texelFor(const uint8_t entry[3], const float factors[3], kivInOutCurves::NormExponentialPair& curves);

signals:
    void trackDataChanged();
    void songPositionChanged();
    void hasValidDataChanged();
    void remainingLowColorChanged();
    void remainingMidColorChanged();
    void remainingHighColorChanged();
    void elapsedLowColorChanged();
    void elapsedMidColorChanged();
    void elapsedHighColorChanged();
    void displayTypeChanged();

public slots:
    void rmsDataUpdate();
    void disconnectFromTrackData(double bpm);

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    void setColour(int index, const QColor& colour, void (WaveformOverviewItem::*signal)());
    WaveformOverviewRMSNode* buildNode();
    void reset(WaveformOverviewRMSNode& node);
    void refresh(WaveformOverviewRMSNode& node);
    void upload(WaveformOverviewRMSNode& node, int firstRow, int rows);

    kiv::refptr<ITrackData> m_trackData;
    bool m_trackDataChanged = true;
    bool m_overviewUpdated = false;
    float m_songPosition = 0.0f;
    // Remaining low, mid, high, then elapsed low, mid, high.
    QColor m_colours[6];
    // Mid curve first, high curve second.
    kivInOutCurves::NormExponentialPair m_curves;
    QImage m_image;
    int m_valueCount = 0;
    DisplayType m_displayType = Butterfly;
    bool m_displayTypeChanged = true;
    bool m_hasValidData = false;
};
