#include "Orvane/Waveforms/RiserCurveItem.h"

#include <cmath>

RiserNode::RiserNode()
{
    setOwnedMaterials(*this, new RiserCurveMaterial, new RiserCurveMaterial);
    setRect(QRectF(0, 0, 1, 1));
}

void RiserNode::setRect(const QRectF& itemRect)
{
    rect = itemRect;
    layOut(QRectF(0, 0, 1, 1));
}

RiserCurveItem::RiserCurveItem(QQuickItem* parent)
    : QQuickItem(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kAnimationIntervalMs);
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, &RiserCurveItem::changeAnimation);
    setFlag(ItemHasContents, true);
}

RiserCurveItem::~RiserCurveItem()
{
    delete m_timer;
}

template <class T>
void RiserCurveItem::store(T& field, const T& value, void (RiserCurveItem::*signal)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*signal)();
    update();
}

void RiserCurveItem::setAmountOfSecondsVisible(float value)
{
    m_amountOfSecondsVisible = value;
    emit amountOfSecondsVisibleChanged();
    update();
}

void RiserCurveItem::setLengthOfRise(float value)
{
    store(m_lengthOfRise, value, &RiserCurveItem::lengthOfRiseChanged);
}

void RiserCurveItem::setBaseColor(const QColor& colour)
{
    store(m_baseColor, colour, &RiserCurveItem::baseColorChanged);
}

void RiserCurveItem::setFadeColor(const QColor& colour)
{
    store(m_fadeColor, colour, &RiserCurveItem::fadeColorChanged);
}

void RiserCurveItem::setCurve(float value)
{
    store(m_curve, value, &RiserCurveItem::curveChanged);
}

void RiserCurveItem::setPosition(float value)
{
    store(m_position, value, &RiserCurveItem::positionChanged);
}

void RiserCurveItem::setStart(float value)
{
    store(m_start, value, &RiserCurveItem::startChanged);
}

void RiserCurveItem::setEnd(float value)
{
    store(m_end, value, &RiserCurveItem::endChanged);
}

void RiserCurveItem::setShow(int value)
{
    if (value == m_show)
        return;
    m_show = value;
    if (value != 0)
        m_timer->start();
    else
        m_timer->stop();
    emit showChanged();
    update();
}

void RiserCurveItem::setStartEndInverted(int value)
{
    store(m_startEndInverted, value, &RiserCurveItem::startEndInvertedChanged);
}

void RiserCurveItem::setFadeOutAmount(float value)
{
    store(m_fadeOutAmount, value, &RiserCurveItem::fadeOutAmountChanged);
}

void RiserCurveItem::changeAnimation()
{
    const float t = m_time + m_timeStep;
    if (t > 1.0f) {
        m_time = 1.0f;
        m_timeStep = -std::fabs(m_timeStep);
    } else if (t < 0.0f) {
        m_time = 0.0f;
        m_timeStep = std::fabs(m_timeStep);
    } else {
        m_time = t;
    }
    update();
}

void RiserCurveItem::curveFactors(float curve, RiserCurveMaterial& material)
{
    // With maxi = ln(A + 1) the curve runs from the start level at x = 0 to
    // the end level at x = 1 whatever A is.
    const float bend = 2.0f * (curve - 0.5f);
    material.a = 0.2f + bend * bend * bend * 1.0e7f;
    material.maxi = std::log(material.a + 1.0f);
    const float mirrored = 1.0f - 2.0f * curve;
    material.aInv = 0.2f + mirrored * mirrored * mirrored * 1.0e7f;
    material.maxiInv = std::log(material.aInv + 1.0f);
    material.inverted = 0.5f - curve;
}

QSGNode* RiserCurveItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<RiserNode*>(oldNode);
    if (!node)
        node = new RiserNode;
    // Only the material in use is brought up to date; the other one catches
    // up when it is used.
    auto* material = static_cast<RiserCurveMaterial*>(node->activeMaterial());
    curveFactors(m_curve, *material);
    material->show = m_show;
    material->time = m_time;
    material->fadeOutAmount = m_fadeOutAmount;
    material->start = m_start;
    material->end = m_end;
    material->position = m_position;
    material->startEndInverted = m_startEndInverted;
    material->baseColor = m_baseColor;
    material->fadeColor = m_fadeColor;
    material->lengthOfDisplay = m_amountOfSecondsVisible;
    material->lengthOfRise = m_lengthOfRise;
    node->markDirty(QSGNode::DirtyForceUpdate | QSGNode::DirtyMaterial);
    node->setRect(QRectF(0, 0, width(), height()));
    return node;
}
