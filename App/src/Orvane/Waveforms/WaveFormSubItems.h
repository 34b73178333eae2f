// The three small items that feed a deck's scrolling waveform:
// - WaveFormZoomItem binds the deck's seconds-visible, speed and slicer-loop
//   properties (through the two state observers) and its track data; it
//   draws nothing.
// - WaveFormPositionItem binds the deck's position ring and owns the node
//   that interpolates the play position for every frame.
// - WaveFormSubItem is a shader effect that the skin places inside a
//   WaveFormItem: the waveform item draws its node in its own tree, placed
//   by its sample position and length and its layer.
//
// Threads: GUI thread, except the paint nodes (render thread, while the GUI
// thread is blocked in the synchronisation step) and the observers'
// notifications (see WaveformStateObservers.h).
// Owner: the QML engine.
#pragma once

#include "Orvane/Waveforms/PositionAnimationNode.h"
#include "Orvane/Waveforms/WaveformStateObservers.h"

#include "Rovuve/TrackData/ITrackData.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQuick/private/qquickshadereffect_p.h>

#include <memory>

class QObjProperty;
class WaveFormItem;

class WaveFormZoomItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QObjProperty* amountOfSecondsVisibleProperty READ amountOfSecondsVisibleProperty WRITE
                   setAmountOfSecondsVisibleProperty)
    Q_PROPERTY(QObjProperty* speedProperty READ speedProperty WRITE setSpeedProperty)
    Q_PROPERTY(QObjProperty* slicerLoopStartProperty READ slicerLoopStartProperty WRITE setSlicerLoopStartProperty)
    Q_PROPERTY(
        QObjProperty* slicerLoopLengthProperty READ slicerLoopLengthProperty WRITE setSlicerLoopLengthProperty)
    Q_PROPERTY(QObjProperty* slicerLoopActiveProperty READ slicerLoopActiveProperty WRITE setSlicerLoopActiveProperty
                   NOTIFY slicerLoopActivePropertyChanged)
    Q_PROPERTY(ITrackData* trackData READ trackData WRITE setTrackData NOTIFY trackDataChanged)

public:
    explicit WaveFormZoomItem(QQuickItem* parent = nullptr);
    ~WaveFormZoomItem() override;

    QObjProperty* amountOfSecondsVisibleProperty() const { return m_secondsVisibleProperty; }
    QObjProperty* speedProperty() const { return m_speedProperty; }
    QObjProperty* slicerLoopStartProperty() const { return m_loopStartProperty; }
    QObjProperty* slicerLoopLengthProperty() const { return m_loopLengthProperty; }
    QObjProperty* slicerLoopActiveProperty() const { return m_loopActiveProperty; }
    void setAmountOfSecondsVisibleProperty(QObjProperty* property);
    void setSpeedProperty(QObjProperty* property);
    void setSlicerLoopStartProperty(QObjProperty* property);
    void setSlicerLoopLengthProperty(QObjProperty* property);
    void setSlicerLoopActiveProperty(QObjProperty* property);

    ITrackData* trackData() const { return m_trackData.get(); }
    // Holds the new track data and signals, also for the same object.
    void setTrackData(ITrackData* trackData);

    ZoomStateObserver& zoomState() { return *m_zoomState; }
    SlicerStateObserver& slicerState() { return *m_slicerState; }

signals:
    void amountOfSecondsVisibleChanged();
    void speedChanged();
    void slicerLoopActiveChanged();
    void slicerLoopActivePropertyChanged();
    void trackDataChanged();

private:
    QObjProperty* m_secondsVisibleProperty = nullptr;
    QObjProperty* m_speedProperty = nullptr;
    QObjProperty* m_loopStartProperty = nullptr;
    QObjProperty* m_loopLengthProperty = nullptr;
    QObjProperty* m_loopActiveProperty = nullptr;
    std::unique_ptr<ZoomStateObserver> m_zoomState;
    std::unique_ptr<SlicerStateObserver> m_slicerState;
    kiv::refptr<ITrackData> m_trackData;
};

class WaveFormPositionItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QObjProperty* positionProperty READ positionProperty WRITE setPositionProperty NOTIFY
                   positionPropertyChanged)

public:
    explicit WaveFormPositionItem(QQuickItem* parent = nullptr);
    ~WaveFormPositionItem() override;

    QObjProperty* positionProperty() const { return m_positionProperty; }
    void setPositionProperty(QObjProperty* property);

    // The animated play position in samples, truncated; 0 before the first frame.
    Q_INVOKABLE int currentPosition() const;
    // The animation's outputs (0 and false before the first frame). They
    // outlive the node, so a reader never touches a node the scene graph
    // deleted.
    const PositionAnimationNode::Outputs& animation() const { return *m_outputs; }

signals:
    void positionPropertyChanged();
    void positionChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    QObjProperty* m_positionProperty = nullptr;
    kiv::refptr<Property> m_property;
    std::shared_ptr<PositionAnimationNode::Outputs> m_outputs;
};

class WaveFormSubItem : public QQuickShaderEffect
{
    Q_OBJECT
    Q_PROPERTY(WaveFormItem* waveForm READ waveForm WRITE setWaveForm NOTIFY waveFormChanged)
    Q_PROPERTY(double samplePosition READ samplePosition WRITE setSamplePosition NOTIFY samplePositionChanged)
    Q_PROPERTY(double sampleLength READ sampleLength WRITE setSampleLength NOTIFY sampleLengthChanged)
    Q_PROPERTY(Anchor itemAchor READ itemAnchor WRITE setItemAnchor NOTIFY itemAnchorChanged)
    Q_PROPERTY(int layer READ layer WRITE setLayer NOTIFY layerChanged)

public:
    // Values fixed by the skins.
    enum Anchor
    {
        Left = 0,
        Center = 1,
        Right = 2
    };
    Q_ENUM(Anchor)
    enum Layer
    {
        None = -1,
        TopmostUnscaled = 0,
        BottomScaled = 1,
        LoopRollScaled = 2,
        TopUnscaled = 3,
        TopScaled = 4
    };
    Q_ENUM(Layer)

    explicit WaveFormSubItem(QQuickItem* parent = nullptr);
    ~WaveFormSubItem() override;

    WaveFormItem* waveForm() const { return m_waveForm; }
    double samplePosition() const { return m_samplePosition; }
    double sampleLength() const { return m_sampleLength; }
    Anchor itemAnchor() const { return m_anchor; }
    int layer() const { return m_layer; }

    // RENDER THREAD: the shader effect's own node, built by the base, for the
    // waveform item to place in its tree.
    QSGNode* effectNode(QSGNode* oldNode);

public slots:
    void setWaveForm(WaveFormItem* item);
    void setSamplePosition(double samplePosition);
    void setSampleLength(double sampleLength);
    void setLayer(int layer);
    void setItemAnchor(WaveFormSubItem::Anchor a);

signals:
    void waveFormChanged();
    void samplePositionChanged();
    void sampleLengthChanged();
    void itemAnchorChanged();
    void layerChanged();

protected:
    // Draws nothing at the item's own place; asks the parent to repaint.
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    WaveFormItem* m_waveForm = nullptr;
    double m_samplePosition = 0.0;
    double m_sampleLength = 0.0;
    int m_layer = None;
    Anchor m_anchor = Left;
};
