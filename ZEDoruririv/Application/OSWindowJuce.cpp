#include "Application/OSWindowJuce.h"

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
    setContentNonOwned(&mSurface, false);
    mSurface.setSize(size.width, size.height);
    setContentComponentSize(size.width, size.height);
    addToDesktop(getDesktopWindowStyleFlags());
}

OSWindow::~OSWindow()
{
    clearContentComponent();
    if (mRootWindow)
        mRootWindow->SetOSWindow(nullptr);
}

void OSWindow::Surface::resized()
{
    if (mOwner.mRootWindow)
        mOwner.mRootWindow->SetSize(SizeT<int>(getWidth(), getHeight()));
}

void OSWindow::Invalidate(const RectT<int>& area)
{
    const juce::MessageManagerLock lock;
    mSurface.repaint(area.x, area.y, area.width, area.height);
}

void OSWindow::PaintRoot(juce::Graphics& g)
{
    auto* context = dynamic_cast<LJUCERenderContextInfo*>(mContext.Get());
    if (!context)
        return;
    const juce::Rectangle<int> clip = g.getClipBounds();
    context->bounds = RectT<int>(0, 0, mSurface.getWidth(), mSurface.getHeight());
    context->region.Clear();
    mRootWindow->TakeInvalidRegion(context->region);
    context->region.AddRect(clip.getX(), clip.getY(), clip.getRight(), clip.getBottom());
    context->region.Normalize();
    context->SetGraphics(&g);
    mRenderer->RenderStart(mContext);
    mRootWindow->Render(context->region);
    mRenderer->RenderFinish(mContext);
    context->SetGraphics(nullptr);
    ++mPaints;
}

void OSWindow::closeButtonPressed()
{
    LNotificationClient::PostNotification("NID_APP_EXIT_REQ", RCPtr<LRefCountedObject>(),
                                          LNotificationCenterManager::GetDefaultCenter());
}

juce::ComponentPeer* OSWindow::createNewPeer(int styleFlags, void* nativeWindowToAttachTo)
{
    if (juce::FbWindow::IsFramebufferSelected())
        return new juce::LinuxFbComponentPeer(*this, styleFlags);
    return juce::DocumentWindow::createNewPeer(styleFlags, nativeWindowToAttachTo);
}

} // namespace NX
