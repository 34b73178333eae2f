// JUCE's GUI module is compiled here rather than from its own file, so that
// the framebuffer back-end can reach the one switch JUCE keeps inside it: on
// Linux the application counts as in the foreground only when the X11 peer's
// focus code says so, and that code never runs on the framebuffer. Without
// the switch no window ever becomes active, and input never reaches a control.
#include <juce_gui_basics/juce_gui_basics.cpp>

namespace juce {

void setFbApplicationActive(bool active)
{
    LinuxComponentPeer::isActiveApplication = active;
}

} // namespace juce
