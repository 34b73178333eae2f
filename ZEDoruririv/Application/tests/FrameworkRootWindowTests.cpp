// The control core's root window behind the frame: the page's status bar
// takes the frame's status texts, queued and at once, and the window keeps
// the modifier keys and pointer of the last input for the frame's queries.
#include "Application/FrameworkRootWindow.h"
#include "Application/StatusBar.h"

#include <gtest/gtest.h>

namespace {

using namespace NX;

class QuietFrame : public LFrameworkApp {
public:
    QuietFrame() : LFrameworkApp("--test") {}
    int RunMessageLoop() override { return 0; }
    int MessageBox(const char*, const char*, int) override { return 0; }
    uint32_t GetTickCount() override { return 0; }
    NXRESULT IsKeyDown(int, bool& pressed) override
    {
        pressed = false;
        return NX_OK;
    }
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

} // namespace
