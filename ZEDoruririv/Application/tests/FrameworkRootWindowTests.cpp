// The control core's root window behind the frame: the page's status bar
// takes the frame's status texts, queued and at once, and the window keeps
// the modifier keys and pointer of the last input for the frame's queries.
// The frame is what the root windows ask for keys, clock, hot keys and the
// next window in tab order, and the page's text is the OS window's title.
#include "Application/FrameworkRootWindow.h"
#include "Application/StatusBar.h"
#include "ControlBase/tests/FakeWindowServices.h"
#include "Notification/Notification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace NX;
using nxtest::FakeWindowServices;

class QuietFrame : public LFrameworkApp {
public:
    QuietFrame() : LFrameworkApp("--test") {}
    int RunMessageLoop() override { return 0; }
    int MessageBox(const char*, const char*, int) override { return 0; }
    uint32_t GetTickCount() override { return ticks; }
    NXRESULT IsKeyDown(int keyCode, bool& pressed) override
    {
        pressed = false;
        for (int held : heldKeys)
            pressed = pressed || held == keyCode;
        return NX_OK;
    }
    uint32_t ticks = 0;
    std::vector<int> heldKeys;
};

RCPtr<LControlDescriptor> Named(const char* name)
{
    return LControlDescriptor::Create(String("Test"), String(name), nullptr);
}

std::string TextOf(const RCPtr<LControl>& control) { return control ? control->GetText().Narrow() : "<none>"; }

TEST(NXFrameworkRootWindow, ThePagesStatusBarShowsTheFramesTexts)
{
    RCPtr<QuietFrame> frame(new QuietFrame);
    RCPtr<LFrameworkRootWindow> window(new LFrameworkRootWindow(LRenderer::Create(LRenderer::kJuceRenderer)));
    frame->AddRootWindow(RCPtr<IRootWindow>(window.Get()));
    EXPECT_EQ(frame->SetStatusText(String("Busy"), 1), NX_E_FAIL); // no page yet

    const RCPtr<LControl> page = LControl::Create<LControl>(RCPtr<LControl>(), Named("page"));
    const RCPtr<LControl> holder = LControl::Create<LControl>(page, Named("footer"));
    // The creator the frame registers for "Framework.StatusBar".
    const RCPtr<LControl> made = FrameworkCreators().statusBar(holder, Named("status"));
    const RCPtr<LStatusBar> bar(dynamic_cast<LStatusBar*>(made.Get()));
    ASSERT_TRUE(bar);
    const RCPtr<LControl> label = LControl::Create<LControl>(RCPtr<LControl>(bar.Get()), Named("label"));
    bar->SetStoredText(String("Ready"));
    window->GetRootWindow()->SetRootControl(page);
    EXPECT_EQ(window->FindStatusBar().Get(), bar.Get());

    struct Step {
        const char* what;
        int action; // 0 set, 1 restore, 2 pending-work pass
        int immediate;
        const char* text;
        const char* shown;
    };
    const Step steps[] = {
        {"queued: not yet", 0, 0, "Loading", ""},
        {"the next pass shows it", 2, 0, "", "Loading"},
        {"two queued: the last stays", 0, 0, "One", "Loading"},
        {"", 0, 0, "Two", "Loading"},
        {"", 2, 0, "", "Two"},
        {"at once, after what was queued", 0, 0, "Queued", "Two"},
        {"", 0, 1, "Now", "Now"},
        {"the pass finds nothing left", 2, 0, "", "Now"},
        {"restore at once", 1, 1, "", "Ready"},
    };
    for (const Step& s : steps) {
        if (s.action == 0)
            EXPECT_EQ(frame->SetStatusText(String(s.text), s.immediate), NX_OK) << s.what;
        else if (s.action == 1)
            EXPECT_EQ(frame->RestoreStatusText(s.immediate), NX_OK) << s.what;
        else
            window->ProcessPendingWork(false);
        EXPECT_EQ(TextOf(label), s.shown) << s.what;
    }
    EXPECT_EQ(frame->GetStatusText().Narrow(), "Ready");
    EXPECT_EQ(TextOf(bar), ""); // the label shows the texts, the bar keeps its own

    // A new page without a status line: the texts have nowhere to go.
    window->GetRootWindow()->SetRootControl(LControl::Create<LControl>(RCPtr<LControl>(), Named("bare")));
    EXPECT_EQ(frame->SetStatusText(String("Lost"), 0), NX_E_FAIL);
    frame->RemoveRootWindow(RCPtr<IRootWindow>(window.Get()));
}

TEST(NXFrameworkRootWindow, TheLastInputGivesModifiersAndPointer)
{
    RCPtr<LFrameworkRootWindow> window(new LFrameworkRootWindow(LRenderer::Create(LRenderer::kJuceRenderer)));
    struct Input {
        int kind; // -1 move, else the button kind
        PointT<int> at;
        int keyFlags;
    };
    const Input inputs[] = {
        {-1, {30, 40}, 0x08 | 0x01},
        {0, {5, 6}, 0x40},
        {1, {7, 8}, 0},
    };
    for (const Input& in : inputs) {
        if (in.kind < 0)
            window->ProcessMouseMove(in.at, in.keyFlags, 0);
        else
            window->ProcessMouseButton(in.kind, 1, in.keyFlags, in.at, 0);
        EXPECT_EQ(window->GetModifierState(), in.keyFlags);
        EXPECT_EQ(window->GetMousePosition(), in.at);
    }
    // Without an OS window nothing is active, so nothing was delivered.
    EXPECT_FALSE(window->GetRootWindow()->GetCaptureControl());
}

TEST(NXFrameworkRootWindow, TheFrameAnswersTheRootWindowsQuestions)
{
    RCPtr<QuietFrame> frame(new QuietFrame);
    frame->RunApplicationStartup();
    RCPtr<LFrameworkRootWindow> window(new LFrameworkRootWindow(LRenderer::Create(LRenderer::kJuceRenderer)));
    const RCPtr<LRootWindow>& root = window->GetRootWindow();

    struct KeyCase {
        std::vector<int> held;
        uint32_t modifiers; // 1 Ctrl, 8 Shift, 0x40 Alt
    };
    const KeyCase keys[] = {
        {{}, 0}, {{0x11}, 1}, {{0x10}, 8}, {{0x12}, 0x40}, {{0x10, 0x11, 0x12}, 0x49}, {{0x41}, 0},
    };
    for (const KeyCase& k : keys) {
        frame->heldKeys = k.held;
        EXPECT_EQ(root->GetModifierKeys(), k.modifiers) << k.held.size();
    }
    frame->heldKeys.clear();
    for (uint32_t ticks : {0u, 1234u, 0xFFFFFFFFu}) {
        frame->ticks = ticks;
        EXPECT_EQ(root->GetApplicationTimeMs(), ticks);
    }

    // A key the window's own table does not bind goes to the frame's global
    // hot keys: bound there it is taken, else it is left to the caller.
    KeyCode f5;
    f5.code = 0x74;
    ASSERT_EQ(RegisterHotKey(frame->GetGlobalHotKeys()->GetTable(), f5, "NID_TEST_HOTKEY"), NX_OK);
    KeyCode other;
    other.code = 0x75;
    EXPECT_EQ(root->ProcessHotKey(RCPtr<LKeyParam>(new LKeyParam(f5, true))), NX_OK);
    EXPECT_EQ(root->ProcessHotKey(RCPtr<LKeyParam>(new LKeyParam(other, true))), 1);

    // Once the frame is gone no root window calls into it.
    frame->ReleaseResources();
    frame = nullptr;
    EXPECT_EQ(root->GetModifierKeys(), 0u);
    EXPECT_EQ(root->ProcessHotKey(RCPtr<LKeyParam>(new LKeyParam(f5, true))), 1);
}

TEST(NXFrameworkRootWindow, TabPastTheLastControlActivatesTheNextRootWindow)
{
    RCPtr<QuietFrame> frame(new QuietFrame);
    frame->RunApplicationStartup();
    FakeWindowServices services[3];
    std::vector<RCPtr<LFrameworkRootWindow>> windows;
    for (FakeWindowServices& s : services) {
        windows.emplace_back(new LFrameworkRootWindow(LRenderer::Create(LRenderer::kJuceRenderer)));
        windows.back()->GetRootWindow()->SetOSServices(&s);
        frame->AddRootWindow(RCPtr<IRootWindow>(windows.back().Get()));
    }
    struct Case {
        int from;
        bool backward;
        int activated;
    };
    const Case cases[] = {{0, false, 1}, {1, false, 2}, {2, false, 0}, {0, true, 2}, {2, true, 1}};
    for (const Case& c : cases) {
        for (FakeWindowServices& s : services) {
            s.active = false;
            s.activations = 0;
        }
        services[c.from].active = true;
        KeyCode tab;
        tab.code = c.backward ? kKeyShiftBit : 0;
        windows[static_cast<size_t>(c.from)]->GetRootWindow()->MoveFocusToNextRootWindow(
            RCPtr<LKeyParam>(new LKeyParam(tab, true)));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(services[i].activations, i == c.activated ? 1 : 0) << c.from << (c.backward ? " back" : "");
    }

    // Alone, the window keeps the focus inside itself.
    for (int i = 1; i < 3; ++i)
        frame->RemoveRootWindow(RCPtr<IRootWindow>(windows[static_cast<size_t>(i)].Get()));
    services[0].activations = 0;
    services[0].active = true;
    windows[0]->GetRootWindow()->MoveFocusToNextRootWindow(RCPtr<LKeyParam>());
    EXPECT_EQ(services[0].activations, 0);
    frame->RemoveRootWindow(RCPtr<IRootWindow>(windows[0].Get()));
    for (auto& w : windows)
        w->GetRootWindow()->DetachOSServices();
}

TEST(NXFrameworkRootWindow, ThePagesTextIsTheWindowTitle)
{
    RCPtr<LFrameworkRootWindow> window(new LFrameworkRootWindow(LRenderer::Create(LRenderer::kJuceRenderer)));
    const RCPtr<LRootWindow>& root = window->GetRootWindow();
    FakeWindowServices services;
    const RCPtr<LControl> page = LControl::Create<LControl>(RCPtr<LControl>(), Named("page"));
    const RCPtr<LControl> child = LControl::Create<LControl>(page, Named("child"));
    page->SetText(String("Before"));
    root->SetRootControl(page);

    struct Step {
        int action; // 0 attach the OS window, 1 page text, 2 child text
        const char* text;
        std::vector<std::string> titles;
    };
    const Step steps[] = {
        {0, "", {"Before"}},
        {1, "Audio Test", {"Before", "Audio Test"}},
        {1, "Audio Test", {"Before", "Audio Test"}}, // unchanged text, no new title
        {2, "Inner", {"Before", "Audio Test"}},      // only the top-level control names the window
        {1, "", {"Before", "Audio Test", ""}},
    };
    for (const Step& s : steps) {
        if (s.action == 0)
            root->SetOSServices(&services);
        else
            (s.action == 1 ? page : child)->SetText(String(s.text));
        EXPECT_EQ(services.titles, s.titles) << s.action << " " << s.text;
    }
    root->DetachOSServices();
}

} // namespace
