#include "Orvane/OrvaneViews.h"

#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QString>

namespace
{
const char* const kViewPath = "/GUI/Views/View";
const char* const kFlagNames[] = {"ShowMixer", "ShowPads", "ShowFx"};
} // namespace

OrvaneView::OrvaneView(StateNode* views, const std::string& name, kiv::refptr<StateMap> map)
    : StateNode(views, name, map)
{
    m_viewSelection = map->getProperty(kViewPath);
    m_viewSelection->addObserver(this);
}

OrvaneView::~OrvaneView()
{
    if (m_viewSelection)
        m_viewSelection->removeObserver(this);
    m_viewProperties.clear();
    m_viewSelection.reset();
}

void OrvaneView::createFlags(bool editable)
{
    for (const char* name : kFlagNames) {
        const kiv::refptr<Property> flag = createProperty(name, State::makeTwoState("Visible", "Invisible", 0), Listed);
        m_viewProperties.push_back(flag);
        if (!editable) {
            if (const auto translator = flag->getTranslator<TwoStateTranslator>())
                translator->setEditable(false);
        }
    }
}

void OrvaneView::activate()
{
    const kiv::refptr<StateMap> map = stateMap();
    const std::string marker = "/" + getName() + "/";
    for (const kiv::refptr<Property>& flag : m_viewProperties) {
        std::string redirectPath = flag->path();
        for (size_t at = redirectPath.find(marker); at != std::string::npos; at = redirectPath.find(marker, at + 1))
            redirectPath.replace(at, marker.size(), "/");
        getRedirectProperty(map.get(), redirectPath)->retarget(flag->path());
    }
}

void OrvaneView::stateChanged(Property* property)
{
    if (property != m_viewSelection.get())
        return;
    const auto selection = property->getTranslator<StringListTranslator>();
    if (selection && selection->string().toUtf8() == QByteArray::fromStdString(getName()))
        activate();
}

DefaultView::DefaultView(StateNode* views, kiv::refptr<StateMap> map)
    : OrvaneView(views, "Default", std::move(map))
{
}

void DefaultView::createViewProperties()
{
    createFlags(true);
}

CollapsedView::CollapsedView(StateNode* views, kiv::refptr<StateMap> map)
    : OrvaneView(views, "Collapsed", std::move(map))
{
}

void CollapsedView::createViewProperties()
{
    createFlags(false);
}

OrvaneViews::OrvaneViews(StateNode* gui, kiv::refptr<StateMap> map)
    : StateNode(gui, "Views", map)
{
    m_collapsedView = kiv::makeRef<CollapsedView>(this, map);
    m_collapsedView->createViewProperties();
    m_defaultView = kiv::makeRef<DefaultView>(this, map);
    m_defaultView->createViewProperties();

    const QStringList names{QString::fromStdString(m_defaultView->getName()),
                            QString::fromStdString(m_collapsedView->getName())};
    m_viewSelection = createProperty("View", State::fromQStringListWithIndex(names, 0, 0, 0), Observe | Listed);
    const auto selection = m_viewSelection->getTranslator<StringListTranslator>();
    const int index = selection ? selection->index() : -1;
    if (index == 0)
        m_defaultView->activate();
    else if (index == 1)
        m_collapsedView->activate();

    m_loopRegionDragMode = map->getProperty("/GUI/LoopRegionDragMode");
    m_loopRegionDragMode->addObserver(this);
    m_showMixer = getRedirectProperty(map.get(), "/GUI/Views/ShowMixer");
    m_showPads = getRedirectProperty(map.get(), "/GUI/Views/ShowPads");
    m_showFx = getRedirectProperty(map.get(), "/GUI/Views/ShowFx");
}

OrvaneViews::~OrvaneViews()
{
    if (m_loopRegionDragMode)
        m_loopRegionDragMode->removeObserver(this);
    m_loopRegionDragMode.reset();
    m_showFx.reset();
    m_showPads.reset();
    m_showMixer.reset();
    m_viewSelection.reset();
    m_defaultView.reset();
    m_collapsedView.reset();
}

void OrvaneViews::stateChanged(Property* property)
{
    if (property != m_loopRegionDragMode.get())
        return;
    Property* showPads = m_showPads.get();
    const auto pads = showPads ? showPads->getTranslator<TwoStateTranslator>() : kiv::refptr<TwoStateTranslator>();
    const auto dragMode = property->getTranslator<TwoStateTranslator>();
    if (!pads || !dragMode)
        return;
    if (dragMode->state()) {
        if (pads->state())
            return;
        m_padsForced = true;
        pads->toggle(true);
    } else {
        if (!pads->state() || !m_padsForced)
            return;
        m_padsForced = false;
        pads->toggle(false);
    }
}

ViewsController::ViewsController(QObject* parent)
    : ViewsControllerInterface(parent)
{
}

ViewsController::~ViewsController()
{
    m_quickBrowserSourceMenu.reset();
    m_browserSourceNavigation.reset();
    m_splashScreen.reset();
    m_embeddedDJFx.reset();
}

void ViewsController::setSplashScreenController(std::unique_ptr<SplashScreenControllerInterface> controller)
{
    m_splashScreen = std::move(controller);
}

void ViewsController::idle()
{
    // The effect panels' controller comes with the effect views; the browser
    // sources take no idle call.
    if (m_splashScreen)
        m_splashScreen->tick();
}
