#pragma once

#include "Orvane/ViewControllerInterfaces.h"

#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/StateMap/StateNode.h"

#include <memory>
#include <vector>

// The main-screen layouts the skin lays out from, under "/GUI/Views": the
// selected layout ("View": "Default" or "Collapsed") and, per layout, whether
// the mixer, pad and effect panels show. QML binds only to the fixed paths
// "/GUI/Views/ShowMixer", "ShowPads" and "ShowFx": redirects that forward to
// the active layout's flags, so that switching the layout swaps what they
// read and write. Each layout's flags are kept with the GUI state.
//
// Main thread only; made once by the GUI and released with it.
class OrvaneView : public StateNode
{
public:
    // Builds the node under the views node and watches "/GUI/Views/View".
    OrvaneView(StateNode* views, const std::string& name, kiv::refptr<StateMap> map);
    ~OrvaneView() override;

    // The layout's three flags, created persisted (ShowMixer, ShowPads, ShowFx).
    virtual void createViewProperties() = 0;
    // Points the three redirects at this layout's flags.
    void activate();

    // "/GUI/Views/View" selects a layout by name: the one named activates.
    void stateChanged(Property* property) override;

    const std::vector<kiv::refptr<Property>>& viewProperties() const { return m_viewProperties; }

protected:
    void createFlags(bool editable);

private:
    kiv::refptr<Property> m_viewSelection;
    std::vector<kiv::refptr<Property>> m_viewProperties;
};

class DefaultView : public OrvaneView
{
public:
    DefaultView(StateNode* views, kiv::refptr<StateMap> map);
    void createViewProperties() override;
};

// Its flags are fixed for the user: they are created not editable.
class CollapsedView : public OrvaneView
{
public:
    CollapsedView(StateNode* views, kiv::refptr<StateMap> map);
    void createViewProperties() override;
};

// "/GUI/Views": the two layouts, the selection and the redirects. While the
// loop-region drag mode ("/GUI/LoopRegionDragMode") is on, the pads show; a
// pad panel that the drag mode opened closes when it ends, one the user had
// open stays.
class OrvaneViews : public StateNode
{
public:
    OrvaneViews(StateNode* gui, kiv::refptr<StateMap> map);
    ~OrvaneViews() override;

    void stateChanged(Property* property) override;

    OrvaneView* defaultView() const { return m_defaultView.get(); }
    OrvaneView* collapsedView() const { return m_collapsedView.get(); }

private:
    kiv::refptr<CollapsedView> m_collapsedView;
    kiv::refptr<DefaultView> m_defaultView;
    kiv::refptr<Property> m_viewSelection;
    kiv::refptr<RedirectProperty> m_showMixer;
    kiv::refptr<RedirectProperty> m_showPads;
    kiv::refptr<RedirectProperty> m_showFx;
    kiv::refptr<Property> m_loopRegionDragMode;
    bool m_padsForced = false;
};

class SplashScreenControllerInterface;

// What QML reaches through the GUI window's "views": the effect-panel, splash
// screen and quick browser-source controllers, each owned here and null on
// products without it. idle() runs every application idle tick.
class ViewsController : public ViewsControllerInterface
{
    Q_OBJECT

public:
    explicit ViewsController(QObject* parent = nullptr);
    ~ViewsController() override;

    virtual void idle();

    EmbeddedDJFxViewControllerInterface* embeddedDJFx() const override { return m_embeddedDJFx.get(); }
    SplashScreenControllerInterface* splashScreenController() const override { return m_splashScreen.get(); }
    QuickBrowserSourceMenuViewControllerInterface* quickBrowserSourceMenu() const override
    {
        return m_quickBrowserSourceMenu.get();
    }

    // Set once by the GUI while it sets up, never changed afterwards.
    void setSplashScreenController(std::unique_ptr<SplashScreenControllerInterface> controller);

private:
    // Members in the reverse of their destruction order.
    std::unique_ptr<EmbeddedDJFxViewControllerInterface> m_embeddedDJFx;
    std::unique_ptr<SplashScreenControllerInterface> m_splashScreen;
    std::unique_ptr<NavigationInterface> m_browserSourceNavigation;
    std::unique_ptr<QuickBrowserSourceMenuViewControllerInterface> m_quickBrowserSourceMenu;
};
