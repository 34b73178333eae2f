#include "Librarian/Librarian.h"
#include "Librarian/src/Track.h"
#include "Orvane/OrvaneApplication.h"
#include "Orvane/OrvaneImageProviders.h"
#include "Orvane/SplashScreenViewModel.h"
#include "Orvane/tests/TestApplication.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QMouseEvent>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace
{
// Counts the mouse presses it receives; throws on a key press.
class EventProbe : public QObject
{
public:
    int presses = 0;
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        if (event->type() == QEvent::KeyPress)
            throw std::runtime_error("x");
        return QObject::event(event);
    }
};

OrvaneApplication* orvaneApplication()
{
    return static_cast<OrvaneApplication*>(QCoreApplication::instance());
}
} // namespace

TEST(OrvaneApplication, OnlyTouchSynthesisedMousePressesArrive)
{
    EventProbe probe;
    const QPointF at(1, 1);
    QMouseEvent real(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
                     Qt::MouseEventNotSynthesized);
    QMouseEvent fromTouch(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
                          Qt::MouseEventSynthesizedBySystem);
    EXPECT_TRUE(QCoreApplication::sendEvent(&probe, &real));
    EXPECT_EQ(probe.presses, 0);
    QCoreApplication::sendEvent(&probe, &fromTouch);
    EXPECT_EQ(probe.presses, 1);
    // Off the unit the desktop's mouse is the pointer.
    orvaneApplication()->setMouseAllowed(true);
    QCoreApplication::sendEvent(&probe, &real);
    orvaneApplication()->setMouseAllowed(false);
    EXPECT_EQ(probe.presses, 2);
}

TEST(OrvaneApplication, ExceptionsStayInsideTheEventLoop)
{
    EventProbe probe;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(QCoreApplication::sendEvent(&probe, &key));
}

TEST(OrvaneApplication, CloseRequestBecomesTheQuitRequest)
{
    auto map = kiv::testing::makeTestStateMap();
    const kiv::refptr<Property> quit = map->getProperty("/Client/Quit");
    quit->set(State::makeTwoState("False", "True", 0), true);
    orvaneApplication()->setQuitProperty(quit);

    QCloseEvent first;
    EXPECT_TRUE(QCoreApplication::sendEvent(orvaneApplication(), &first));
    EXPECT_FALSE(first.isAccepted());
    EXPECT_TRUE(quit->getTranslator<TwoStateTranslator>()->state());

    // Already quitting: the plain close handling runs.
    QCloseEvent second;
    QCoreApplication::sendEvent(orvaneApplication(), &second);
    EXPECT_TRUE(second.isAccepted());
    orvaneApplication()->setQuitProperty({});

    // A close request during the bring-up, before the quit request exists
    // (a SIGTERM while start-up steps let events through), is kept and
    // quits once the quit request is handed over.
    const kiv::refptr<Property> later = map->getProperty("/Client/Later");
    later->set(State::makeTwoState("False", "True", 0), true);
    QCloseEvent early;
    EXPECT_TRUE(QCoreApplication::sendEvent(orvaneApplication(), &early));
    EXPECT_FALSE(early.isAccepted()) << "nothing closes while the application comes up";
    orvaneApplication()->setQuitProperty(later);
    EXPECT_TRUE(later->getTranslator<TwoStateTranslator>()->state());
    orvaneApplication()->setQuitProperty({});
}

TEST(SplashScreenViewModel, SignalsOnlyRealChanges)
{
    SplashScreenViewModel model;
    QSignalSpy unlocked(&model, &SplashScreenViewModelInterface::isUnlockedChanged);
    QSignalSpy left(&model, &SplashScreenViewModelInterface::millisecondsLeftUntilShutdownChanged);
    model.setIsUnlocked(true);
    model.setIsUnlocked(true);
    model.setMillisecondsLeftUntilShutdown(0);
    model.setMillisecondsLeftUntilShutdown(500);
    ASSERT_EQ(unlocked.count(), 1);
    EXPECT_TRUE(unlocked.first().first().toBool());
    EXPECT_EQ(left.count(), 1);
}

TEST(OrvaneHasSubDirTester, AnswersForTheLatestPathOnly)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("withSub/child");
    QDir(dir.path()).mkpath("flat");
    OrvaneHasSubDirTester tester;
    QSignalSpy changed(&tester, &OrvaneHasSubDirTester::hasSubDirChanged);
    QSignalSpy path(&tester, &OrvaneHasSubDirTester::pathChanged);

    tester.setPath(dir.filePath("flat"));
    EXPECT_TRUE(tester.hasSubDir()) << "optimistic until the check ends";
    ASSERT_TRUE(kiv::testing::waitFor([&] { return !tester.hasSubDir(); }));

    tester.setPath(dir.filePath("withSub"));
    tester.setPath(dir.filePath("flat2")); // replaces the running check before it reports
    ASSERT_TRUE(kiv::testing::waitFor([&] { return !tester.hasSubDir(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(tester.hasSubDir());

    tester.setPath(QString());
    EXPECT_FALSE(tester.hasSubDir());
    EXPECT_EQ(path.last().first().toString(), QString());
    EXPECT_EQ(OrvaneHasSubDirTester::check(dir.filePath("withSub")).hasSubDir, true);
    EXPECT_EQ(OrvaneHasSubDirTester::check(QString()).hasSubDir, false);
}

TEST(OrvaneHasSubDirTester, GoingAwayCancelsTheAnswersItWaitsFor)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("a/child");
    auto tester = std::make_unique<OrvaneHasSubDirTester>();
    tester->setPath(dir.filePath("a"));
    const QFuture<OrvaneHasSubDirTester::Result> first = tester->pendingCheck();
    ASSERT_FALSE(first.isCanceled());
    // A new path drops the answer for the old one.
    tester->setPath(dir.path());
    EXPECT_TRUE(first.isCanceled());
    QFuture<OrvaneHasSubDirTester::Result> second = tester->pendingCheck();
    ASSERT_FALSE(second.isCanceled());
    tester.reset();
    EXPECT_TRUE(second.isCanceled()) << "nobody waits for the answer any more";
    second.waitForFinished();
}

TEST(ImageProviders, TrackIdsAndFallbacks)
{
    EXPECT_EQ(OrvaneImageProvider::trackIdOf("42/abc"), 42u);
    EXPECT_EQ(OrvaneImageProvider::trackIdOf("42"), 42u);
    EXPECT_EQ(OrvaneImageProvider::trackIdOf("x/y"), 0u);

    auto library = std::make_shared<librarian::Librarian>();
    auto withArt = std::make_shared<librarian::Track>(7);
    QImage art(10, 20, QImage::Format_ARGB32);
    art.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    art.save(&buffer, "PNG");
    withArt->setAlbumArt(std::vector<uint8_t>(png.begin(), png.end()));
    library->addTrack(withArt);
    library->addTrack(std::make_shared<librarian::Track>(8));

    OrvaneImageProvider provider(library);
    QSize size;
    std::unique_ptr<QQuickTextureFactory> found(provider.requestTexture("7/cover", &size, QSize(5, 5)));
    ASSERT_TRUE(found);
    EXPECT_EQ(size, QSize(10, 20));
    EXPECT_EQ(found->image().pixelColor(0, 0), QColor(Qt::red));

    QSize untouched(-7, -7);
    std::unique_ptr<QQuickTextureFactory> black(provider.requestTexture("8", &untouched, QSize(16, 16)));
    ASSERT_TRUE(black);
    EXPECT_EQ(untouched, QSize(-7, -7));
    EXPECT_EQ(black->image().size(), QSize(16, 16));
    EXPECT_EQ(black->image().pixelColor(3, 3), QColor(Qt::black));
    EXPECT_EQ(black->textureByteCount(), 16 * 16 * 3);

    EXPECT_EQ(OrvaneImageProvider(nullptr).requestTexture("7", &size, QSize(5, 5)), nullptr);

    OrvaneFileIconProvider icons;
    QSize iconSize;
    std::unique_ptr<QQuickTextureFactory> any(icons.requestTexture(QDir::tempPath(), &iconSize, QSize(-1, -1)));
    if (!any)
        GTEST_SKIP() << "no icon theme on this machine";
    EXPECT_EQ(iconSize, QSize(64, 64));
    EXPECT_EQ(any->image().size(), QSize(64, 64));
    std::unique_ptr<QQuickTextureFactory> small(icons.requestTexture(QDir::tempPath(), &iconSize, QSize(32, 32)));
    EXPECT_EQ(small->image().size(), QSize(32, 32));
}
