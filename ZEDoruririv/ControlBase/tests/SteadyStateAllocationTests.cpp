// Proves that the notification stream of a control tree makes no heap call
// once its pools are warm: value changes, moves and clicks sent to a listener.

#include "ControlBase/Control.h"
#include "ControlBase/MenuDescriptor.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

namespace {

using NX::ConstRCPtr;
using NX::LNotification;
using NX::LNotificationDistributor;
using NX::RCPtr;

struct Listener : NX::LControl {
    using LControl::LControl;
    NX::NotificationHandlerResultCode Count(const RCPtr<LNotificationDistributor>&,
                                            const ConstRCPtr<LNotification>& n)
    {
        if (n->GetParameter())
            ++received;
        return 1;
    }
    int received = 0;
};

void Drive(NX::LControl& sender, int rounds)
{
    static const RCPtr<NX::LMenuDescriptor> menu = NX::LMenuDescriptor::FromPairs({{"OPEN", "Open"}});
    for (int i = 0; i < rounds; ++i) {
        sender.SetValue((i % 100) / 100.0 + 0.001);
        sender.SendNotification("NID_MOUSE_MOVE", RCPtr<NX::LRefCountedObject>(new NX::LPointWithModifiersParam({i, i}, 0, 0)));
        sender.SendNotification("NID_MOUSE_DOWN",
                                RCPtr<NX::LRefCountedObject>(new NX::LMouseButtonParam(1, {i, i}, 0, false, 1, 0)));
        sender.SendNotification("NID_MOUSE_WHEEL", RCPtr<NX::LRefCountedObject>(new NX::LMouseWheelParam({i, i}, 0, 1)));
        sender.SendNotification("NID_ITEM_ACTIVATED", RCPtr<NX::LRefCountedObject>(new NX::LMenuActivationParam(menu, i)));
    }
}

TEST(SteadyState, ControlNotificationsMakeNoHeapCall)
{
    // The application runs with spare notifications recycled.
    NX::LNotification::EnablePool(true);
    RCPtr<NX::LControlDescriptor> descriptor(new NX::LControlDescriptor(NX::String("Test"), NX::String("root")));
    RCPtr<NX::LControl> root = NX::LControl::Create<NX::LControl>(nullptr, descriptor);
    descriptor->mName = NX::String("listener");
    RCPtr<Listener> listener(NX::LControl::Create<Listener>(root, descriptor));
    auto handler = static_cast<NX::LNotificationHandler<NX::LControl>::Handler>(&Listener::Count);
    for (const char* name : {"NID_VALUE_CHANGE", "NID_MOUSE_MOVE", "NID_MOUSE_DOWN", "NID_MOUSE_WHEEL", "NID_ITEM_ACTIVATED"})
        ASSERT_EQ(listener->GetNotificationHandler()->AddHandler(handler, root, name, 0), NX::NX_OK);

    Drive(*root, 10);
    listener->received = 0;

    kiv::testing::ScopedRealtimeWatch watch;
    Drive(*root, 500);
    const auto counts = watch.stop();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(listener->received, 2500);
    NX::LNotification::EnablePool(false);
}

} // namespace
