// The riser effect's rise as an animated curve: an exponential band that
// widens (or narrows) across the item over the rise's length, the part
// already passed scrolled out on the left, a fade after the rise's end, and
// a highlight sweeping back and forth while the item is shown. The whole
// picture is computed by the riser program on one quad.
//
// Threads: property writes, the timer and its slot on the GUI thread;
// updatePaintNode on the render thread while the GUI thread waits.
// Owner: the QML engine; the scene graph owns the node and its materials.
#pragma once

#include "Orvane/Waveforms/WaveFormNodes.h"
#include "Orvane/Waveforms/WaveformShaders.h"

#include <QColor>
#include <QQuickItem>
#include <QSGGeometry>
#include <QSGGeometryNode>
#include <QTimer>

class RiserNode : public WaveFormQuadNode
{
public:
    RiserNode();
    void setRect(const QRectF& itemRect);
};

class RiserCurveItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(float amountOfSecondsVisible READ amountOfSecondsVisible WRITE setAmountOfSecondsVisible NOTIFY
                   amountOfSecondsVisibleChanged)
    Q_PROPERTY(float lengthOfRise READ lengthOfRise WRITE setLengthOfRise NOTIFY lengthOfRiseChanged)
    Q_PROPERTY(QColor baseColor READ baseColor WRITE setBaseColor NOTIFY baseColorChanged)
    Q_PROPERTY(QColor fadeColor READ fadeColor WRITE setFadeColor NOTIFY fadeColorChanged)
    Q_PROPERTY(float curve READ curve WRITE setCurve NOTIFY curveChanged)
    Q_PROPERTY(float position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(float start READ start WRITE setStart NOTIFY startChanged)
    Q_PROPERTY(float end READ end WRITE setEnd NOTIFY endChanged)
    Q_PROPERTY(int show READ show WRITE setShow NOTIFY showChanged)
    Q_PROPERTY(int startEndInverted READ startEndInverted WRITE setStartEndInverted NOTIFY startEndInvertedChanged)
    Q_PROPERTY(float fadeOutAmount READ fadeOutAmount WRITE setFadeOutAmount NOTIFY fadeOutAmountChanged)

public:
    static constexpr int kAnimationIntervalMs = 10;

    explicit RiserCurveItem(QQuickItem* parent = nullptr);
    ~RiserCurveItem() override;

    float amountOfSecondsVisible() const { return m_amountOfSecondsVisible; }
    float lengthOfRise() const { return m_lengthOfRise; }
    QColor baseColor() const { return m_baseColor; }
    QColor fadeColor() const { return m_fadeColor; }
    float curve() const { return m_curve; }
    float position() const { return m_position; }
    float start() const { return m_start; }
    float end() const { return m_end; }
    int show() const { return m_show; }
    int startEndInverted() const { return m_startEndInverted; }
    float fadeOutAmount() const { return m_fadeOutAmount; }
    float time() const { return m_time; }
    bool isAnimating() const { return m_timer->isActive(); }

    void setAmountOfSecondsVisible(float value);
    void setLengthOfRise(float value);
    void setBaseColor(const QColor& colour);
    void setFadeColor(const QColor& colour);
    void setCurve(float value);
    void setPosition(float value);
    void setStart(float value);
    void setEnd(float value);
    void setShow(int value);
    void setStartEndInverted(int value);
    void setFadeOutAmount(float value);

    // The curve factors the program gets for a curve value: "A" and "maxi"
    // (and their mirrored forms, which it does not use).
    static void curveFactors(float curve, RiserCurveMaterial& material);

signals:
    void amountOfSecondsVisibleChanged();
    void lengthOfRiseChanged();
    void baseColorChanged();
    void fadeColorChanged();
    void curveChanged();
    void positionChanged();
    void startChanged();
    void endChanged();
    void showChanged();
    void startEndInvertedChanged();
    void fadeOutAmountChanged();

public slots:
    void changeAnimation();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    template <class T>
    void store(T& field, const T& value, void (RiserCurveItem::*signal)());

    QColor m_baseColor = QColor(255, 0, 0, 255);
    QColor m_fadeColor = QColor(127, 0, 127, 255);
    float m_curve = 0.505f;
    float m_start = 0.0f;
    float m_end = 0.7f;
    float m_position = 0.0f;
    float m_time = 0.0f;
    float m_timeStep = 0.01f;
    int m_show = 0;
    int m_startEndInverted = 0;
    float m_lengthOfRise = 12.0f;
    float m_amountOfSecondsVisible = 12.0f;
    float m_fadeOutAmount = 0.0f;
    QTimer* m_timer;
};
