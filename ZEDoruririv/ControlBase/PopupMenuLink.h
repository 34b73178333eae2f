#pragma once
// What a control asks of the popup menu it opens as its context menu. The
// popup menu widget implements it beside its control base, so the control
// core opens menus without knowing the widget library above it.

#include "ControlBase/MenuDescriptor.h"
#include "Debug/Exception.h"

namespace NX {

class IPopupMenu {
public:
    virtual NXRESULT SetMenu(const RCPtr<LMenuDescriptor>& menu) = 0;
    // Places and shows the menu; it removes itself once dismissed.
    virtual NXRESULT Popup() = 0;

protected:
    ~IPopupMenu() = default;
};

} // namespace NX
