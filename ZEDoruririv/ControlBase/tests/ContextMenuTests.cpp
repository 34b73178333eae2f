// Context menus: the commands of a menu reach the client of the hot-key table
// that binds them, a menu replaced takes its handlers along, a right click
// opens the skin's popup, and menus come from the string table.
#include "ControlBase/Control.h"
#include "ControlBase/ControlFactory.h"
#include "ControlBase/PopupMenuLink.h"
#include "ControlBase/tests/FakeRootWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using NX::LControl;
using NX::LControlDescriptor;
using NX::LMenuDescriptor;
using NX::RCPtr;
using NX::String;
using Strings = std::vector<std::string>;

class MenuOwner : public LControl {
public:
    using LControl::LControl;
    RCPtr<NX::LStringTable> GetStringTable() const override { return strings; }
    void OnContextMenuCreated(const RCPtr<LControl>& popup) override
    {
        journal->push_back(std::string("created ") + (popup->IsVisible() ? "visible" : "hidden"));
    }
    RCPtr<NX::LStringTable> strings;
    Strings* journal = nullptr;
};

Strings gPopupJournal;

class FakePopup : public LControl, public NX::IPopupMenu {
public:
    using LControl::LControl;
    NX::NXRESULT SetMenu(const RCPtr<LMenuDescriptor>& menu) override
    {
        gPopupJournal.push_back("menu of " + std::to_string(menu ? menu->GetItemCount() : 0));
        return NX::NX_OK;
    }
    NX::NXRESULT Popup() override
    {
        gPopupJournal.push_back("popup");
        return NX::NX_OK;
    }
};

RCPtr<LControl> MakeControl(const RCPtr<LControl>& parent, const char* name)
{
    RCPtr<LControlDescriptor> d = LControlDescriptor::Create(String("Test.Menu"), String(name), nullptr);
    d->mLayout->mXSizeAbs = 40;
    d->mLayout->mYSizeAbs = 20;
    RCPtr<LControl> c = LControl::Create<MenuOwner>(parent, d);
    dynamic_cast<MenuOwner&>(*c).journal = &gPopupJournal;
    return c;
}

class ContextMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new nxtest::FakeRootWindow;
        page = MakeControl(nullptr, "page");
        page->SetRootWindow(RCPtr<NX::LRefCountedObject>(window.Get()));
        owner = MakeControl(page, "owner");
        application = new NX::LGlobalHotKeyManager(RCPtr<NX::LNotificationReceiver>(appCommands.Get()));
        LControl::SetApplicationHotKeyManager(application);
        Bind(window->hotKeys->GetTable(), "NID_SAVE", 's');
        Bind(window->hotKeys->GetTable(), "NID_BOTH", 'b');
        Bind(application->GetTable(), "NID_OPEN", 'o');
        Bind(application->GetTable(), "NID_BOTH", 'B');
        gPopupJournal.clear();
    }
    void TearDown() override
    {
        LControl::SetApplicationHotKeyManager(RCPtr<NX::LGlobalHotKeyManager>());
        page->RemoveContainedReferences();
    }
    static void Bind(NX::HotKeyTable& table, const char* name, char character)
    {
        NX::RegisterHotKey(table, NX::KeyCode::Virtual(static_cast<NX::VirtualKey>(character), NX::kModCtrl),
                           NX::LNotification::GetNotificationID(name));
    }
    // The command as the popup hands it to the control: by name, without a sender.
    void Choose(const char* command)
    {
        owner->ProcessNotification(RCPtr<NX::LNotificationDistributor>(), NX::LNotification::Create(command));
    }

    RCPtr<nxtest::FakeRootWindow> window;
    RCPtr<nxtest::CommandLog> appCommands{new nxtest::CommandLog};
    RCPtr<NX::LGlobalHotKeyManager> application;
    RCPtr<LControl> page, owner;
};

struct CommandCase {
    const char* command;
    Strings toWindow;
    Strings toApplication;
};

TEST_F(ContextMenu, ACommandReachesTheClientOfTheFirstTableThatBindsIt)
{
    owner->SetContextMenu(LMenuDescriptor::FromPairs(
        {{"NID_SAVE", "Save"}, {"File.NID_OPEN", "Open"}, {"NID_BOTH", "Both"}, {"NID_UNBOUND", "Nothing"}}));
    const CommandCase cases[] = {
        {"NID_SAVE", {"NID_SAVE"}, {}},
        {"NID_OPEN", {}, {"NID_OPEN"}}, // from a submenu, bound by the application only
        {"NID_BOTH", {"NID_BOTH"}, {}}, // the window's table comes first
        {"NID_UNBOUND", {}, {}},        // no table knows it: the control has no handler for it
        {"NID_ELSEWHERE", {}, {}},      // bound nowhere and in no menu
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.command);
        window->commands->ids.clear();
        appCommands->ids.clear();
        Choose(c.command);
        EXPECT_EQ(window->commands->ids, c.toWindow);
        EXPECT_EQ(appCommands->ids, c.toApplication);
    }
}

TEST_F(ContextMenu, ReplacingTheMenuTakesItsCommandsAlong)
{
    owner->SetContextMenu(LMenuDescriptor::FromPairs({{"NID_SAVE", "Save"}}));
    owner->SetContextMenu(LMenuDescriptor::FromPairs({{"Go.NID_OPEN", "Open"}}));
    Choose("NID_SAVE");
    Choose("NID_OPEN");
    EXPECT_TRUE(window->commands->ids.empty()) << "the old menu's command still answered";
    EXPECT_EQ(appCommands->ids, (Strings{"NID_OPEN"}));

    owner->SetContextMenu(RCPtr<LMenuDescriptor>());
    Choose("NID_OPEN");
    EXPECT_EQ(appCommands->ids, (Strings{"NID_OPEN"}));
    EXPECT_FALSE(owner->GetContextMenu());
    EXPECT_EQ(owner->RegisterMenuCommands(RCPtr<LMenuDescriptor>(), true), NX::NX_E_INVALIDARG);
}

TEST_F(ContextMenu, AMenuWithoutBoundCommandsRegistersNothing)
{
    // Neither table binds these, and without a root window only the application's table counts.
    const RCPtr<LControl> loose = MakeControl(nullptr, "loose");
    loose->SetContextMenu(LMenuDescriptor::FromPairs({{"NID_SAVE", "Save"}, {"Sub.NID_NOPE", "Nope"}}));
    for (const char* id : {"NID_SAVE", "NID_NOPE"})
        EXPECT_FALSE(loose->GetNotificationHandler()->HasHandler(RCPtr<NX::LNotificationDistributor>(), id)) << id;
    loose->ProcessNotification(RCPtr<NX::LNotificationDistributor>(), NX::LNotification::Create("NID_SAVE"));
    EXPECT_TRUE(window->commands->ids.empty());
    EXPECT_TRUE(appCommands->ids.empty());
    loose->RemoveContainedReferences();
}

class ContextMenuPopup : public ContextMenu {
protected:
    void Install(const char* popupClass)
    {
        RCPtr<NX::LControlFactory> factory(new NX::LControlFactory(String("Bench")));
        factory->RegisterCreator("Test.Popup", &LControl::Create<FakePopup>);
        factory->RegisterCreator("Test.Plain", &LControl::Create<LControl>);
        factory->BeginSkinParse();
        const std::string xml = std::string("<Skins><Skin Name='Plain'>") +
                                (popupClass ? std::string("<SubControl Class='") + popupClass +
                                                  "' Name='contextMenu' XSizeAbs='30' YSizeAbs='40'/>"
                                            : std::string()) +
                                "</Skin></Skins>";
        ASSERT_EQ(factory->Parse(xml.c_str(), static_cast<uint32_t>(xml.size())), NX::NX_OK);
        factory->SetCurrentSkin(0);
        NX::LControlFactory::Install(factory);
    }
    void TearDown() override
    {
        NX::LControlFactory::Install(nullptr);
        ContextMenu::TearDown();
    }
    void RightClick()
    {
        owner->ProcessRightClick(RCPtr<NX::LMouseButtonParam>(
            new NX::LMouseButtonParam(4, NX::IntPoint{5, 5}, 0, false, 4, 0)));
    }
};

struct PopupCase {
    const char* what;
    const char* popupClass;
    bool withMenu;
    Strings journal;
    bool childLeft;
};

TEST_F(ContextMenuPopup, ARightClickOpensTheSkinsPopupOnlyWhenThereIsAMenuAndAPopup)
{
    const PopupCase cases[] = {
        {"menu and popup", "Test.Popup", true, {"menu of 2", "created hidden", "popup"}, true},
        {"no menu", "Test.Popup", false, {}, false},
        {"no contextMenu in the skin", nullptr, true, {}, false},
        {"contextMenu is no popup menu", "Test.Plain", true, {}, false},
    };
    for (const PopupCase& c : cases) {
        SCOPED_TRACE(c.what);
        Install(c.popupClass);
        owner->SetContextMenu(c.withMenu ? LMenuDescriptor::FromPairs({{"NID_SAVE", "Save"}, {"Go.NID_OPEN", "Open"}})
                                         : RCPtr<LMenuDescriptor>());
        gPopupJournal.clear();
        RightClick();
        EXPECT_EQ(gPopupJournal, c.journal);
        const RCPtr<LControl> popup = owner->FindChild(String("contextMenu"));
        EXPECT_EQ(static_cast<bool>(popup), c.childLeft);
        if (popup)
            popup->SetParent(RCPtr<LControl>());
    }
}

TEST_F(ContextMenuPopup, AnOpenMenuIsNotOpenedTwice)
{
    Install("Test.Popup");
    owner->SetContextMenu(LMenuDescriptor::FromPairs({{"NID_SAVE", "Save"}}));
    RightClick();
    RightClick();
    EXPECT_EQ(gPopupJournal, (Strings{"menu of 1", "created hidden", "popup"}));
    EXPECT_EQ(owner->GetChildren().GetCount(), 1u);
}

struct TableMenusCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    // Per menu, its items as "key=text" with submenus as "key{...}".
    Strings menus;
};

std::string Describe(const std::vector<RCPtr<NX::LMenuItem>>& items)
{
    std::string out;
    for (const RCPtr<NX::LMenuItem>& item : items) {
        if (!out.empty())
            out += " ";
        out += item->mKey.GetCStr();
        out += item->HasSubItems() ? "{" + Describe(item->mSubItems) + "}" : "=" + std::string(item->mText.GetCStr());
    }
    return out;
}

TEST_F(ContextMenu, MenusComeFromTheStringTablesContextMenuEntries)
{
    const TableMenusCase cases[] = {
        {"one menu", {{"CONTEXT_MENU.NID_SAVE", "Save"}, {"CONTEXT_MENU.View.NID_ZOOM", "Zoom"}, {"LABEL", "x"}},
         {"NID_SAVE=Save View{NID_ZOOM=Zoom}"}},
        {"the single menu wins over named ones",
         {{"CONTEXT_MENU.NID_SAVE", "Save"}, {"CONTEXT_MENU_B.NID_OPEN", "Open"}},
         {"NID_SAVE=Save"}},
        {"named menus in byte order",
         {{"CONTEXT_MENU_b.NID_B", "b"}, {"CONTEXT_MENU_B.NID_UPPER", "B"}, {"CONTEXT_MENU_A.X.NID_A", "a"}},
         {"X{NID_A=a}", "NID_UPPER=B", "NID_B=b"}},
        {"a key without a dot belongs to no menu", {{"CONTEXT_MENU_LONE", "lone"}, {"CONTEXT_MENUX.NID_X", "x"}},
         {"NID_X=x"}},
        {"no entries", {{"LABEL", "x"}}, {}},
    };
    for (const TableMenusCase& c : cases) {
        SCOPED_TRACE(c.what);
        RCPtr<NX::LStringTable> table(new NX::LStringTable);
        for (const auto& [key, text] : c.entries)
            table->SetString(key.c_str(), String(text.c_str()));
        dynamic_cast<MenuOwner&>(*owner).strings = table;
        std::vector<RCPtr<LMenuDescriptor>> menus;
        EXPECT_EQ(owner->GetContextMenuDescriptors(menus), 1);
        Strings described;
        for (const RCPtr<LMenuDescriptor>& menu : menus)
            described.push_back(Describe(menu->mItems));
        EXPECT_EQ(described, c.menus);
    }
    dynamic_cast<MenuOwner&>(*owner).strings = RCPtr<NX::LStringTable>();
    std::vector<RCPtr<LMenuDescriptor>> none;
    owner->GetContextMenuDescriptors(none);
    EXPECT_TRUE(none.empty());
}

} // namespace
