// The timed filter falls back to its reset value when its timer runs out.
#include "Rovuve/StateMapQml/PropertyFilters.h"

#include <QMetaObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(TimedSimpleFilter, TimeoutRestoresTheResetValueAndAnnouncesIt)
{
    auto filter = kiv::makeRef<TimedSimpleFilter>();
    QSignalSpy resets(filter.get(), &TimedSimpleFilter::reset);
    filter->setResetValue(true);
    filter->setAccept(false);
    filter->timer()->setSingleShot(true);
    filter->timer()->start(1);
    ASSERT_TRUE(resets.wait(5000));
    EXPECT_TRUE(filter->accept());
    // Announced again even when nothing changed, and through the meta-object.
    ASSERT_TRUE(QMetaObject::invokeMethod(filter.get(), "delayedReset"));
    EXPECT_EQ(resets.count(), 2);
    EXPECT_TRUE(filter->accept());
}

} // namespace
