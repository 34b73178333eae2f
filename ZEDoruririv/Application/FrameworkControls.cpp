#include "Application/FrameworkControls.h"

#include "Application/StatusBar.h"
#include "ControlBase/Control.h"
#include "Controls/Button.h"
#include "Controls/ToolTip.h"
#include "Debug/Exception.h"

#include <iterator>

namespace NX {

namespace {

using C = FrameworkCreators;

// Failure texts name the frame's source: the unit's logs are read by those lines.
constexpr const char* kFrameSource = "ZEDoruririv/Application/FrameworkApp";

const FrameworkControlName kNames[] = {
    {"Framework.Button", &C::button, 94},
    {"Framework.OverlayButton", &C::listBoxItem, 97},
    {"Framework.ListBox", &C::listBox, 99},
    {"Framework.listboxNoScroll", &C::listBox, 100},
    {"Framework.ListBoxItem", &C::listBoxItem, 101},
    {"Framework.CheckedListBox", &C::checkedListBox, 102},
    {"Framework.CheckedListBoxItem", &C::checkedListBoxItem, 103},
    {"Framework.ListBoxWithIcons", &C::checkedListBox, 104},
    {"Framework.listbox2ColumnSortable", &C::multiColumnListBox, 105},
    {"Framework.ScrollBar", &C::scrollbar, 106},
    {"Framework.ScrollChannel", &C::panel, 107},
    {"Framework.ComboBox", &C::comboBox, 108},
    {"Framework.ComboTextBox", &C::comboBox, 109},
    {"Framework.CheckedComboBox", &C::checkedComboBox, 110},
    {"Framework.ComboBoxWithIcons", &C::checkedComboBox, 111},
    {"Framework.ComboSlider", &C::comboSlider, 112},
    {"Framework.ComboSlider.DropDownPanel", &C::panel, 113},
    {"Framework.Slider", &C::slider, 114},
    {"Framework.Knob", &C::knob, 115},
    {"Framework.TabControl", &C::tabControl, 116},
    {"Framework.Label", &C::label, 117},
    {"Framework.TextBox", &C::textBox, 118},
    {"Framework.NumericUpDown", &C::numericUpDown, 119},
    {"Framework.Panel", &C::panel, 120},
    {"Framework.ToolTip", &C::toolTip, 121},
    {"Framework.PopupMenu", &C::popupMenu, 122},
    {"Framework.MenuItem", &C::menuListBoxItem, 123},
    {"Framework.ComboMenu", &C::comboMenu, 124},
    {"Framework.MainMenu", &C::mainMenu, 125},
    {"Framework.FileDropper", &C::fileDropper, 126},
    {"Framework.StatusBar", &C::statusBar, 127},
    {"Framework.SplitterH", &C::splitterH, 128},
    {"Framework.SplitterV", &C::splitterV, 129},
    {"Framework.LevelMeter", &C::levelMeter, 130},
    {"Framework.ProgressBar", &C::progressBar, 131},
    {"Framework.TreeView", &C::treeView, 132},
    {"Framework.TreeViewItem", &C::treeViewItem, 133},
    {"Framework.CenteredSlider", &C::centeredSlider, 135},
    {"Framework.CenteredSliderBounds", &C::panel, 136},
};

} // namespace

FrameworkCreators::FrameworkCreators()
{
    for (const FrameworkControlName& row : kNames)
        this->*row.creator = &LControl::Create<LControl>;
    statusBar = &LControl::Create<LStatusBar>;
    button = &LControl::Create<LButton>;
    toolTip = &LControl::Create<LToolTip>;
}

const FrameworkControlName* GetFrameworkControlNames(uint32_t& count)
{
    count = static_cast<uint32_t>(std::size(kNames));
    return kNames;
}

void RegisterFrameworkCreators(LControlFactory& factory, const FrameworkCreators& creators)
{
    for (const FrameworkControlName& row : kNames) {
        const NXRESULT result = factory.RegisterCreator(row.name, creators.*row.creator);
        if (NX_FAILED(result))
            ThrowFailedResult(result, kFrameSource, row.line);
    }
}

} // namespace NX
