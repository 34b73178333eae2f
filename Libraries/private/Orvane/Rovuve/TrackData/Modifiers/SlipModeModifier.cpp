#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

SlipModeModifier::SlipModeModifier(PositionModifierStack* stack)
    : PlaybackModifier(stack)
{
    m_id = SlipModeId;
}

SlipModeModifier::~SlipModeModifier() = default;

void SlipModeModifier::process(double&) {}
void SlipModeModifier::idle() {}
void SlipModeModifier::reset() {}
double SlipModeModifier::positionJumped(const double&, const double&, PositionModifierBase*, double)
{
    return m_slipPosition;
}
void SlipModeModifier::setPlaying(const bool&) {}
void SlipModeModifier::setHeld(const bool&) {}
void SlipModeModifier::updateSpeed() {}
void SlipModeModifier::setDirection(const int&, const bool&) {}
void SlipModeModifier::positionShifted(const double&, const double&, PositionModifierBase*) {}
void SlipModeModifier::updateInAction() {}
void SlipModeModifier::updatePause() {}
void SlipModeModifier::stopRunning() {}
void SlipModeModifier::setSlipPosition(double) {}
void SlipModeModifier::setInAction(bool) {}
void SlipModeModifier::onActiveChange(const SlipModeEvents::ActiveChangeEvent&) {}
void SlipModeModifier::onLoopRollActiveChanged(const LoopRollEvents::ActiveChanged&) {}
void SlipModeModifier::onCueStateChanged(const CueEvents::StateChanged&) {}
void SlipModeModifier::onOffsetSlipModePosition(const SlipModeEvents::OffsetSlipModePosition&) {}
void SlipModeModifier::onLoopChanged(const LoopEvents::LoopChanged&) {}
void SlipModeModifier::onSlicerLoopChanged(const SlicerEvents::LoopChanged&) {}
void SlipModeModifier::onActiveSliceLoopChanged(const SlicerEvents::ActiveSliceLoopChanged&) {}
void SlipModeModifier::onSlicerDeactivate(const SlicerEvents::Deactivate&) {}
void SlipModeModifier::onReleaseCue(const CueEvents::ReleaseCue&) {}
void SlipModeModifier::onSlipModeEnd(const SlipModeEvents::SlipModeEnd&) {}
void SlipModeModifier::onSlicerFixed(const SlicerEvents::Fixed&) {}
