#include "JuceBackend/FbBackend.h"

#include "JuceBackend/LibinputSource.h"

namespace juce {

namespace {
struct Running {
    std::unique_ptr<FbInputSource> input;
    std::unique_ptr<FbInputRouter> router;
};
std::unique_ptr<Running> gRunning;
} // namespace

bool FbBackend::start(FbPlatform platform, std::unique_ptr<FbInputSource> input)
{
    stop();
    LinuxFbDisplay* display = LinuxFbDisplay::getInstance();
    if (!display)
        return false;
    display->setPlatform(std::move(platform));
    if (!display->open()) {
        display->close();
        return false;
    }
    gRunning = std::make_unique<Running>();
    gRunning->input = input ? std::move(input) : openLibinputSource();
    gRunning->router = std::make_unique<FbInputRouter>(*display);
    if (gRunning->input)
        gRunning->router->attach(*gRunning->input);
    setFbApplicationActive(true);
    return true;
}

void FbBackend::stop()
{
    // Only a running back-end gives the foreground up: under X11 the flag is
    // the window system's.
    if (gRunning)
        setFbApplicationActive(false);
    if (auto* display = LinuxFbDisplay::getInstanceWithoutCreating()) {
        display->setPointerDeviceCount(0);
        display->setMousePosition(display->getMouseX(), display->getMouseY());
    }
    if (gRunning) {
        gRunning->router.reset();
        gRunning->input.reset();
        gRunning.reset();
    }
    if (auto* display = LinuxFbDisplay::getInstanceWithoutCreating())
        display->close();
}

FbInputRouter* FbBackend::getRouter() { return gRunning ? gRunning->router.get() : nullptr; }

} // namespace juce
