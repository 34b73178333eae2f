// The main view's power key and full-screen switch, and the splash screen's
// progress, blocking and presses.
#include "Orvane/OrvaneQuickView.h"
#include "Orvane/ProgressManager.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QMouseEvent>

namespace
{

// Counts the close events that reach the application object.
class CloseCounter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Counted and kept from the application, which would otherwise hold
        // the request for whichever test sets a quit property next.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Close) {
            ++closes;
            return true;
        }
        return false;
    }
    int closes = 0;
};

const QByteArray kKeyCountingRoot = "import QtQuick 2.15\n"
                                    "Item { width: 100; height: 100; focus: true; property int keys: 0\n"
                                    "       Keys.onPressed: keys += 1 }\n";
const QByteArray kPressCountingRoot = "import QtQuick 2.15\n"
                                      "Item { width: 100; height: 100; property int presses: 0\n"
                                      "       MouseArea { anchors.fill: parent; onPressed: presses += 1 } }\n";

void pressKey(QWindow& window, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
}

template <class View>
void load(View& view, const QByteArray& qml)
{
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Root.qml")));
    auto* root = qobject_cast<QQuickItem*>(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    root->setParentItem(view.contentItem());
    root->forceActiveFocus();
    view.resize(100, 100);
    view.show();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return view.isExposed(); }));
}

} // namespace

TEST(OrvaneQuickView, ThePowerKeyAsksTheApplicationToQuitAndNeverReachesQml)
{
    OrvaneQuickView view;
    load(view, kKeyCountingRoot);
    QQuickItem* root = view.contentItem()->childItems().front();
    CloseCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    pressKey(view, Qt::Key_PowerOff);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.closes, 1);
    EXPECT_EQ(root->property("keys").toInt(), 0);
    pressKey(view, Qt::Key_A);
    QCoreApplication::processEvents();
    EXPECT_EQ(root->property("keys").toInt(), 1) << "every other key goes to QML";
    EXPECT_EQ(counter.closes, 1);
    QCoreApplication::instance()->removeEventFilter(&counter);
}

TEST(OrvaneQuickView, FullScreenReturnsToTheStateItLeft)
{
    OrvaneQuickView view;
    view.resize(100, 100);
    view.show();
    view.setWindowStates(Qt::WindowMaximized);
    QSignalSpy changed(&view, &OrvaneQuickView::isFullScreenChanged);
    view.toggleFullScreenMode(true);
    view.toggleFullScreenMode(true);
    EXPECT_EQ(changed.count(), 1) << "the second call finds it full-screen already";
    EXPECT_TRUE(view.isFullScreen());
    view.toggleFullScreenMode(false);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(view.isFullScreen());
    EXPECT_TRUE(view.windowStates().testFlag(Qt::WindowMaximized)) << "the state saved on entry, not the full screen";
}

TEST(OrvaneSplashScreen, ProgressIsHeldToItsRangeAndSignalledOnChange)
{
    OrvaneSplashScreen splash;
    QSignalSpy progress(&splash, &OrvaneSplashScreen::progressChanged);
    QSignalSpy status(&splash, &OrvaneSplashScreen::statusMsgChanged);
    struct Step
    {
        float set;
        float stored;
        int signalled;
    };
    const Step steps[] = {{0.5f, 0.5f, 1}, {0.5f, 0.5f, 1}, {1.7f, 1.0f, 2}, {2.0f, 1.0f, 2}, {-1.0f, 0.0f, 3}};
    for (const Step& s : steps) {
        splash.setProgress(s.set);
        EXPECT_EQ(splash.progress(), s.stored) << s.set;
        EXPECT_EQ(progress.count(), s.signalled) << s.set;
    }
    splash.setStatusMsg(QStringLiteral("Loading"));
    splash.setStatusMsg(QStringLiteral("Loading"));
    EXPECT_EQ(status.count(), 1);
}

TEST(OrvaneSplashScreen, HidesWhileAModalWindowBlocksIt)
{
    OrvaneSplashScreen splash;
    splash.resize(100, 100);
    splash.show();
    QEvent blocked(QEvent::WindowBlocked);
    QCoreApplication::sendEvent(&splash, &blocked);
    EXPECT_FALSE(splash.isVisible());
    QEvent unblocked(QEvent::WindowUnblocked);
    QCoreApplication::sendEvent(&splash, &unblocked);
    EXPECT_TRUE(splash.isVisible());
}

TEST(OrvaneSplashScreen, APressReachesQmlOnlyOnceTheStartUpIsComplete)
{
    OrvaneSplashScreen splash;
    load(splash, kPressCountingRoot);
    // The splash's own page is loaded first: the counting root sits above it.
    QQuickItem* root = splash.contentItem()->childItems().back();
    struct Case
    {
        float progress;
        int presses;
    };
    for (const Case& c : {Case{0.99f, 0}, Case{1.0f, 1}}) {
        splash.setProgress(c.progress);
        // Synthesized: the application drops genuine mouse buttons (the unit
        // is driven by touch).
        const QPointF at(50, 50);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, splash.mapToGlobal(at.toPoint()), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier, Qt::MouseEventSynthesizedByApplication);
        QCoreApplication::sendEvent(&splash, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, splash.mapToGlobal(at.toPoint()), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier, Qt::MouseEventSynthesizedByApplication);
        QCoreApplication::sendEvent(&splash, &release);
        QCoreApplication::processEvents();
        EXPECT_EQ(root->property("presses").toInt(), c.presses) << c.progress;
    }
}
