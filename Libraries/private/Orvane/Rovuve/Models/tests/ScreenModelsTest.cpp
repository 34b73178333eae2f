// The library browser's controls (load requests and the search field's
// delayed search), the analysis status and the sync-mode preference, over a
// state map as the application builds it.
#include "Rovuve/Models/ScreenModels.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <QSignalSpy>
#include <QtTest>

class ScreenModelsTest : public QObject
{
    Q_OBJECT

    kiv::refptr<StateMap> m_map;

    kiv::refptr<StringTranslator> loadTo(int deck)
    {
        auto p = m_map->getProperty("/Rovuve/Deck" + std::to_string(deck) + "/LoadToDeck");
        p->set(State::makeString(), true);
        return p->getTranslator<StringTranslator>();
    }
    std::unique_ptr<LibraryControlModel> library()
    {
        return std::make_unique<LibraryControlModel>(
            std::vector<kiv::refptr<StringTranslator>>{loadTo(1), loadTo(2)});
    }
    static QList<bool> flags(const QSignalSpy& spy)
    {
        QList<bool> out;
        for (const QList<QVariant>& args : spy)
            out << args.at(0).toBool();
        return out;
    }

private slots:
    void init() { m_map = kiv::testing::makeTestStateMap(); }
    void cleanup() { m_map = nullptr; }

    void loadRequestsGoToTheChosenDeck_data()
    {
        QTest::addColumn<int>("deck");
        QTest::addColumn<bool>("loads");
        QTest::newRow("deck 0") << 0 << false;
        QTest::newRow("deck 1") << 1 << true;
        QTest::newRow("deck 2") << 2 << true;
        QTest::newRow("deck 3 of 2") << 3 << false;
    }
    void loadRequestsGoToTheChosenDeck()
    {
        QFETCH(int, deck);
        QFETCH(bool, loads);
        auto model = library();
        QSignalSpy loaded(model.get(), &LibraryControlModel::trackLoaded);
        model->setDeckIndex(deck);
        model->onTrackLoadRequested("/media/usb/Music/track.mp3");
        QCOMPARE(loaded.count(), loads ? 1 : 0);
        for (int d = 1; d <= 2; ++d) {
            const QString written = m_map->getProperty("/Rovuve/Deck" + std::to_string(d) + "/LoadToDeck")
                                        ->getTranslator<StringTranslator>()
                                        ->string();
            QCOMPARE(written, (loads && d == deck) ? QStringLiteral("/media/usb/Music/track.mp3") : QString());
        }
        if (loads)
            QCOMPARE(loaded.at(0).at(0).toInt(), deck);
    }

    void typingSearchesAfterTheDelay()
    {
        auto model = library();
        QSignalSpy searching(model.get(), &LibraryControlModel::isSearchingChanged);
        QSignalSpy results(model.get(), &LibraryControlModel::isShowingSearchResultsChanged);
        model->onSearchFieldFocusChanged(true);
        searching.clear();
        model->onSearchTextChanged("a");
        model->onSearchTextChanged("ab");
        model->onSearchTextChanged("abc");
        QCOMPARE(flags(searching), QList<bool>({true, true, true}));
        QCOMPARE(flags(results), QList<bool>({false}));
        QVERIFY(model->searchPending());
        QVERIFY(results.wait(2000)); // the timer's search
        QCOMPARE(flags(results), QList<bool>({false, true}));
        QVERIFY(model->isShowingSearchResults());
        QVERIFY(!model->searchPending());
    }

    void shorteningTheTextDropsThePendingSearch()
    {
        auto model = library();
        model->onSearchFieldFocusChanged(true);
        model->onSearchTextChanged("abc");
        QVERIFY(model->searchPending());
        QSignalSpy results(model.get(), &LibraryControlModel::isShowingSearchResultsChanged);
        model->onSearchTextChanged("a");
        QVERIFY(!model->searchPending());
        QCOMPARE(flags(results), QList<bool>({false}));
        // The dropped timer never fires: a later search is the only one.
        model->onSearchTextChanged("xyz");
        QVERIFY(results.wait(2000));
        QCOMPARE(flags(results), QList<bool>({false, true}));
    }

    void leavingTheField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<bool>>("searching");
        QTest::addColumn<QList<bool>>("results");
        QTest::newRow("empty") << QString() << QList<bool>({false}) << QList<bool>({true});
        QTest::newRow("typed") << QStringLiteral("x") << QList<bool>({true}) << QList<bool>();
    }
    void leavingTheField()
    {
        QFETCH(QString, text);
        QFETCH(QList<bool>, searching);
        QFETCH(QList<bool>, results);
        auto model = library();
        model->onSearchFieldFocusChanged(true);
        model->onSearchTextChanged(text);
        QSignalSpy searchingSpy(model.get(), &LibraryControlModel::isSearchingChanged);
        QSignalSpy resultsSpy(model.get(), &LibraryControlModel::isShowingSearchResultsChanged);
        model->onSearchFieldFocusChanged(false);
        QCOMPARE(flags(searchingSpy), searching);
        QCOMPARE(flags(resultsSpy), results);
    }

    void analyzerFollowsItsTranslatorsAndTogglesStop()
    {
        auto running = m_map->getProperty("/Client/Librarian/Analyzer/AnalysisIsRunning");
        running->set(State::makeTwoState("Off", "On", 0), true);
        auto progress = m_map->getProperty("/Client/Librarian/Analyzer/OverallAnalysisProgress");
        uint8_t* payload = nullptr;
        progress->set(State::makeContinuousValue("%.0f", 0, &payload, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f), true);
        auto stop = m_map->getProperty("/Client/Librarian/Analyzer/StopAnalysis");
        stop->set(State::makeTwoState("Off", "On", 0), true);
        auto tracks = m_map->getProperty("/Client/Librarian/Analyzer/TracksToAnalyze");
        tracks->set(State::makeInteger(0, 0, 100000), true);
        auto done = m_map->getProperty("/Client/Librarian/Analyzer/AnalyzedTracksCount");
        done->set(State::makeInteger(0, 0, 100000), true);
        AnalyzerModel model(running->getTranslator<TwoStateTranslator>(),
                            progress->getTranslator<NormalizedFloatTranslator>(),
                            stop->getTranslator<TwoStateTranslator>(), tracks->getTranslator<IntegerTranslator>(),
                            done->getTranslator<IntegerTranslator>());
        QVERIFY(!model.isRunning());
        QCOMPARE(model.tracksToAnalyze(), 0);

        QSignalSpy runningSpy(&model, &AnalyzerModel::isRunningChanged);
        QSignalSpy progressSpy(&model, &AnalyzerModel::progressChanged);
        QSignalSpy tracksSpy(&model, &AnalyzerModel::tracksToAnalyzeChanged);
        QSignalSpy doneSpy(&model, &AnalyzerModel::analyzedTracksCountChanged);
        progress->getTranslator<NormalizedFloatTranslator>()->setValue(0.25f, 0, 0);
        QCOMPARE(progressSpy.count(), 1);
        QCOMPARE(runningSpy.count() + tracksSpy.count() + doneSpy.count(), 0);
        QCOMPARE(model.progress(), 0.25f);
        running->getTranslator<TwoStateTranslator>()->sendTrue();
        tracks->getTranslator<IntegerTranslator>()->setUnnormalized(120);
        done->getTranslator<IntegerTranslator>()->setUnnormalized(30);
        QVERIFY(model.isRunning());
        QCOMPARE(model.tracksToAnalyze(), 120);
        QCOMPARE(model.analyzedTracksCount(), 30);

        // A QML write changes only the cache.
        model.setProperty("tracksToAnalyze", 5);
        QCOMPARE(model.tracksToAnalyze(), 5);
        QCOMPARE(tracks->getTranslator<IntegerTranslator>()->getUnnormalizedInt(), 120);

        QMetaObject::invokeMethod(&model, "onToggled");
        QVERIFY(stop->getTranslator<TwoStateTranslator>()->state());
        model.onToggled();
        QVERIFY(!stop->getTranslator<TwoStateTranslator>()->state());
    }

    void preferencesReturnTheSyncModeToItsDefault()
    {
        auto p = m_map->getProperty("/Client/Preferences/Profile/Application/SyncMode");
        p->set(State::fromQStringListWithIndex({"Bar", "Beat", "Tempo"}, 2, 1, 0), true);
        auto t = p->getTranslator<StringListTranslator>();
        PreferencesModel prefs(t.get());
        QCOMPARE(t->index(), 1);
        QCOMPARE(prefs.syncMode(), QStringLiteral("Beat"));
        QCOMPARE(prefs.syncModes(), QStringList({"Bar", "Beat", "Tempo"}));
        QSignalSpy changed(&prefs, &PreferencesModel::syncModeChanged);
        prefs.selectSyncMode(7);
        QCOMPARE(t->index(), 1);
        prefs.selectSyncMode(2);
        QCOMPARE(prefs.syncMode(), QStringLiteral("Tempo"));
        QVERIFY(changed.count() >= 1);
        prefs.setProperty("syncMode", "Tempo"); // the cached text already
        const int before = changed.count();
        prefs.setSyncMode("Tempo");
        QCOMPARE(changed.count(), before);
    }
};

// The test runner hands every test its own options; QtTest reads none of them.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ScreenModelsTest test;
    return QTest::qExec(&test, QStringList{QString::fromLocal8Bit(argv[0])});
}

#include "ScreenModelsTest.moc"
