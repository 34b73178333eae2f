#include "Application/FrameworkApp.h"
#include "Application/StatusBar.h"
#include "ControlBase/Control.h"
#include "Controls/Button.h"
#include "Controls/ToolTip.h"
#include "Settings/IniFileManager.h"
#include "System/KeyCode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using namespace NX;
namespace fs = std::filesystem;

constexpr const char* kSkins = R"(<?xml version="1.0" encoding="UTF-8"?>
<Skins>
  <Application Name="Tess"/>
  <Skin Name="Light" FontName="Serif" FontSize="11"/>
  <Skin Name="Dark" FontName="Mono" FontSize="13" FontStyle="1"/>
</Skins>
)";

constexpr const char* kStrings = R"(<?xml version="1.0" encoding="UTF-8"?>
<StringTables>
  <Application Name="Tess"/>
  <StringTable ID="|Tess">
    <String ID="GHK.Main.NID_SHOW_LOG"><Locale LCID="9">Ctrl+VKEY_F1</Locale></String>
    <String ID="LHK.Main.NID_LOCAL_ONLY"><Locale LCID="9">Ctrl+VKEY_F2</Locale></String>
  </StringTable>
</StringTables>
)";

constexpr const char* kFrameworkStrings = R"(<?xml version="1.0" encoding="UTF-8"?>
<Strings><StringTable ID="Framework"><String ID="YES"><Locale LCID="9">Yes</Locale></String></StringTable></Strings>
)";

class ResourceDir {
public:
    ResourceDir()
    {
        mDir = fs::temp_directory_path() / ("nx-startup-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mDir);
        fs::create_directories(mDir);
        Write("Skins.xml", kSkins);
        Write("StringTables.xml", kStrings);
        Write("FrameworkStrings.xml", kFrameworkStrings);
    }
    ~ResourceDir() { fs::remove_all(mDir); }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(mDir / name) << text; }
    String Path(const std::string& name) const { return String((mDir / name).c_str()); }
    const fs::path& Dir() const { return mDir; }

private:
    fs::path mDir;
};

RCPtr<LControlFactory> LoadedFactory(const ResourceDir& dir)
{
    RCPtr<LControlFactory> factory(new LControlFactory(String("Tess")));
    EXPECT_GE(factory->LoadStringTables(dir.Path("StringTables.xml"), dir.Path("FrameworkStrings.xml"), 9), 0);
    EXPECT_EQ(factory->LoadSkins(dir.Path("Skins.xml")), 0);
    return factory;
}

class StartupFrame : public LFrameworkApp {
public:
    StartupFrame(const RCPtr<LControlFactory>& factory, IIniFileManager* settings, IniFileHandle user)
        : LFrameworkApp(factory, factory->GetFrameworkStringTable(), "--test"), mSettings(settings), mUser(user)
    {
    }
    int RunMessageLoop() override { return 0; }
    int MessageBox(const char*, const char*, int) override { return 0; }
    uint32_t GetTickCount() override { return 0; }
    NXRESULT IsKeyDown(int, bool& pressed) override
    {
        pressed = false;
        return NX_OK;
    }
    NXRESULT GetDefaultFont(String& name, float& size, int& style) override
    {
        if (fontFails)
            return NX_E_FAIL;
        name = String("Sans");
        size = 10.0f;
        style = 0;
        return NX_OK;
    }
    IIniFileManager* GetSettings() override { return mSettings; }
    IniFileHandle GetSettingsHandle(int index) override { return index == 1 ? mUser : nullptr; }
    FrameworkCreators GetFrameworkCreators() const override { return creators; }

    FrameworkCreators creators;
    bool fontFails = false;

private:
    IIniFileManager* mSettings;
    IniFileHandle mUser;
};

// The user settings file with an optional stored skin index.
class UserSettings {
public:
    explicit UserSettings(const ResourceDir& dir, const int* stored)
    {
        EXPECT_EQ(mManager->Open(dir.Path("UserSettings.ini"), String("1_0_0"), String(), mHandle), kIniOk);
        if (stored) {
            EXPECT_EQ(mManager->SetInt(mHandle, String("CurrentSkinIndex"), *stored), kIniOk);
        }
    }
    ~UserSettings() { mManager->Close(mHandle, false); }
    int Stored() const
    {
        int value = -100;
        mManager->GetInt(mHandle, String("CurrentSkinIndex"), -100, value);
        return value;
    }
    IIniFileManager* Manager() const { return mManager.Get(); }
    IniFileHandle Handle() const { return mHandle; }

private:
    RCPtr<LIniFileManager> mManager{new LIniFileManager()};
    IniFileHandle mHandle = nullptr;
};

template <int N>
RCPtr<LControl> TaggedCreator(const RCPtr<LControl>&, const RCPtr<LControlDescriptor>&)
{
    return RCPtr<LControl>();
}

template <int... N>
constexpr std::array<LControlFactory::Creator, sizeof...(N)> MakeTagged(std::integer_sequence<int, N...>)
{
    return {&TaggedCreator<N>...};
}

const std::array<LControlFactory::Creator, 31> kTaggedCreators = MakeTagged(std::make_integer_sequence<int, 31>());

TEST(NXFrameworkStartup, RegistersTheFrameworkNamesInOrderWithSharedCreators)
{
    uint32_t count = 0;
    const FrameworkControlName* names = GetFrameworkControlNames(count);
    ASSERT_EQ(count, 39u);
    EXPECT_STREQ(names[0].name, "Framework.Button");
    EXPECT_EQ(names[0].line, 94);
    EXPECT_STREQ(names[38].name, "Framework.CenteredSliderBounds");
    EXPECT_EQ(names[38].line, 136);
    std::set<std::string> unique;
    for (uint32_t i = 0; i < count; ++i)
        unique.insert(names[i].name);
    EXPECT_EQ(unique.size(), 39u) << "each name is registered once";

    // Give every class its own creator so the sharing between names shows.
    FrameworkCreators creators;
    std::vector<FrameworkCreators::Creator FrameworkCreators::*> slots;
    for (uint32_t i = 0; i < count; ++i)
        if (std::find(slots.begin(), slots.end(), names[i].creator) == slots.end())
            slots.push_back(names[i].creator);
    ASSERT_EQ(slots.size(), 31u) << "one creator per class";
    for (size_t i = 0; i < slots.size(); ++i)
        creators.*slots[i] = kTaggedCreators[i];
    ResourceDir dir;
    RCPtr<LControlFactory> factory = LoadedFactory(dir);
    RegisterFrameworkCreators(*factory, creators);
    for (uint32_t i = 0; i < count; ++i) {
        LControlFactory::Creator found = nullptr;
        EXPECT_EQ(factory->LookUpCreator(String(names[i].name), found), 0) << names[i].name;
        EXPECT_EQ(found, creators.*names[i].creator) << names[i].name;
    }
    const auto slot = [&](const char* name) {
        for (uint32_t i = 0; i < count; ++i)
            if (std::string(names[i].name) == name)
                return names[i].creator;
        return static_cast<FrameworkCreators::Creator FrameworkCreators::*>(nullptr);
    };
    EXPECT_EQ(slot("Framework.ListBox"), slot("Framework.listboxNoScroll"));
    EXPECT_EQ(slot("Framework.OverlayButton"), slot("Framework.ListBoxItem"));
    for (const char* panel : {"Framework.ScrollChannel", "Framework.ComboSlider.DropDownPanel",
                              "Framework.CenteredSliderBounds"})
        EXPECT_EQ(slot(panel), slot("Framework.Panel")) << panel;
    EXPECT_NE(slot("Framework.SplitterH"), slot("Framework.SplitterV"));
    EXPECT_NE(slot("Framework.ListBox"), slot("Framework.CheckedListBox"));
}

TEST(NXFrameworkStartup, ControlFromAFrameworkCreatorIsCreatedAndHeldOnce)
{
    ResourceDir dir;
    RCPtr<LControlFactory> factory = LoadedFactory(dir);
    RegisterFrameworkCreators(*factory, FrameworkCreators());
    // The widgets that exist are built as themselves; the rest as plain controls.
    struct Case {
        const char* name;
        bool (*isExpectedClass)(const LControl*);
    };
    const Case cases[] = {
        {"Framework.Label", [](const LControl* c) { return typeid(*c) == typeid(LControl); }},
        {"Framework.Button", [](const LControl* c) { return dynamic_cast<const LButton*>(c) != nullptr; }},
        {"Framework.StatusBar", [](const LControl* c) { return dynamic_cast<const LStatusBar*>(c) != nullptr; }},
        {"Framework.ToolTip", [](const LControl* c) { return dynamic_cast<const LToolTip*>(c) != nullptr; }},
    };
    for (const Case& c : cases) {
        LControlFactory::Creator creator = nullptr;
        ASSERT_EQ(factory->LookUpCreator(String(c.name), creator), 0) << c.name;
        RCPtr<LControlDescriptor> descriptor(new LControlDescriptor(String(c.name), String("title")));
        RCPtr<LControl> control = creator(RCPtr<LControl>(), descriptor);
        ASSERT_TRUE(control) << c.name;
        EXPECT_TRUE(control->IsCreated()) << c.name;
        EXPECT_TRUE(c.isExpectedClass(control.Get())) << c.name << " is " << typeid(*control).name();
        EXPECT_EQ(control->GetName(), String("title")) << c.name;
        EXPECT_EQ(control->GetRefCount(), 1) << c.name;
        control->RemoveContainedReferences();
    }
}

TEST(NXFrameworkStartup, AFailedRegistrationThrowsItsLineAndStopsTheTable)
{
    ResourceDir dir;
    RCPtr<LControlFactory> factory = LoadedFactory(dir);
    FrameworkCreators creators;
    creators.listBox = nullptr; // rows "Framework.ListBox" (line 99) and "Framework.listboxNoScroll"
    try {
        RegisterFrameworkCreators(*factory, creators);
        FAIL() << "no exception";
    } catch (const Exception<FailedResultException>& e) {
        EXPECT_STREQ(e.what(),
                     "Failed Result : NXRESULT = 80000003 :  : ZEDoruririv/Application/FrameworkApp : Line 99");
    }
    LControlFactory::Creator found = nullptr;
    EXPECT_EQ(factory->LookUpCreator(String("Framework.OverlayButton"), found), 0) << "rows before stay";
    EXPECT_EQ(factory->LookUpCreator(String("Framework.ListBoxItem"), found), 1) << "rows after are not registered";
}

struct SkinCase {
    const char* what;
    bool haveFile;
    int stored;          // -1000: no stored value
    int expectedSkin;
    const char* expectedFont;
};

TEST(NXFrameworkStartup, StartupSelectsTheStoredSkinAndStoresTheChoice)
{
    const SkinCase cases[] = {
        {"no user settings file", false, -1000, 0, "Serif"},
        {"nothing stored", true, -1000, 0, "Serif"},
        {"second skin stored", true, 1, 1, "Mono"},
        {"index beyond the last skin", true, 7, 1, "Mono"},
        {"negative index keeps the default font", true, -3, -3, "Sans"},
    };
    for (const SkinCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResourceDir dir;
        RCPtr<LControlFactory> factory = LoadedFactory(dir);
        UserSettings user(dir, c.stored == -1000 ? nullptr : &c.stored);
        RCPtr<StartupFrame> frame(new StartupFrame(factory, user.Manager(), c.haveFile ? user.Handle() : nullptr));
        EXPECT_EQ(&LControlFactory::Get(), factory.Get()) << "the frame's factory builds the children";
        ASSERT_EQ(frame->RunApplicationStartup(), 0);
        EXPECT_EQ(factory->GetCurrentSkin(), c.expectedSkin);
        ASSERT_TRUE(frame->GetDefaultFontObject());
        EXPECT_EQ(frame->GetDefaultFontObject()->GetName(), String(c.expectedFont));
        if (c.haveFile)
            EXPECT_EQ(user.Stored(), c.expectedSkin);
        else
            EXPECT_EQ(user.Stored(), -100) << "nothing written without the file";
        frame->ReleaseResources();
        EXPECT_NE(&LControlFactory::Get(), factory.Get());
    }
}

TEST(NXFrameworkStartup, GlobalHotKeysComeFromTheApplicationTableAndTheClipboardListens)
{
    ResourceDir dir;
    RCPtr<LControlFactory> factory = LoadedFactory(dir);
    RCPtr<StartupFrame> frame(new StartupFrame(factory, nullptr, nullptr));
    ASSERT_TRUE(frame->GetApplicationStrings());
    EXPECT_FALSE(frame->GetClipboard()->IsHandlingEnabled());
    ASSERT_EQ(frame->RunApplicationStartup(), 0);
    const HotKeyTable& table = frame->GetGlobalHotKeys()->GetTable();
    EXPECT_TRUE(IsHotKeyRegistered(table, LNotification::GetNotificationID("NID_SHOW_LOG")));
    EXPECT_FALSE(IsHotKeyRegistered(table, LNotification::GetNotificationID("NID_LOCAL_ONLY")));
    EXPECT_EQ(frame->GetGlobalHotKeys()->HandleKey(KeyCode::Virtual(112, kModCtrl)), 0);
    EXPECT_EQ(frame->GetGlobalHotKeys()->HandleKey(KeyCode::Virtual(113, kModCtrl)), 1);
    EXPECT_TRUE(frame->GetClipboard()->IsHandlingEnabled());
}

class SkinnedRoot : public IRootWindow {
public:
    explicit SkinnedRoot(NXRESULT result) : mResult(result) {}
    bool ProcessPendingWork(bool) override { return false; }
    void Render(const RgnLight&) override {}
    void TakeInvalidRegion(RgnLight& out) override { out.Clear(); }
    void InvalidateAll() override { ++invalidations; }
    void RequestClose(int) override {}
    SizeT<int> GetClientSize() const override { return {}; }
    void SetSize(const SizeT<int>&) override {}
    RCPtr<LRenderer> GetRenderer() const override { return {}; }
    OSWindow* GetOSWindow() const override { return nullptr; }
    void SetOSWindow(OSWindow*) override {}
    NXRESULT ReapplySkin(LControlFactory& factory) override
    {
        skins.push_back(factory.GetCurrentSkin());
        return mResult;
    }
    std::vector<int> skins;
    int invalidations = 0;

private:
    NXRESULT mResult;
};

TEST(NXFrameworkStartup, EveryRootWindowTakesTheNewSkinEvenAfterOneFails)
{
    ResourceDir dir;
    RCPtr<LControlFactory> factory = LoadedFactory(dir);
    RCPtr<StartupFrame> frame(new StartupFrame(factory, nullptr, nullptr));
    RCPtr<SkinnedRoot> failing(new SkinnedRoot(NX_E_FAIL)), fine(new SkinnedRoot(NX_OK));
    frame->AddRootWindow(RCPtr<IRootWindow>(failing.Get()));
    frame->AddRootWindow(RCPtr<IRootWindow>(fine.Get()));
    EXPECT_EQ(frame->LoadSkin(1), 0);
    EXPECT_EQ(failing->skins, std::vector<int>{1});
    EXPECT_EQ(fine->skins, std::vector<int>{1});
    EXPECT_EQ(failing->invalidations, 1);
    EXPECT_EQ(fine->invalidations, 1);
    EXPECT_EQ(frame->GetDefaultFontObject()->GetName(), String("Mono"));
    frame->RemoveRootWindow(RCPtr<IRootWindow>(failing.Get()));
    frame->RemoveRootWindow(RCPtr<IRootWindow>(fine.Get()));
}

TEST(NXFrameworkStartup, AFailingDefaultFontStopsTheSkinLoad)
{
    ResourceDir dir;
    RCPtr<LControlFactory> factory = LoadedFactory(dir);
    RCPtr<StartupFrame> frame(new StartupFrame(factory, nullptr, nullptr));
    frame->fontFails = true;
    try {
        frame->LoadSkin(0);
        FAIL() << "no exception";
    } catch (const Exception<FailedResultException>& e) {
        EXPECT_STREQ(e.what(),
                     "Failed Result : NXRESULT = 80000008 :  : ZEDoruririv/Application/FrameworkApp : Line 233");
    }
    EXPECT_FALSE(frame->GetDefaultFontObject());
}

} // namespace
