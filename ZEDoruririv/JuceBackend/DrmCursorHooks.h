#pragma once
// Mouse cursors of the framebuffer back-end. JUCE 7 keeps its cursor hooks
// (the platform handle behind MouseCursor) inside its X11 windowing file,
// which stays in place for the X11 run; the back-end therefore offers the
// same hooks under its own names, and windows on the framebuffer pick their
// cursor through them. Message thread only; the cache takes no lock.

#include "JuceBackend/DrmCursor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce {

// A cursor from an image and its hotspot; anything past 64 x 64 is cut off.
// The same image object twice gives the same cursor. Null without a display
// or when no cursor buffer can be made (the screens show their arrow then).
DrmCursor::Ptr createDrmCursor(const Image& image, Point<int> hotspot);

// NoCursor, CopyingCursor and DraggingHandCursor have images of their own;
// every other standard type is null, shown as the screen's default arrow.
DrmCursor::Ptr createStandardDrmCursor(MouseCursor::StandardCursorType type);

// Selects the cursor of a framebuffer window, then updates the screen under
// the mouse. Other peers are left alone.
void showDrmCursorInPeer(DrmCursor* cursor, ComponentPeer* peer);

// The screen under the mouse shows the cursor of the window under the mouse.
void updateCursorUnderMouse();

// Forgets the cached cursor; the display does this when it closes.
void clearDrmCursorCache();

} // namespace juce
