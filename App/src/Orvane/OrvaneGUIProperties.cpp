// The pure user-interface state below "/GUI": which panels show, the editing
// overlays per deck and the preferences of the window itself. The table holds
// what is kept between runs (Listed) and what each run starts from afresh
// (ForceDefault), so a panel left open never reopens by itself.
#include "Orvane/OrvaneGUI.h"

#include "Orvane/Configuration.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QQmlContext>
#include <QQmlEngine>

#include <cstring>

namespace
{
// Two-state texts are given in the order false, true.
struct GuiFlag
{
    const char* name;
    const char* offText;
    const char* onText;
    bool preference; // starts true
    bool observed;
    bool persisted;
};

// The flags before "ShowDriveMigrationDialog", in creation order.
constexpr GuiFlag kLeadingFlags[] = {
    {"EcoMode", "Off", "On", false, true, true},
    {"ShowDeckAssignment", "No", "Yes", true, true, true},
    {"LearnMode", "Disabled", "Enabled", false, false, false},
    {"TooltipMode", "Disabled", "Enabled", true, true, true},
    {"ForceTooltips", "No", "Yes", false, true, true},
    {"ShowTrackInfo", "Visible", "Invisible", false, false, false},
    {"ShowPreferences", "Visible", "Invisible", false, false, false},
    {"ShowAbout", "Visible", "Invisible", false, false, false},
    {"ShowQuickPreferences", "Visible", "Invisible", false, false, false},
    {"ShowDeviceView", "Visible", "Hidden", true, false, true},
    {"ShowPrepareArea", "Visible", "Hidden", true, false, true},
    {"ShowFilterBoxes", "No", "Yes", true, false, true},
    {"ShowBrowseView", "Hide", "Show", false, false, false},
    {"ShowWifiView", "No", "Yes", true, false, true},
    {"ShowWifiLogin", "No", "Yes", true, false, true},
    {"ShowStreamingView", "Hide", "Show", false, false, false},
};

constexpr const char* kLayoutProducts[] = {"TB31", "TB36", "TF31", "WM58"};
constexpr const char* kPerDeckFlags[] = {"TrackDeckEditBPM", "TrackDeckEditLoopIn", "TrackDeckEditLoopOut",
                                         "ShowCueEdit", "ShowKeyChangeBar"};

int flagsOf(bool observed, bool persisted)
{
    return (observed ? StateNode::Observe : 0) | (persisted ? StateNode::Listed : StateNode::ForceDefault);
}

} // namespace

kiv::refptr<Property> OrvaneGUI::createFlag(const char* name, const char* offText, const char* onText, bool on,
                                            int flags)
{
    return createProperty(name, on ? State::makeTwoStatePreference(offText, onText)
                                   : State::makeTwoState(offText, onText, 0),
                          flags);
}

void OrvaneGUI::createGuiProperties()
{
    StateMap* map = stateMap().get();
    for (const GuiFlag& flag : kLeadingFlags) {
        const kiv::refptr<Property> property =
            createFlag(flag.name, flag.offText, flag.onText, flag.preference, flagsOf(flag.observed, flag.persisted));
        m_guiProperties[flag.name] = property;
        if (std::strcmp(flag.name, "EcoMode") == 0) {
            // A stored eco mode takes effect before the first frame.
            stateChanged(property.get());
        } else if (std::strcmp(flag.name, "LearnMode") == 0) {
            m_midiDevices = map->getProperty("/Client/Assignments/MidiDevices");
            m_midiDevices->addObserver(this);
        } else if (std::strcmp(flag.name, "ForceTooltips") == 0) {
            m_tooltipsEnabled = flagState("TooltipMode") || flagState("ForceTooltips");
        }
    }
    createProperty("ShowDriveMigrationDialog", State::makeInteger(0, 0, 2), ForceDefault);
    createProperty("DriveMigrationDialogDriveName", State::makeString(), ForceDefault);
    if (Configuration::boolFromText(StateMap::getPropertyString(map, "/Configuration/HasMainMenu")))
        createFlag("ShowMainMenu", "Hide", "Show", false, ForceDefault);

    const QString product = Configuration::name(map);
    for (const char* code : kLayoutProducts) {
        if (product != QLatin1String(code))
            continue;
        const QStringList layouts{QStringLiteral("VerticalWaveforms"), QStringLiteral("HorizontalWaveforms")};
        createProperty("MainViewLayouts", State::fromQStringListWithIndex(layouts, 0, 0, 0), Listed);
        QQmlContext* context = m_view->engine()->rootContext();
        context->setContextProperty(QStringLiteral("MainViewLayoutsVerticalWaveforms"), layouts[0]);
        context->setContextProperty(QStringLiteral("MainViewLayoutsHorizontalWaveforms"), layouts[1]);
        break;
    }

    m_guiProperties["SongEditMode"] = createFlag("SongEditMode", "No", "Yes", false, Observe | ForceDefault);
    createFlag("EjectDatabaseSource", "Visible", "Invisible", false, ForceDefault);
    createProperty("AskToLoadProfile", State::makeAction("Idle", "Trigger"), ForceDefault);
    createProperty("FinshedLoadingProfile", State::makeAction("", ""), ForceDefault);
    m_qmlWarnings = createProperty("QmlWarnings", State::makeString(), ForceDefault);
    // One drive: it is chosen already, so the source picker starts closed.
    const auto devices =
        map->getProperty("/Client/Librarian/DevicesController/Devices")->getTranslator<StringListTranslator>();
    const bool oneDevice = devices && devices->numEntries() == 1;
    m_guiProperties["SelectDatabaseSource"] =
        createFlag("SelectDatabaseSource", "Visible", "Invisible", !oneDevice, Observe | ForceDefault);
    m_guiProperties["RecordingView"] = createFlag("RecordingView", "Visible", "Invisible", false, Observe | ForceDefault);
    createFlag("ShowGigTimer", "Visible", "Invisible", false, ForceDefault);
    m_guiProperties["LoopRegionDragMode"] =
        createFlag("LoopRegionDragMode", "Visible", "Invisible", false, Observe | ForceDefault);
    const bool fullScreen =
        Configuration::boolFromText(StateMap::getPropertyString(map, "/Configuration/LaunchFullScreen"));
    m_guiProperties["FullScreenActive"] = createFlag("FullScreenActive", "No", "Yes", fullScreen, Observe | Listed);
    createProperty("ShowFirmwareUpdateAvailable", State::makeAction("", ""), ForceDefault);
    createProperty("ShowRemoteDeckPicker", State::makeAction("", ""), ForceDefault);
}

void OrvaneGUI::createDeckEditProperties(unsigned decks)
{
    for (unsigned deck = 1; deck <= decks; ++deck) {
        for (const char* name : kPerDeckFlags)
            createFlag((std::string(name) + std::to_string(deck)).c_str(), "Invisible", "Visible", false, ForceDefault);
    }
}

bool OrvaneGUI::flagState(const char* name) const
{
    const auto found = m_guiProperties.find(name);
    if (found == m_guiProperties.end() || !found->second)
        return false;
    const auto flag = found->second->getTranslator<TwoStateTranslator>();
    return flag && flag->state();
}
