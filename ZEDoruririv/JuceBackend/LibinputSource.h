#pragma once
// The unit's input: libinput on udev, seat "seat0", and the udev monitor of
// display hot-plug. Positions are handed on as fractions of the panel.

#include "JuceBackend/DrmDevice.h"
#include "JuceBackend/LinuxFbComponentPeer.h"

#include <memory>

namespace juce {

// Null when libinput or the seat cannot be set up.
std::unique_ptr<FbInputSource> openLibinputSource();
// Null when udev's monitor cannot be set up.
std::unique_ptr<HotplugMonitor> openUdevHotplugMonitor();

} // namespace juce
