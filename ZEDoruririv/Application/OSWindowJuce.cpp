#include "Application/OSWindowJuce.h"

#include "Debug/Assert.h"
#include "Debug/DebugTracer.h"
#include "JuceBackend/DrmCursorHooks.h"
#include "JuceBackend/LinuxFbComponentPeer.h"
#include "Notification/NotificationDistributor.h"

namespace NX {

OSWindow::OSWindow(const RCPtr<IRootWindow>& rootWindow, const juce::String& title, const SizeT<int>& size)
    // Not on the desktop yet: a peer made inside the base constructor would
    // not be chosen by this class's createNewPeer.
    : juce::DocumentWindow(title, juce::Colours::black, juce::DocumentWindow::closeButton, false), mRootWindow(rootWindow)
{
    mRenderer = mRootWindow->GetRenderer();
    mRenderer->CreateRenderContext(RectT<int>(0, 0, size.width, size.height), this, false, mContext);
    mRootWindow->SetOSWindow(this);
    setUsingNativeTitleBar(true);
    setRepaintsOnMouseActivity(false);
    setContentNonOwned(&mSurface, false);
    // The surface covers the whole window: its mouse events are the window's.
    mSurface.addMouseListener(this, false);
    mSurface.setSize(size.width, size.height);
    setContentComponentSize(size.width, size.height);
    addToDesktop(getDesktopWindowStyleFlags());
}

OSWindow::~OSWindow()
{
    if (LFrameworkApp* app = LFrameworkApp::GetRunning(); app && mRootWindow)
        app->RemoveRootWindow(mRootWindow);
    mSurface.removeMouseListener(this);
    clearContentComponent();
    if (mRootWindow)
        mRootWindow->SetOSWindow(nullptr);
}

void OSWindow::Surface::resized()
{
    if (!mOwner.mRootWindow)
        return;
    mOwner.mRootWindow->SetSize(SizeT<int>(getWidth(), getHeight()));
    if (mOwner.mContext)
        mOwner.mContext->bounds = RectT<int>(0, 0, getWidth(), getHeight());
}

juce::MouseCursor OSWindow::ResetCursor()
{
    // One slot for the whole process, as the busy indicator expects.
    static juce::MouseCursor previous;
    previous = getMouseCursor();
    SetCursorShape(juce::MouseCursor::NormalCursor);
    return previous;
}

void OSWindow::SetCursorShape(juce::MouseCursor::StandardCursorType type)
{
    setMouseCursor(type);
    if (auto* peer = dynamic_cast<juce::LinuxFbComponentPeer*>(getPeer()))
        juce::showDrmCursorInPeer(juce::createStandardDrmCursor(type).get(), peer);
}

void OSWindow::SetCursorImage(const juce::Image& image, juce::Point<int> hotspot)
{
    setMouseCursor(juce::MouseCursor(image, hotspot.x, hotspot.y));
    if (auto* peer = dynamic_cast<juce::LinuxFbComponentPeer*>(getPeer()))
        juce::showDrmCursorInPeer(juce::createDrmCursor(image, hotspot).get(), peer);
}

void OSWindow::InvalidateRect(const RectT<int>& area)
{
    const juce::MessageManagerLock lock;
    mSurface.repaint(area.x, area.y, area.width, area.height);
}

void OSWindow::Invalidate()
{
    const juce::MessageManagerLock lock;
    mSurface.repaint();
}

void OSWindow::SetWindowText(const StringT<char, unsigned short>& text)
{
    setName(juce::String::fromUTF8(text.GetCStr()));
}

PointT<int> OSWindow::ScreenToClient(const PointT<int>& point) const
{
    const juce::Point<int> local = getLocalPoint(nullptr, juce::Point<int>(point.x, point.y));
    return PointT<int>(local.x, local.y);
}

PointT<int> OSWindow::ClientToScreen(const PointT<int>& point) const
{
    const juce::Point<int> screen = localPointToGlobal(juce::Point<int>(point.x, point.y));
    return PointT<int>(screen.x, screen.y);
}

PointT<int> OSWindow::GetCursorPos()
{
    const juce::Point<float> screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const juce::Point<float> local = getLocalPoint(nullptr, screen);
    mLastMousePos = PointT<int>(static_cast<int>(local.x), static_cast<int>(local.y));
    return mLastMousePos;
}

void* OSWindow::GetNativeHandle() const
{
    juce::ComponentPeer* peer = getPeer();
    return peer ? peer->getNativeHandle() : nullptr;
}

int OSWindow::RunModalLoop()
{
    mIsModal = true;
    const int result = runModalLoop();
    mIsModal = false;
    return result;
}

void OSWindow::EndModal(int result)
{
    if (mIsModal)
        exitModalState(result);
}

void OSWindow::CloseWindow(int result)
{
    EndModal(result);
    setVisible(false);
}

void OSWindow::PaintRoot(juce::Graphics& g)
{
    auto* context = dynamic_cast<LJUCERenderContextInfo*>(mContext.Get());
    if (!context)
        return;
    const juce::Rectangle<int> clip = g.getClipBounds();
    const int width = mSurface.getWidth(), height = mSurface.getHeight();
    context->bounds = RectT<int>(0, 0, width, height);
    RgnLight invalid;
    mRootWindow->TakeInvalidRegion(invalid);
    context->region.Clear();
    context->region.CopyFrom(invalid);
    context->region.AddRect(clip.getX(), clip.getY(), clip.getRight(), clip.getBottom());
    context->region.Normalize();
    context->SetGraphics(&g);
    if (mRenderer->RenderStart(mContext) < 0)
        NX_JASSERTFALSE;
    // The finish step copies the whole region from the buffered surface, so
    // only what the root window marked invalid needs drawing, unless the
    // region is the whole window anyway.
    RgnLight::Rect only;
    const bool whole = context->region.GetRectCount() == 1 && context->region.GetBounds(only)
                       && only == RgnLight::Rect{0, 0, width, height};
    mRootWindow->Render(whole ? context->region : invalid);
    if (mRenderer->RenderFinish(mContext) < 0)
        NX_JASSERTFALSE;
    context->SetGraphics(nullptr);
    context->region.Clear();
    ++mPaints;
}

void OSWindow::ShowWindow(unsigned command)
{
    switch (command) {
    case 0:
        setVisible(false);
        break;
    case 1:
        setFullScreen(false);
        break;
    case 2:
    case 7:
    case 11:
        setMinimised(true);
        break;
    case 3:
        setFullScreen(true);
        break;
    case 4:
    case 8:
        toFront(false);
        break;
    case 5:
    case 10:
        setVisible(true);
        break;
    case 9:
        if (isMinimised())
            setMinimised(false);
        else if (isFullScreen())
            setFullScreen(false);
        else
            setVisible(true);
        break;
    default:
        break;
    }
}

RectT<int> OSWindow::GetClientRect()
{
    const juce::BorderSize<int> border = getBorderThickness();
    return RectT<int>(0, 0, getWidth() - border.getLeftAndRight(),
                      getHeight() - getTitleBarHeight() - border.getTopAndBottom());
}

bool OSWindow::IsMainWindow() const
{
    LFrameworkApp* app = LFrameworkApp::GetRunning();
    return mRootWindow && app && app->GetRootWindow(0).Get() == mRootWindow.Get();
}

void OSWindow::closeButtonPressed()
{
    if (!IsMainWindow()) {
        if (mRootWindow)
            mRootWindow->RequestClose(2);
        return;
    }
    LNotificationClient::PostNotification("NID_APP_EXIT_REQ", RCPtr<LRefCountedObject>(),
                                          LNotificationCenterManager::GetDefaultCenter());
}

void OSWindow::systemPowerKeyPressed()
{
    NX_TRACE(-1, "OSWindow::systemPowerKeyPressed");
    if (IsMainWindow())
        LFrameworkApp::GetRunning()->OnPowerButtonPressed();
}

PointT<int> OSWindow::WindowPosition(const juce::MouseEvent& e)
{
    const juce::MouseEvent own = e.getEventRelativeTo(this);
    mLastMousePos = PointT<int>(own.x, own.y);
    return mLastMousePos;
}

void OSWindow::mouseMove(const juce::MouseEvent& e)
{
    const PointT<int> position = WindowPosition(e);
    if (mRootWindow)
        mRootWindow->ProcessMouseMove(position, MouseKeyFlagsOf(e.mods.getRawFlags()), e.source.getIndex());
}

void OSWindow::mouseDown(const juce::MouseEvent& e)
{
    const int button = MouseButtonOf(e.mods.getRawFlags());
    mMouseButtons |= button;
    const PointT<int> position = WindowPosition(e);
    if (!mRootWindow)
        return;
    if (!mRootWindow->HasFocusedControl())
        setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    mRootWindow->ProcessMouseButton(kMouseButtonDown, button, MouseKeyFlagsOf(e.mods.getRawFlags()), position,
                                    e.source.getIndex());
}

void OSWindow::mouseUp(const juce::MouseEvent& e)
{
    // JUCE's release event still holds the released button.
    const int button = MouseButtonOf(e.mods.getRawFlags());
    mMouseButtons &= ~button;
    const PointT<int> position = WindowPosition(e);
    if (mRootWindow)
        mRootWindow->ProcessMouseButton(kMouseButtonUp, button, MouseKeyFlagsOf(e.mods.getRawFlags()), position,
                                        e.source.getIndex());
}

void OSWindow::mouseDoubleClick(const juce::MouseEvent& e)
{
    const PointT<int> position = WindowPosition(e);
    if (mRootWindow)
        mRootWindow->ProcessMouseButton(kMouseButtonDoubleClick, MouseButtonOf(e.mods.getRawFlags()),
                                        MouseKeyFlagsOf(e.mods.getRawFlags()), position, e.source.getIndex());
}

int OSWindow::GetMouseButtons()
{
    if (!IsActive())
        NX_JASSERTFALSE;
    if (isMouseButtonDown())
        mMouseButtons = MouseButtonsHeldOf(juce::Desktop::getInstance().getMainMouseSource().getCurrentModifiers().getRawFlags());
    return mMouseButtons;
}

bool OSWindow::keyPressed(const juce::KeyPress& key)
{
    if (!mRootWindow)
        return false;
    const auto records = KeyPressRecords(key.getKeyCode(), static_cast<uint32_t>(key.getTextCharacter()),
                                         key.getModifiers().getRawFlags());
    mRootWindow->ProcessKey(RCPtr<LWindowKeyParam>(new LWindowKeyParam(records.first, 1)));
    mRootWindow->ProcessKey(RCPtr<LWindowKeyParam>(new LWindowKeyParam(records.second, 1)));
    return false;
}

juce::ComponentPeer* OSWindow::createNewPeer(int styleFlags, void* nativeWindowToAttachTo)
{
    if (juce::FbWindow::IsFramebufferSelected())
        return new juce::LinuxFbComponentPeer(*this, styleFlags);
    return juce::DocumentWindow::createNewPeer(styleFlags, nativeWindowToAttachTo);
}

} // namespace NX
