// A deck's model over a state map as the application builds it: pad-mode
// selection through the group buttons (and the deactivation it causes), the
// shift button reaching every pad, and the transport buttons' bindings.
#include "Rovuve/Models/DeckModels.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TimeTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <QSignalSpy>
#include <QtTest>

class DeckModelsTest : public QObject
{
    Q_OBJECT

    kiv::refptr<StateMap> m_map;
    DeckModel* m_deck = nullptr;

    kiv::refptr<TwoStateTranslator> twoState(const char* path)
    {
        auto p = m_map->getProperty(path);
        p->set(State::makeTwoState("Off", "On", 0), true);
        return p->getTranslator<TwoStateTranslator>();
    }

private slots:
    void init()
    {
        m_map = kiv::testing::makeTestStateMap();
        twoState("/Rovuve/Deck1/Track/Slicer/Active");
        twoState("/Rovuve/Deck1/Track/Slicer/Fixed");
        m_deck = new DeckModel;
        m_deck->setParts(TransportControlsModel::create(m_deck, m_map.get(), 0), new TrackInfoModel(m_deck),
                         DeckModel::createPadsModels(m_deck, *m_map, 0));
        m_deck->setPerformancePadsModeGroup(0);
        m_deck->selectPerformancePadsMode(DeckModel::Cue);
    }
    void cleanup()
    {
        delete m_deck;
        m_map = nullptr;
    }

    void groupButtonsFlipBetweenTheirTwoModes_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("group");
        QTest::addColumn<QList<int>>("modes");
        QTest::newRow("loop group from cue") << int(DeckModel::Cue) << 1
                                             << QList<int>({DeckModel::LoopRegion, DeckModel::ManualLoop,
                                                            DeckModel::LoopRegion});
        QTest::newRow("roll group") << int(DeckModel::Cue) << 2
                                    << QList<int>({DeckModel::AutoLoop, DeckModel::LoopRoll, DeckModel::AutoLoop});
        QTest::newRow("slicer from fixed") << int(DeckModel::SlicerFixed) << 3 << QList<int>({DeckModel::Slicer});
        QTest::newRow("unknown group") << int(DeckModel::Cue) << 7 << QList<int>({DeckModel::Cue, DeckModel::Cue});
    }
    void groupButtonsFlipBetweenTheirTwoModes()
    {
        QFETCH(int, start);
        QFETCH(int, group);
        QFETCH(QList<int>, modes);
        m_deck->selectPerformancePadsMode(start);
        QSignalSpy groupSpy(m_deck, &DeckModel::performancePadsModeGroupChanged);
        for (int mode : modes) {
            m_deck->onPerformanceModeButtonClicked(group);
            QCOMPARE(m_deck->performancePadsMode(), mode);
            QCOMPARE(m_deck->padsControl(), m_deck->padsModels()[std::size_t(mode)]);
        }
        QCOMPARE(m_deck->performancePadsModeGroup(), group);
        QCOMPARE(groupSpy.count(), group == 0 ? 0 : 1);
    }

    void selectingDeactivatesTheOldModelFirst()
    {
        auto active = m_map->getProperty("/Rovuve/Deck1/Track/Slicer/Active")->getTranslator<TwoStateTranslator>();
        QSignalSpy pads(m_deck, &DeckModel::padsControlChanged);
        QSignalSpy mode(m_deck, &DeckModel::performancePadsModeChanged);
        m_deck->selectPerformancePadsMode(DeckModel::Slicer);
        QVERIFY(active->state());
        m_deck->selectPerformancePadsMode(DeckModel::Cue);
        QVERIFY(!active->state()); // the slicer model was deactivated
        QCOMPARE(pads.count(), 2);
        QCOMPARE(mode.count(), 2);
        for (int same : {int(DeckModel::Cue), 7, -1})
            m_deck->selectPerformancePadsMode(same);
        QCOMPARE(pads.count(), 2);
        QCOMPARE(mode.count(), 2);

        // A QML write changes the number only.
        PadsControlModel* current = m_deck->padsControl();
        m_deck->setProperty("performancePadsMode", int(DeckModel::LoopRoll));
        QCOMPARE(m_deck->performancePadsMode(), int(DeckModel::LoopRoll));
        QCOMPARE(m_deck->padsControl(), current);
        QCOMPARE(mode.count(), 3);
    }

    void shiftReachesEveryPad()
    {
        QSignalSpy shift(m_deck, &DeckModel::shiftModeChanged);
        m_deck->onShiftButtonClicked();
        for (PadsControlModel* pads : m_deck->padsModels())
            for (PadButtonModel* b : pads->buttons())
                QVERIFY(b->shiftMode);
        m_deck->onShiftButtonClicked();
        QCOMPARE(shift.count(), 2);
        QCOMPARE(shift.at(0).at(0).toBool(), true);
        QCOMPARE(shift.at(1).at(0).toBool(), false);
        for (PadsControlModel* pads : m_deck->padsModels())
            for (PadButtonModel* b : pads->buttons())
                QVERIFY(!b->shiftMode);
        QCOMPARE(DeckModel::performancePadsModeGroupNames(), QStringList({"Cue", "Loop1", "Loop2", "Slicer"}));
    }

    void transportButtonsDriveTheDecksProperties()
    {
        auto play = twoState("/Rovuve/Deck1/Play");
        auto cue = twoState("/Rovuve/Deck1/Track/CueAction");
        auto setCue = twoState("/Rovuve/Deck1/Track/SetCuePoint");
        // Rebuilt so that the buttons bind the properties made above.
        auto* transport = TransportControlsModel::create(m_deck, m_map.get(), 0);
        QMetaObject::invokeMethod(transport->playButton(), "onToggled");
        QVERIFY(play->state());
        QMetaObject::invokeMethod(transport->cueButton(), "onHoldStartedOrStopped", Q_ARG(bool, true),
                                  Q_ARG(int, int(Qt::ShiftModifier)));
        QVERIFY(setCue->state());
        QVERIFY(!cue->state());
        QMetaObject::invokeMethod(transport->cueButton(), "onHoldStartedOrStopped", Q_ARG(bool, true), Q_ARG(int, 0));
        QVERIFY(cue->state());
        QCOMPARE(qobject_cast<ButtonModel*>(transport->cueButton())->state(), ButtonModel::On);
    }

    void manualLoopPadsCarryFixedTitles()
    {
        QStringList titles;
        for (PadButtonModel* b : m_deck->padsModels()[std::size_t(DeckModel::ManualLoop)]->buttons())
            titles << b->title();
        QCOMPARE(titles, QStringList({"HALVE", "DOUBLE", "<<", ">>", "IN", "OUT", "ENABLE", "RE-LOOP"}));
    }

    void numberTexts()
    {
        QCOMPARE(TrackInfoModel::tempoText(127.5), QStringLiteral("128"));
        QCOMPARE(TrackInfoModel::tempoText(127.49), QStringLiteral("127"));
        QCOMPARE(TrackInfoModel::currentTempoText(127.996), QStringLiteral("127.99"));
        QCOMPARE(TrackInfoModel::currentTempoText(90.0), QStringLiteral("90.00"));
        QCOMPARE(TrackInfoModel::speedText(101.7), QStringLiteral("101%"));
    }

    void syncLampsAndClicks_data()
    {
        QTest::addColumn<int>("preference");
        QTest::addColumn<int>("deckMode");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("flashing");
        QTest::addColumn<int>("click"); // 1 engage, 0 release, -1 nothing
        QTest::newRow("beat, off") << 1 << 0 << false << false << 1;
        QTest::newRow("beat, tempo sync") << 1 << 1 << true << true << 1;
        QTest::newRow("bar, beat sync") << 0 << 2 << true << false << 0;
        QTest::newRow("tempo, off") << 2 << 0 << false << false << 1;
        QTest::newRow("tempo, tempo sync") << 2 << 1 << true << false << 0;
        QTest::newRow("tempo, beat sync") << 2 << 2 << false << false << -1;
    }
    void syncLampsAndClicks()
    {
        QFETCH(int, preference);
        QFETCH(int, deckMode);
        QFETCH(bool, on);
        QFETCH(bool, flashing);
        QFETCH(int, click);
        auto pref = m_map->getProperty("/Client/Preferences/Profile/Application/SyncMode");
        pref->set(State::fromQStringListWithIndex({"Bar", "Beat", "Tempo"}, 0, 1, 0), true);
        auto deckSync = m_map->getProperty("/Rovuve/Deck1/SyncMode");
        deckSync->set(State::fromQStringListWithIndex({"Off", "TempoSync", "BeatOrBarSync"}, 0, 0, 0), true);
        auto sync = twoState("/Rovuve/Deck1/Sync");
        auto unsync = twoState("/Rovuve/Deck1/UnSync");
        auto* info = TrackInfoModel::create(m_deck, m_map.get(), 0);
        pref->getTranslator<StringListTranslator>()->setIndex(preference);
        QVERIFY(!info->isSyncOn()); // the preference alone changes no lamp
        deckSync->getTranslator<StringListTranslator>()->setIndex(deckMode == 0 ? 1 : 0);
        deckSync->getTranslator<StringListTranslator>()->setIndex(deckMode);
        QCOMPARE(info->isSyncOn(), on);
        QCOMPARE(info->isSyncFlashing(), flashing);
        QSignalSpy writes(sync.get(), &Translator::stateChanged);
        info->onSyncClicked();
        if (click < 0) {
            QCOMPARE(writes.count(), 0);
        } else {
            QCOMPARE(sync->state(), click == 1);
            QCOMPARE(unsync->state(), click == 0);
        }
    }

    void currentTimeShowsTheChosenClock()
    {
        auto elapsed = m_map->getProperty("/Rovuve/Deck1/Track/ElapsedTime");
        elapsed->set(State::makeTime(), true);
        auto remaining = m_map->getProperty("/Rovuve/Deck1/Track/RemainingTime");
        remaining->set(State::makeTime(), true);
        auto view = twoState("/Rovuve/Deck1/Track/TimeViewMode");
        view->sendTrue();
        auto* info = TrackInfoModel::create(m_deck, m_map.get(), 0);
        QVERIFY(!view->state()); // every deck starts with the remaining time
        elapsed->getTranslator<TimeTranslator>()->setTime(0, 1, 15, 50);
        remaining->getTranslator<TimeTranslator>()->setTime(0, -2, -4, -50);
        const QString remainingText = info->currentTime();
        QVERIFY(!remainingText.isEmpty());
        QSignalSpy changed(info, &TrackInfoModel::currentTimeChanged);
        info->onCurrentTimeClicked();
        QVERIFY(view->state());
        QVERIFY(info->currentTime() != remainingText);
        const QString elapsedText = info->currentTime();
        remaining->getTranslator<TimeTranslator>()->setTime(0, -2, -3, 0);
        QCOMPARE(changed.last().at(0).toString(), elapsedText); // still the elapsed text
    }
};

// The test runner hands every test its own options; QtTest reads none of them.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DeckModelsTest test;
    return QTest::qExec(&test, QStringList{QString::fromLocal8Bit(argv[0])});
}

#include "DeckModelsTest.moc"
