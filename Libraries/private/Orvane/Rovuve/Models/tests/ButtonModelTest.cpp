// The button models over a state map as the application builds it: lamp
// rules of the translator buttons, the cue button's modifier, and the pads'
// reads and their writes in and out of shift mode.
#include "Rovuve/Models/ButtonModel.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <QSignalSpy>
#include <QtTest>

class ButtonModelTest : public QObject
{
    Q_OBJECT

    kiv::refptr<StateMap> m_map;

    kiv::refptr<TwoStateTranslator> twoState(const char* path, bool on = false)
    {
        auto p = m_map->getProperty(path);
        p->set(State::makeTwoState("Off", "On", 0), true);
        auto t = p->getTranslator<TwoStateTranslator>();
        if (on)
            t->sendTrue();
        return t;
    }

private slots:
    void init() { m_map = kiv::testing::makeTestStateMap(); }
    void cleanup() { m_map = nullptr; }

    void plainButtonTogglesOffAndOnButNotDisabled_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("emitted");
        QTest::newRow("off") << int(ButtonModel::Off) << int(ButtonModel::On) << 1;
        QTest::newRow("on") << int(ButtonModel::On) << int(ButtonModel::Off) << 1;
        QTest::newRow("disabled") << int(ButtonModel::Disabled) << int(ButtonModel::Disabled) << 0;
    }
    void plainButtonTogglesOffAndOnButNotDisabled()
    {
        QFETCH(int, start);
        QFETCH(int, after);
        QFETCH(int, emitted);
        ButtonModel plain;
        TranslatorHoldButtonModel hold({}, nullptr, nullptr);
        for (ButtonModel* b : {&plain, static_cast<ButtonModel*>(&hold)}) {
            b->setState(ButtonModel::State(start));
            QSignalSpy spy(b, &ButtonModel::stateChanged);
            QMetaObject::invokeMethod(b, "onToggled"); // as QML calls it
            QCOMPARE(int(b->state()), after);
            QCOMPARE(spy.count(), emitted);
        }
    }

    void toggleButtonLampFollowsItsTranslators()
    {
        auto action = twoState("/Deck1/Play");
        auto display = twoState("/Deck1/PlayState");
        action->setEditable(false);
        TranslatorToggleButtonModel play(action.get(), display.get());
        QCOMPARE(play.state(), ButtonModel::Off); // nothing computed before a change
        display->sendTrue();
        QCOMPARE(play.state(), ButtonModel::Disabled);
        action->setEditable(true);
        display->sendFalse();
        QCOMPARE(play.state(), ButtonModel::Off);
        display->sendTrue();
        QCOMPARE(play.state(), ButtonModel::On);

        // A click inverts the action, even while the lamp shows Disabled.
        QMetaObject::invokeMethod(&play, "onToggled");
        QVERIFY(action->state());
        action->setEditable(false);
        display->sendFalse();
        QCOMPARE(play.state(), ButtonModel::Disabled);
        QMetaObject::invokeMethod(&play, "onToggled");
        QVERIFY(!action->state());

        // Without a display the action's own state is the lamp; without an
        // action a click does nothing.
        auto alone = twoState("/Deck1/Sync");
        TranslatorToggleButtonModel sync(alone.get(), nullptr);
        alone->sendTrue();
        QCOMPARE(sync.state(), ButtonModel::On);
        TranslatorToggleButtonModel none(nullptr, display.get());
        QMetaObject::invokeMethod(&none, "onToggled");
        display->sendTrue();
        QCOMPARE(none.state(), ButtonModel::Disabled);
    }

    void holdButtonWritesTheModifiersProperty_data()
    {
        QTest::addColumn<int>("modifier");
        QTest::addColumn<bool>("cueWritten");
        QTest::addColumn<bool>("shiftWritten");
        QTest::newRow("none") << 0 << true << false;
        QTest::newRow("shift") << int(Qt::ShiftModifier) << false << true;
        QTest::newRow("control") << int(Qt::ControlModifier) << false << false;
    }
    void holdButtonWritesTheModifiersProperty()
    {
        QFETCH(int, modifier);
        QFETCH(bool, cueWritten);
        QFETCH(bool, shiftWritten);
        auto cue = twoState("/Deck1/Cue");
        auto shiftCue = twoState("/Deck1/ShiftCue");
        TranslatorHoldButtonModel button({{int(Qt::ShiftModifier), shiftCue.get()}}, cue.get(), cue.get());
        QMetaObject::invokeMethod(&button, "onHoldStartedOrStopped", Q_ARG(bool, true), Q_ARG(int, modifier));
        QCOMPARE(cue->state(), cueWritten);
        QCOMPARE(shiftCue->state(), shiftWritten);
        QCOMPARE(button.state(), cueWritten ? ButtonModel::On : ButtonModel::Off);
        button.onHoldStartedOrStopped(false, modifier);
        QVERIFY(!cue->state());
        QVERIFY(!shiftCue->state());
    }

    void padReadsItsTranslatorsAndMissingOnesReadDark()
    {
        auto titleProperty = m_map->getProperty("/Deck1/Pad1/Title");
        titleProperty->set(State::makeStringLiteral("Cue 1"), true);
        auto colorProperty = m_map->getProperty("/Deck1/Pad1/Color");
        colorProperty->set(State::makeColor(QColor(255, 0, 0)), true);
        auto lamp = twoState("/Deck1/Pad1/State", true);
        PadButtonModel pad(titleProperty->getTranslator<StringTranslator>(), nullptr, nullptr,
                           colorProperty->getTranslator<ColorTranslator>(), lamp, nullptr, nullptr);
        QCOMPARE(pad.title(), QStringLiteral("Cue 1"));
        QVERIFY(pad.barVisible());
        QCOMPARE(pad.barColor(), QColor(255, 0, 0));
        QVERIFY(pad.state());
        QVERIFY(!pad.highlighted());
        QVERIFY(!pad.flash());

        // The new title is in place when the signal arrives.
        QString seen;
        connect(&pad, &PadButtonModel::titleChanged, this, [&] { seen = pad.title(); });
        titleProperty->getTranslator<StringTranslator>()->setString("Drop");
        QCOMPARE(seen, QStringLiteral("Drop"));
        // A lamp change is followed by a bar-visibility change.
        QSignalSpy state(&pad, &PadButtonModel::stateChanged);
        QSignalSpy bar(&pad, &PadButtonModel::barVisibleChanged);
        lamp->sendFalse();
        QCOMPARE(state.count(), 1);
        QCOMPARE(bar.count(), 1);

        PadButtonModel empty(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        QVERIFY(!empty.barVisible());
        QVERIFY(!empty.barColor().isValid());
        QVERIFY(!empty.state() && !empty.highlighted() && !empty.flash());
        empty.onPressed(); // nothing bound: nothing written, no crash
        empty.shiftMode = true;
        empty.onReleased();
    }

    void padWritesInAndOutOfShiftMode()
    {
        auto action = twoState("/Deck1/Pad1/Action");
        auto shifted = twoState("/Deck1/Pad1/ShiftAction");
        PadButtonModel pad(nullptr, action, shifted, nullptr, nullptr, nullptr, nullptr);
        pad.onPressed();
        QVERIFY(action->state());
        pad.onReleased();
        QVERIFY(!action->state());
        QVERIFY(!shifted->state());

        pad.shiftMode = true;
        pad.onPressed();
        QVERIFY(shifted->state());
        QVERIFY(!action->state());
        shifted->sendFalse(); // the release writes true again, never false
        pad.onReleased();
        QVERIFY(shifted->state());

        // A loop-roll pad: its shift action is its action, and it stays on
        // after a shifted press and release.
        auto roll = twoState("/Deck1/Pad2/Roll");
        PadButtonModel rollPad(nullptr, roll, roll, nullptr, nullptr, nullptr, nullptr);
        rollPad.shiftMode = true;
        rollPad.onPressed();
        rollPad.onReleased();
        QVERIFY(roll->state());
    }
};

// The test runner hands every test its own options; QtTest reads none of them.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ButtonModelTest test;
    return QTest::qExec(&test, QStringList{QString::fromLocal8Bit(argv[0])});
}

#include "ButtonModelTest.moc"
