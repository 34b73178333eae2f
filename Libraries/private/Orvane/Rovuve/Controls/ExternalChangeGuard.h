// The guard that the channel knobs share against controller writes they must
// not follow: a controller that has not yet caught the knob (soft take-over
// still pending, take-over type above 4) and changes that only touch an
// attribute of the value (flashing, soft-take-over setting, learned
// expression), which carry nothing to apply.
//
// Threads: the notifying thread, as the controls' handlers.
#pragma once

class Property;

namespace channelcontrols {

constexpr int kLastApplyingKind = 4;

bool ignoredExternalChange(Property* property);

} // namespace channelcontrols
