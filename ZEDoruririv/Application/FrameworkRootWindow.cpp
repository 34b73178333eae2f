#include "Application/FrameworkRootWindow.h"

#include "Application/OSWindowJuce.h"

namespace NX {

namespace {

RCPtr<LStatusBar> FindStatusBarIn(const RCPtr<LControl>& control)
{
    if (!control)
        return RCPtr<LStatusBar>();
    if (auto* bar = dynamic_cast<LStatusBar*>(control.Get()))
        return RCPtr<LStatusBar>(bar);
    const LControl::ChildControlList& children = control->GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i)
        if (RCPtr<LStatusBar> found = FindStatusBarIn(children.GetAt(i, LControl::kCreationOrder)))
            return found;
    return RCPtr<LStatusBar>();
}

} // namespace

LFrameworkRootWindow::LFrameworkRootWindow(const RCPtr<LRenderer>& renderer)
    : mRoot(LRootWindow::Create(renderer, nullptr))
{
}

LFrameworkRootWindow::~LFrameworkRootWindow()
{
    mRoot->DetachOSServices();
}

RCPtr<LStatusBar> LFrameworkRootWindow::FindStatusBar() const
{
    return FindStatusBarIn(mRoot->GetRootControl());
}

RCPtr<IStatusBar> LFrameworkRootWindow::GetStatusBar() const
{
    const RCPtr<LStatusBar> bar = FindStatusBar();
    return RCPtr<IStatusBar>(bar.Get());
}

bool LFrameworkRootWindow::ProcessPendingWork(bool idle)
{
    if (const RCPtr<LStatusBar> bar = FindStatusBar())
        bar->ProcessQueue();
    return mRoot->ProcessEvents(idle ? 1 : 0) != 0;
}

SizeT<int> LFrameworkRootWindow::GetClientSize() const
{
    const IntPoint size = mRoot->GetLayoutClientSize();
    return SizeT<int>(size.x, size.y);
}

void LFrameworkRootWindow::SetOSWindow(OSWindow* window)
{
    mWindow = window;
    mRoot->SetOSServices(window);
    if (window)
        mRoot->GetBounds();
}

void LFrameworkRootWindow::Remember(const PointT<int>& position, int keyFlags)
{
    mMousePosition = position;
    mModifierState = keyFlags;
}

void LFrameworkRootWindow::ProcessMouseMove(const PointT<int>& position, int keyFlags, int source)
{
    Remember(position, keyFlags);
    mRoot->OnMouseMove(IntPoint{position.x, position.y}, static_cast<uint32_t>(keyFlags), static_cast<uint32_t>(source));
}

void LFrameworkRootWindow::ProcessMouseButton(int kind, int button, int keyFlags, const PointT<int>& position,
                                              int source)
{
    Remember(position, keyFlags);
    mRoot->OnMouseButton(kind, static_cast<uint32_t>(button), static_cast<uint32_t>(keyFlags),
                         IntPoint{position.x, position.y}, static_cast<uint32_t>(source));
}

void LFrameworkRootWindow::ProcessKey(const RCPtr<LWindowKeyParam>& key)
{
    if (!key)
        return;
    KeyCode code;
    code.code = key->GetValue();
    code.flag = key->GetRecord().modifiers;
    mRoot->DispatchKey(RCPtr<LKeyParam>(new LKeyParam(code, true)));
}

NXRESULT LFrameworkRootWindow::ReapplySkin(LControlFactory& factory)
{
    const RCPtr<LControl>& control = mRoot->GetRootControl();
    return control ? factory.ApplySkinToControl(control) : NX_OK;
}

} // namespace NX
