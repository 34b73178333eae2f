#pragma once
// The OS window of one root window: a JUCE top-level window that owns the
// root window, its renderer and its render context. A paint renders the
// root window's invalid area plus the paint's clip into the context's
// persistent surface and copies exactly that area to the window. The close
// button asks the application to exit. The window lives on the framebuffer
// back-end when it is selected, else on JUCE's stock peer (X11).

#include "Application/FrameworkApp.h"
#include "Renderer/JUCE/JUCERenderContextInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace NX {

class OSWindow : public juce::DocumentWindow {
public:
    OSWindow(const RCPtr<IRootWindow>& rootWindow, const juce::String& title, const SizeT<int>& size);
    ~OSWindow() override;

    // Any thread: marks the area dirty and asks JUCE for a repaint.
    void Invalidate(const RectT<int>& area);
    void UpdateWindow() { repaint(); }
    bool IsActive() const { return isActiveWindow(); }

    const RCPtr<IRootWindow>& GetRootWindow() const { return mRootWindow; }
    const RCPtr<LRenderContextInfo>& GetRenderContext() const { return mContext; }
    int GetPaintCount() const { return mPaints; }

    void closeButtonPressed() override;
    juce::ComponentPeer* createNewPeer(int styleFlags, void* nativeWindowToAttachTo) override;

private:
    class Surface : public juce::Component {
    public:
        explicit Surface(OSWindow& owner) : mOwner(owner) { setOpaque(true); }
        void paint(juce::Graphics& g) override { mOwner.PaintRoot(g); }
        void resized() override;

    private:
        OSWindow& mOwner;
    };

    void PaintRoot(juce::Graphics& g);

    RCPtr<IRootWindow> mRootWindow;
    RCPtr<LRenderer> mRenderer;
    RCPtr<LRenderContextInfo> mContext;
    Surface mSurface{*this};
    int mPaints = 0;
};

} // namespace NX
