// The pads models over a state map as the application builds it: the
// bindings of the mode tables, shift-mode writes, and what each mode writes
// and clears when it stops (or starts) being the current one.
#include "Rovuve/Models/PadModels.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <QSignalSpy>
#include <QtTest>

class PadModelsTest : public QObject
{
    Q_OBJECT

    kiv::refptr<StateMap> m_map;

    kiv::refptr<TwoStateTranslator> twoState(const QString& path, bool on = false)
    {
        auto p = m_map->getProperty(path.toStdString());
        p->set(State::makeTwoState("Off", "On", 0), true);
        auto t = p->getTranslator<TwoStateTranslator>();
        if (on)
            t->sendTrue();
        return t;
    }
    bool read(const QString& path)
    {
        const auto t = m_map->getProperty(path.toStdString())->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }

private slots:
    void init() { m_map = kiv::testing::makeTestStateMap(); }
    void cleanup() { m_map = nullptr; }

    void tablePathsUseTheDeckNumber_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("deck");
        QTest::addColumn<int>("pad");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("shifted");
        QTest::newRow("first cue of deck 1") << 0 << 0 << 0 << "/Rovuve/Deck1/Track/QuickCue1"
                                             << "/Rovuve/Deck1/Track/DeleteQuickCue1";
        QTest::newRow("last cue of deck 2") << 0 << 1 << 7 << "/Rovuve/Deck2/Track/QuickCue8"
                                            << "/Rovuve/Deck2/Track/DeleteQuickCue8";
        QTest::newRow("auto loop sizes 4 to 11") << 3 << 0 << 7 << "/Rovuve/Deck1/Track/SetAutoLoop11"
                                                 << "/Rovuve/Deck1/Track/SetAutoLoopShift11";
        QTest::newRow("manual loop-in") << 2 << 0 << 4 << "/Rovuve/Deck1/Track/LoopIn"
                                        << "/Rovuve/Deck1/Track/DeleteLoopIn";
        QTest::newRow("loop region") << 1 << 2 << 2 << "/Rovuve/Deck3/Track/LoopRegionActivate3"
                                     << "/Rovuve/Deck3/Track/LoopRegionDelete3";
    }
    void tablePathsUseTheDeckNumber()
    {
        QFETCH(int, mode);
        QFETCH(int, deck);
        QFETCH(int, pad);
        QFETCH(QString, action);
        QFETCH(QString, shifted);
        const auto& table = PadBindingTable::forMode(PerformancePadsMode(mode));
        QCOMPARE(QString::fromStdString(PadBindingTable::path((*table.action)[std::size_t(pad)], deck)), action);
        twoState(action);
        twoState(shifted);
        PadsControlModel pads;
        pads.createPadButtons(*m_map, deck, table);
        QCOMPARE(int(pads.buttons().size()), 8);
        PadButtonModel* button = pads.buttons()[std::size_t(pad)];
        button->onPressed();
        QVERIFY(read(action));
        button->onReleased();
        QVERIFY(!read(action));
        pads.onDeckShiftModeChanged(true);
        button->onPressed();
        QVERIFY(read(shifted));
        QVERIFY(!read(action) || action == shifted);
    }

    void listPropertyAndShiftModeWrites()
    {
        PadsControlModelCues cues(*m_map, 0, PadBindingTable::forMode(PerformancePadsMode::Cue));
        QQmlListProperty<PadButtonModel> list = cues.padButtonList();
        QCOMPARE(list.count(&list), 8);
        QCOMPARE(list.at(&list, 0), cues.buttons()[0]);
        QCOMPARE(list.at(&list, 8), nullptr);
        QCOMPARE(list.at(&list, -1), nullptr);
        list.append(&list, nullptr);
        QCOMPARE(list.count(&list), 8);
        QCOMPARE(cues.buttons()[3]->parent(), &cues);

        QList<QSignalSpy*> spies;
        for (PadButtonModel* b : cues.buttons())
            spies << new QSignalSpy(b, &PadButtonModel::shiftModeChanged);
        cues.onDeckShiftModeChanged(true);
        for (PadButtonModel* b : cues.buttons())
            QVERIFY(b->shiftMode);
        for (QSignalSpy* s : spies)
            QCOMPARE(s->count(), 0);
        qDeleteAll(spies);
    }

    void emptyPatternsAndForeignTranslatorsBindNothing()
    {
        // A title property that holds a two-state: no title translator.
        twoState("/Rovuve/Deck1/Track/QuickCue2Name");
        PadsControlModelCues cues(*m_map, 0, PadBindingTable::forMode(PerformancePadsMode::Cue));
        QCOMPARE(cues.buttons()[1]->title(), QString());

        twoState("/Rovuve/Deck1/Track/LoopInState", true);
        twoState("/Rovuve/Deck1/Track/HalveLoop", true);
        PadsControlModelManualLoops manual(*m_map, 0, PadBindingTable::forMode(PerformancePadsMode::ManualLoop));
        QVERIFY(!manual.buttons()[0]->state()); // no state column entry for HALVE
        QVERIFY(manual.buttons()[4]->state());  // IN shows the pending loop-in
        QVERIFY(!manual.buttons()[0]->barVisible());
    }

    void manualLoopsDropAPendingLoopInOnlyWhenThereIsOne()
    {
        auto loopIn = twoState("/Rovuve/Deck1/Track/LoopInState");
        auto remove = twoState("/Rovuve/Deck1/Track/DeleteLoopIn");
        PadsControlModelManualLoops manual(*m_map, 0, PadBindingTable::forMode(PerformancePadsMode::ManualLoop));
        QSignalSpy writes(remove.get(), &Translator::stateChanged);
        manual.onDeactivated();
        QCOMPARE(writes.count(), 0);
        loopIn->sendTrue();
        QMetaObject::invokeMethod(&manual, "onDeactivated");
        QVERIFY(remove->state());
    }

    void loopRollReleasesHeldRollsInPadOrder()
    {
        std::vector<kiv::refptr<TwoStateTranslator>> rolls;
        for (int n = 1; n <= 8; ++n)
            rolls.push_back(twoState(QStringLiteral("/Rovuve/Deck1/Track/Loop/QuickLoop%1").arg(n)));
        PadsControlModelLoopRoll roll(*m_map, 0, PadBindingTable::forMode(PerformancePadsMode::LoopRoll));
        QStringList order;
        for (int n = 0; n < 8; ++n)
            connect(rolls[std::size_t(n)].get(), &Translator::stateChanged, this,
                    [&order, n] { order << QString::number(n + 1); });
        roll.onDeactivated();
        QVERIFY(order.isEmpty()); // nothing held: nothing written

        rolls[5]->sendTrue();
        rolls[2]->sendTrue();
        order.clear();
        roll.onDeactivated();
        QCOMPARE(order, QStringList({"3", "6"}));
        for (const auto& t : rolls)
            QVERIFY(!t->state());
    }

    void slicerWritesActiveThenFixed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("fixed");
        QTest::newRow("Slicer") << int(PerformancePadsMode::Slicer) << false;
        QTest::newRow("SlicerFixed") << int(PerformancePadsMode::SlicerFixed) << true;
    }
    void slicerWritesActiveThenFixed()
    {
        QFETCH(int, mode);
        QFETCH(bool, fixed);
        auto active = twoState("/Rovuve/Deck1/Track/Slicer/Active");
        auto fixedProperty = twoState("/Rovuve/Deck1/Track/Slicer/Fixed", !fixed);
        PadsControlModelSlicer slicer(*m_map, 0, PadBindingTable::forMode(PerformancePadsMode(mode)), fixed);
        QStringList order;
        connect(active.get(), &Translator::stateChanged, this, [&] { order << "Active"; });
        connect(fixedProperty.get(), &Translator::stateChanged, this, [&] { order << "Fixed"; });
        QMetaObject::invokeMethod(&slicer, "onActivated");
        QCOMPARE(order, QStringList({"Active", "Fixed"}));
        QVERIFY(active->state());
        QCOMPARE(fixedProperty->state(), fixed);
        slicer.onDeactivated();
        QVERIFY(!active->state());
    }

    void loopRegionsCancelOnDeactivation()
    {
        auto cancel = twoState("/Rovuve/Deck2/Track/LoopRegionCancel");
        PadsControlModelLoopRegions regions(*m_map, 1, PadBindingTable::forMode(PerformancePadsMode::LoopRegion));
        regions.onActivated();
        QVERIFY(!cancel->state());
        regions.onDeactivated();
        QVERIFY(cancel->state());
    }
};

// The test runner hands every test its own options; QtTest reads none of them.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PadModelsTest test;
    return QTest::qExec(&test, QStringList{QString::fromLocal8Bit(argv[0])});
}

#include "PadModelsTest.moc"
