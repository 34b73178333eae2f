#include "Orvane/Waveforms/WaveformStateObservers.h"

#include "Orvane/Waveforms/WaveFormSubItems.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <cmath>

namespace {

// Moves the observer's registration from the property in `slot` to the new
// one (null only unregisters). Registering with a typed property notifies
// once, which reads the current value.
void rebindObserved(Property::Observer* observer, kiv::refptr<Property>& slot, kiv::refptr<Property> property)
{
    if (slot)
        slot->removeObserver(observer);
    slot = std::move(property);
    if (slot)
        slot->addObserver(observer);
}

// Ends notifications (and waits for one in progress on another thread) before
// the derived part goes: the base would do it only after.
void stopNotifications(QPropertyObserver& observer)
{
    static_cast<QPropertyObserver::StateChangeForwarder*>(observer.forwarder())->disconnectObserver();
}

} // namespace

ZoomStateObserver::ZoomStateObserver(WaveFormZoomItem* owner)
    : m_owner(owner)
{
}

ZoomStateObserver::~ZoomStateObserver()
{
    stopNotifications(*this);
    rebindObserved(forwarder(), m_speed, nullptr);
    rebindObserved(forwarder(), m_secondsVisible, nullptr);
}

void ZoomStateObserver::setSecondsVisibleProperty(kiv::refptr<Property> property)
{
    rebindObserved(forwarder(), m_secondsVisible, std::move(property));
}

void ZoomStateObserver::setSpeedProperty(kiv::refptr<Property> property)
{
    rebindObserved(forwarder(), m_speed, std::move(property));
}

double ZoomStateObserver::zoomForSpeed(double percentage)
{
    const double zoomValue = (percentage + 100.0) / 100.0;
    // NaN fails the comparison and takes the floor too.
    return zoomValue > kMinimumZoom ? zoomValue : kMinimumZoom;
}

void ZoomStateObserver::setSlicerMode(bool slicerOverrides)
{
    overridden.store(slicerOverrides);
    if (!m_secondsVisible)
        return;
    if (const auto translator = m_secondsVisible->getTranslator<NormalizedFloatTranslator>()) {
        if (translator->editable() != !slicerOverrides)
            translator->setEditable(!slicerOverrides);
    }
}

void ZoomStateObserver::onStateChanged(Property* property)
{
    if (property == m_secondsVisible.get()) {
        const auto translator = property->getTranslator<NormalizedFloatTranslator>();
        if (!translator)
            return;
        seconds.store(double(translator->unnormalized()));
        emit m_owner->amountOfSecondsVisibleChanged();
    } else if (property == m_speed.get()) {
        const auto translator = property->getTranslator<NormalizedFloatTranslator>();
        if (!translator)
            return;
        zoom.store(zoomForSpeed(double(translator->unnormalized())));
        emit m_owner->speedChanged();
        if (overridden.load())
            savedZoom.store(zoom.load());
    }
}

SlicerStateObserver::SlicerStateObserver(WaveFormZoomItem* owner)
    : m_owner(owner)
{
}

SlicerStateObserver::~SlicerStateObserver()
{
    stopNotifications(*this);
    rebindObserved(forwarder(), m_loopActive, nullptr);
    rebindObserved(forwarder(), m_loopLength, nullptr);
    rebindObserved(forwarder(), m_loopStart, nullptr);
}

void SlicerStateObserver::setLoopStartProperty(kiv::refptr<Property> property)
{
    rebindObserved(forwarder(), m_loopStart, std::move(property));
}

void SlicerStateObserver::setLoopLengthProperty(kiv::refptr<Property> property)
{
    rebindObserved(forwarder(), m_loopLength, std::move(property));
}

void SlicerStateObserver::setLoopActiveProperty(kiv::refptr<Property> property)
{
    rebindObserved(forwarder(), m_loopActive, std::move(property));
}

void SlicerStateObserver::onStateChanged(Property* property)
{
    if (property == m_loopStart.get()) {
        if (const auto translator = property->getTranslator<DoubleTranslator>())
            loopStart.store(translator->value());
    } else if (property == m_loopLength.get()) {
        if (const auto translator = property->getTranslator<DoubleTranslator>())
            loopLength.store(translator->value());
    } else if (property == m_loopActive.get()) {
        const auto translator = property->getTranslator<TwoStateTranslator>();
        if (!translator)
            return;
        active.store(translator->state());
        emit m_owner->slicerLoopActiveChanged();
    }
}
