#pragma once
// The framework's own control classes as skins name them ("Framework.…"):
// the frame registers them with the control factory during its start-up,
// before the application registers its own names.

#include "ControlBase/ControlFactory.h"

namespace NX {

// One creator per framework control class; several names share one. The
// slots start with the standard widgets that exist; a slot without a widget
// builds a plain control, which keeps a skin that names it laid out and
// drawable.
struct FrameworkCreators {
    using Creator = LControlFactory::Creator;

    FrameworkCreators();

    Creator button;
    Creator listBoxItem;
    Creator listBox;
    Creator checkedListBox;
    Creator checkedListBoxItem;
    Creator multiColumnListBox;
    Creator scrollbar;
    Creator panel;
    Creator comboBox;
    Creator checkedComboBox;
    Creator comboSlider;
    Creator slider;
    Creator knob;
    Creator tabControl;
    Creator label;
    Creator textBox;
    Creator numericUpDown;
    Creator toolTip;
    Creator popupMenu;
    Creator menuListBoxItem;
    Creator comboMenu;
    Creator mainMenu;
    Creator fileDropper;
    Creator statusBar;
    Creator splitterH;
    Creator splitterV;
    Creator levelMeter;
    Creator progressBar;
    Creator treeView;
    Creator treeViewItem;
    Creator centeredSlider;
};

struct FrameworkControlName {
    const char* name;
    FrameworkCreators::Creator FrameworkCreators::*creator;
    // The line the failure text of this registration names.
    int line;
};

// The registration table in registration order.
const FrameworkControlName* GetFrameworkControlNames(uint32_t& count);

// Registers every name in table order. A failed registration throws the
// failed-result exception naming that row's line; later rows stay unregistered.
void RegisterFrameworkCreators(LControlFactory& factory, const FrameworkCreators& creators);

} // namespace NX
