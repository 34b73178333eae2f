#pragma once
// The OS window of one root window: a JUCE top-level window that owns the
// root window, its renderer and its render context. A paint renders the
// root window's invalid area plus the paint's clip into the context's
// persistent surface and copies exactly that area to the window. The close
// button of the main window asks the application to exit, that of any other
// window asks its root window to close. Mouse and key callbacks reach the
// root window with the framework's flags; wheel movements do not. The window
// lives on the framebuffer back-end when it is selected, else on JUCE's
// stock peer (X11).

#include "Application/FrameworkApp.h"
#include "ControlBase/WindowOSServices.h"
#include "JuceBackend/FbKeyboard.h"
#include "Renderer/JUCE/JUCERenderContextInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace NX {

class OSWindow : public juce::DocumentWindow, public juce::SystemKeyHandler, public IWindowOSServices {
public:
    OSWindow(const RCPtr<IRootWindow>& rootWindow, const juce::String& title, const SizeT<int>& size);
    ~OSWindow() override;

    // Any thread: marks the area dirty and asks JUCE for a repaint.
    void Invalidate(const RectT<int>& area) { InvalidateRect(area); }

    void SetWindowText(const StringT<char, unsigned short>& text) override;
    // Any thread.
    void Invalidate() override;
    void InvalidateRect(const RectT<int>& area) override;
    RectT<int> GetClientRect() override;
    PointT<int> ScreenToClient(const PointT<int>& point) const override;
    PointT<int> ClientToScreen(const PointT<int>& point) const override;
    void MoveWindow(const RectT<int>& bounds) override { setBounds(bounds.x, bounds.y, bounds.width, bounds.height); }
    // Show commands 0..11 of the framework: hide, restore, minimise, full
    // screen, to front without focus, show; others do nothing.
    void ShowWindow(unsigned command) override;
    void UpdateWindow() override { repaint(); }
    void Activate() override { toFront(true); }
    void CloseWindow(int result) override;
    void BringToFront(bool takeFocus) override { toFront(takeFocus); }
    int RunModalLoop() override;
    bool IsModal() const override { return mIsModal; }
    bool IsActive() const override { return isActiveWindow(); }
    bool HasFocus() const override { return hasKeyboardFocus(true); }
    void SetFocus() override { grabKeyboardFocus(); }
    PointT<int> GetCursorPos() override;
    // The window's cursor before it went back to the normal one.
    juce::MouseCursor ResetCursor();
    // A cursor for this window: JUCE's own for its stock peer, the hardware
    // cursor while the window is on the framebuffer. JUCE 7 gives no way
    // from a juce::MouseCursor back to its shape or image, so the shape or
    // image is handed in and both sides are set from it.
    void SetCursorShape(juce::MouseCursor::StandardCursorType type);
    void SetCursorImage(const juce::Image& image, juce::Point<int> hotspot);
    void* GetNativeHandle() const override;
    // Ends a running modal loop with the result.
    void EndModal(int result);

    const RCPtr<IRootWindow>& GetRootWindow() const { return mRootWindow; }
    const RCPtr<LRenderContextInfo>& GetRenderContext() const { return mContext; }
    int GetPaintCount() const { return mPaints; }
    // True when this window's root window is the application's root window 0.
    bool IsMainWindow() const;
    const PointT<int>& GetLastMousePos() const { return mLastMousePos; }
    // The buttons held as this window saw them, or as JUCE's main mouse
    // source holds them while one is dragging over the window.
    int GetMouseButtons() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override { mouseMove(e); }
    void mouseEnter(const juce::MouseEvent&) override {}
    void mouseExit(const juce::MouseEvent&) override {}
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseMagnify(const juce::MouseEvent&, float) override {}
    // Always false: the key is never reported as consumed.
    bool keyPressed(const juce::KeyPress& key) override;
    void moved() override {}
    void systemPowerKeyPressed() override;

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
    PointT<int> WindowPosition(const juce::MouseEvent& e);

    RCPtr<IRootWindow> mRootWindow;
    RCPtr<LRenderer> mRenderer;
    RCPtr<LRenderContextInfo> mContext;
    Surface mSurface{*this};
    PointT<int> mLastMousePos;
    int mMouseButtons = 0;
    bool mIsModal = false;
    int mPaints = 0;
};

} // namespace NX
