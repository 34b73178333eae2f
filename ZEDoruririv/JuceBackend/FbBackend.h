#pragma once
// Start and stop of the framebuffer back-end on JUCE's message thread: the
// display over the given devices, the keyboard map and the input source
// attached to JUCE's message loop. Stopping hides the cursor, detaches the
// input and gives the display back (console mode included).

#include "JuceBackend/LinuxFbComponentPeer.h"

#include <memory>

namespace juce {

// Whether JUCE takes the application for the one in the foreground, which
// decides whether its windows can become active. The back-end sets it while
// it runs: on the framebuffer this process owns the screen.
void setFbApplicationActive(bool active);

class FbBackend {
public:
    // False when the display cannot be opened; the console is then as it was.
    // Without an input source the unit's libinput is used.
    static bool start(FbPlatform platform, std::unique_ptr<FbInputSource> input = nullptr);
    static void stop();
    static FbInputRouter* getRouter();
};

} // namespace juce
