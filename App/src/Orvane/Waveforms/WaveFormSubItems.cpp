#include "Orvane/Waveforms/WaveFormSubItems.h"

#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/Translators/RawDataTranslators.h"

namespace {

kiv::refptr<Property> wrapped(QObjProperty* handle)
{
    return handle ? handle->property() : kiv::refptr<Property>();
}

} // namespace

// ---- WaveFormZoomItem --------------------------------------------------------

WaveFormZoomItem::WaveFormZoomItem(QQuickItem* parent)
    : QQuickItem(parent)
    , m_zoomState(std::make_unique<ZoomStateObserver>(this))
    , m_slicerState(std::make_unique<SlicerStateObserver>(this))
{
}

WaveFormZoomItem::~WaveFormZoomItem()
{
    m_trackData.reset();
    m_slicerState.reset();
    m_zoomState.reset();
}

void WaveFormZoomItem::setAmountOfSecondsVisibleProperty(QObjProperty* property)
{
    m_secondsVisibleProperty = property;
    m_zoomState->setSecondsVisibleProperty(wrapped(property));
}

void WaveFormZoomItem::setSpeedProperty(QObjProperty* property)
{
    m_speedProperty = property;
    m_zoomState->setSpeedProperty(wrapped(property));
}

void WaveFormZoomItem::setSlicerLoopStartProperty(QObjProperty* property)
{
    m_loopStartProperty = property;
    m_slicerState->setLoopStartProperty(wrapped(property));
}

void WaveFormZoomItem::setSlicerLoopLengthProperty(QObjProperty* property)
{
    m_loopLengthProperty = property;
    m_slicerState->setLoopLengthProperty(wrapped(property));
}

void WaveFormZoomItem::setSlicerLoopActiveProperty(QObjProperty* property)
{
    m_loopActiveProperty = property;
    m_slicerState->setLoopActiveProperty(wrapped(property));
    emit slicerLoopActivePropertyChanged();
}

void WaveFormZoomItem::setTrackData(ITrackData* trackData)
{
    m_trackData = kiv::refptr<ITrackData>(trackData);
    emit trackDataChanged();
}

// ---- WaveFormPositionItem ----------------------------------------------------

WaveFormPositionItem::WaveFormPositionItem(QQuickItem* parent)
    : QQuickItem(parent)
    , m_outputs(std::make_shared<PositionAnimationNode::Outputs>())
{
    setFlag(ItemHasContents, true);
}

WaveFormPositionItem::~WaveFormPositionItem() = default;

void WaveFormPositionItem::setPositionProperty(QObjProperty* handle)
{
    if (m_property) {
        if (const auto ring = m_property->getTranslator<LockFreeRingBufferTranslator>())
            disconnect(ring.get(), nullptr, this, nullptr);
    }
    m_positionProperty = handle;
    m_property = wrapped(handle);
    if (m_property) {
        // The deck announces waiting records by notifying the property
        // (stateChanged); a request to the ring signals changed.
        if (const auto ring = m_property->getTranslator<LockFreeRingBufferTranslator>()) {
            connect(ring.get(), &LockFreeRingBufferTranslator::changed, this, &WaveFormPositionItem::positionChanged);
            connect(ring.get(), &Translator::stateChanged, this, &WaveFormPositionItem::positionChanged);
        }
    }
    emit positionPropertyChanged();
    update();
}

int WaveFormPositionItem::currentPosition() const
{
    return static_cast<int>(m_outputs->position());
}

QSGNode* WaveFormPositionItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    // A null old node also after the scene graph dropped ours (the window
    // lost its scene graph): a new node starts from the shared outputs.
    auto* node = static_cast<PositionAnimationNode*>(oldNode);
    if (!node)
        node = new PositionAnimationNode(m_outputs);
    node->setProperty(m_property);
    return node;
}

// ---- WaveFormSubItem ---------------------------------------------------------

WaveFormSubItem::WaveFormSubItem(QQuickItem* parent)
    : QQuickShaderEffect(parent)
{
}

WaveFormSubItem::~WaveFormSubItem() = default;

void WaveFormSubItem::setWaveForm(WaveFormItem* item)
{
    m_waveForm = item;
    emit waveFormChanged();
    update();
}

void WaveFormSubItem::setSamplePosition(double samplePosition)
{
    m_samplePosition = samplePosition;
    emit samplePositionChanged();
    update();
}

void WaveFormSubItem::setSampleLength(double sampleLength)
{
    m_sampleLength = sampleLength;
    emit sampleLengthChanged();
}

void WaveFormSubItem::setLayer(int layer)
{
    m_layer = layer;
    emit layerChanged();
}

void WaveFormSubItem::setItemAnchor(Anchor a)
{
    m_anchor = a;
    emit itemAnchorChanged();
}

QSGNode* WaveFormSubItem::effectNode(QSGNode* oldNode)
{
    return QQuickShaderEffect::updatePaintNode(oldNode, nullptr);
}

QSGNode* WaveFormSubItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    // The node the base made for this item's own place (none is ever kept
    // there) is not ours to keep.
    delete oldNode;
    if (QQuickItem* parent = parentItem())
        parent->update();
    return nullptr;
}
