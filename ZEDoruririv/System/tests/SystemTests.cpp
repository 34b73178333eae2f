#include "Notification/NotificationCenter.h"
#include "System/ClipBoard.h"
#include "System/HotKeys.h"
#include "System/KeyCode.h"
#include "System/WaitCursor.h"
#include "System/platform/SystemClipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using NX::KeyCode;
using NX::String;

TEST(NXKeyCode, TextFormsTable)
{
    struct Case {
        KeyCode key;
        const char* text;
        const char* display;
    };
    const Case cases[] = {
        {KeyCode::Virtual(38), "VKEY_UP", "Up Arrow"},
        {KeyCode::Virtual(21), "VKEY_HANGEUL", "Kana"},
        {KeyCode::Virtual(8, NX::kModCtrl), "Ctrl+VKEY_BACK", "Ctrl+"},
        {KeyCode::Virtual(112, NX::kModCtrl | NX::kModAlt | NX::kModShift | NX::kModCmd), "Ctrl+Alt+Shift+Cmd+VKEY_F1",
            "Ctrl+Alt+Shift+Cmd+F1"},
        {KeyCode::Character(1), "[1]", "Ctrl+A"},
        {KeyCode::Character(65), "[65]", "A"},
        {KeyCode::Character(32), "[32]", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NX::KeyCodeToText(c.key), String(c.text)) << c.text;
        EXPECT_EQ(NX::KeyCodeToDisplayText(c.key), String(c.display)) << c.text;
    }
}

TEST(NXKeyCode, ParsingAndEquality)
{
    EXPECT_EQ(NX::TextToKeyCode(String("VKEY_UP")), KeyCode::Virtual(38));
    EXPECT_EQ(NX::TextToKeyCode(String("Ctrl+Shift+VKEY_F1")), KeyCode::Virtual(112, NX::kModCtrl | NX::kModShift));
    EXPECT_EQ(NX::TextToKeyCode(String("alt+x")), KeyCode::Character('x', NX::kModAlt));
    EXPECT_EQ(NX::TextToKeyCode(String("[13]")), KeyCode::Character(13));
    EXPECT_EQ(NX::TextToKeyCode(String("VKEY_SHIFT")), KeyCode::Virtual(16, NX::kModShift));
    EXPECT_EQ(NX::TextToKeyCode(String("[70]")), NX::TextToKeyCode(String("F")));
    EXPECT_EQ(NX::TextToKeyCode(String("")), KeyCode::Virtual(0));
    EXPECT_EQ(KeyCode::Character('a', NX::kModCtrl), KeyCode::Character('a'));
    EXPECT_NE(KeyCode::Character('a', NX::kModAlt), KeyCode::Character('a'));
    EXPECT_NE(KeyCode::Virtual(112, NX::kModShift), KeyCode::Virtual(112));
    EXPECT_EQ(NX::VirtualKeyToName(146), String("VKEY_OEM_FJ_JISHO"));
    EXPECT_EQ(NX::VirtualKeyToDisplayName(9), String());
}

struct PostedRecorder : public NX::LNotificationReceiver {
    NX::NotificationHandlerResultCode ProcessNotification(
        const NX::RCPtr<NX::LNotificationDistributor>&, const NX::ConstRCPtr<NX::LNotification>& notification) override
    {
        ids.push_back(notification->GetID());
        return 0;
    }
    int UnregisterFromDistributor(const NX::RCPtr<NX::LNotificationDistributor>&, const char*) override { return 0; }
    std::vector<std::string> ids;
};

TEST(NXHotKeys, StringTableBindingsAndMatching)
{
    NX::StringTableEntries entries;
    entries.Add({String("GHK.NID_APP_EXIT_REQ"), String("Ctrl+VKEY_C")});
    entries.Add({String("GHK.a.b.NID_UPDATE_UI"), String("x")});
    entries.Add({String("GHK.NID_IDLE"), String("Ctrl+VKEY_C")}); // same key again: refused
    entries.Add({String("XGHK.NID_TEST_STARTED"), String("y")});
    NX::RCPtr<PostedRecorder> target(new PostedRecorder());
    NX::RCPtr<NX::LGlobalHotKeyManager> manager(new NX::LGlobalHotKeyManager(NX::RCPtr<NX::LNotificationReceiver>(target)));
    const auto before = NX::GetAssertionCount();
    testing::internal::CaptureStderr();
    EXPECT_EQ(NX::LoadHotKeysFromStringTable(manager->GetTable(), &entries, String("GHK")), NX::NX_OK);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(NX::GetAssertionCount(), before + 1);
    EXPECT_FALSE(NX::IsHotKeyRegistered(manager->GetTable(), "NID_IDLE"));
    EXPECT_FALSE(NX::IsHotKeyRegistered(manager->GetTable(), "NID_TEST_STARTED"));

    EXPECT_EQ(manager->HandleKey(KeyCode::Virtual('C', NX::kModCtrl | NX::kModCmd)), 1);
    EXPECT_EQ(manager->HandleKey(KeyCode::Virtual('C', NX::kModCtrl)), 0);
    EXPECT_EQ(manager->HandleKey(KeyCode::Character('x', NX::kModCtrl)), 0);
    EXPECT_EQ(manager->HandleKey(KeyCode::Character('x', NX::kModAlt)), 1);
    EXPECT_EQ(target->ids, (std::vector<std::string>{"NID_APP_EXIT_REQ", "NID_UPDATE_UI"}));

    EXPECT_EQ(NX::RemoveHotKey(manager->GetTable(), KeyCode::Character('x')), 0);
    EXPECT_TRUE(NX::IsHotKeyRegistered(manager->GetTable(), "NID_UPDATE_UI"));
    EXPECT_EQ(NX::UnregisterHotKeys(manager->GetTable(), "NID_UPDATE_UI"), NX::NX_OK);
    EXPECT_EQ(NX::RegisterHotKey(manager->GetTable(), KeyCode::Character('z'), ""), NX::NX_E_INVALIDARG);
}

struct FakeEditTarget : public NX::IEditTarget, public NX::IEditTargetFinder {
    bool IsEditable() const override { return editable; }
    bool CanPerformEdit(int) override { return true; }
    int PerformEdit(int code) override
    {
        codes.push_back(code);
        return 0;
    }
    NX::IEditTarget* FindEditTarget() override { return focused ? this : nullptr; }
    bool editable = true;
    bool focused = true;
    std::vector<int> codes;
};

TEST(NXClipboard, EditRequestsReachTheFocusedTarget)
{
    NX::platform::SetSystemClipboardText(std::string()); // the platform text lives as long as the process
    FakeEditTarget target;
    NX::RCPtr<NX::LClipboard> clipboard = NX::LClipboard::Create(&target);
    const NX::RCPtr<NX::LNotificationCenter>& centre = NX::LNotificationCenterManager::GetDefaultCenter();
    centre->PostNotification(NX::LNotification::Create("NID_EDIT_COPY_REQ"));
    centre->ProcessQueue(false);
    EXPECT_TRUE(target.codes.empty()) << "nothing is answered before Initialize";
    ASSERT_EQ(clipboard->Initialize(), NX::NX_OK);
    for (const char* name : {"NID_EDIT_DELETE_REQ", "NID_EDIT_CUT_REQ", "NID_EDIT_COPY_REQ", "NID_EDIT_PASTE_REQ"})
        centre->PostNotification(NX::LNotification::Create(name));
    centre->ProcessQueue(false);
    EXPECT_EQ(target.codes, (std::vector<int>{0, 1, 2, 3}));
    target.focused = false;
    EXPECT_EQ(clipboard->PerformEdit(NX::kEditCopy), 1);
    EXPECT_FALSE(clipboard->CanPerformEdit(NX::kEditCopy));

    EXPECT_EQ(static_cast<const String&>(dynamic_cast<NX::LStringWrapper&>(*clipboard->GetData())), String());
    clipboard->SetData(NX::RCPtr<NX::LTaggableObject>(new NX::LStringWrapper(String("copied"))));
    clipboard->SetData(NX::RCPtr<NX::LTaggableObject>(new NX::LTaggableObject()));
    EXPECT_EQ(clipboard->GetData()->ToString(), String("copied"));
    clipboard->UnregisterAll();
}

struct FakeWindow : public NX::IWaitCursorWindow {
    const void* SetCursor(const void* cursor) override
    {
        const void* previous = current;
        current = cursor;
        return previous;
    }
    const void* current = nullptr;
};

struct FakeHost : public NX::IWaitCursorHost {
    NX::RCPtr<NX::IWaitCursorWindow> GetTopmostShownRootWindow() override { return shown; }
    NX::RCPtr<NX::IWaitCursorWindow> GetFirstRootWindow() override { return first; }
    const void* LoadCursor(const char* name) override { return std::string(name) == "UI_CURSOR_WAIT" ? &wait : &arrow; }
    NX::NXRESULT SetStatusText(const String& text, int) override
    {
        status = text;
        return NX::NX_OK;
    }
    NX::NXRESULT RestoreStatusText(int) override
    {
        status = String("default");
        return NX::NX_OK;
    }
    void RunIdleStep(bool) override { ++idleSteps; }
    NX::RCPtr<NX::IWaitCursorWindow> shown;
    NX::RCPtr<NX::IWaitCursorWindow> first;
    int wait = 0;
    int arrow = 0;
    String status;
    int idleSteps = 0;
};

TEST(NXWaitCursor, ShowsAndRestoresOnTheFrontWindow)
{
    FakeHost host;
    NX::RCPtr<FakeWindow> front(new FakeWindow());
    NX::RCPtr<FakeWindow> other(new FakeWindow());
    int previous = 0;
    front->current = &previous;
    host.shown = NX::RCPtr<NX::IWaitCursorWindow>(front);
    host.first = NX::RCPtr<NX::IWaitCursorWindow>(other);
    NX::SetWaitCursorHost(&host);
    {
        NX::LWaitCursor scope(String("Loading Skin..."));
        EXPECT_EQ(front->current, &host.wait);
        EXPECT_EQ(other->current, nullptr);
        EXPECT_EQ(host.status, String("Loading Skin..."));
        EXPECT_EQ(host.idleSteps, 1);
    }
    EXPECT_EQ(front->current, &previous);
    EXPECT_EQ(host.status, String("default"));
    host.shown = nullptr;
    {
        NX::LWaitCursor scope(String("x"));
        EXPECT_EQ(other->current, &host.wait);
    }
    EXPECT_EQ(other->current, &host.arrow);
    NX::SetWaitCursorHost(nullptr);
}

} // namespace
