// The mixer panel and crossfader models over a state map as the application
// builds it: visibility, the read-only channel lists, and value writes that
// a binding echoing the current value must not repeat.
#include "Rovuve/Models/MixerModels.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <QSignalSpy>
#include <QtTest>

class MixerModelsTest : public QObject
{
    Q_OBJECT

    kiv::refptr<StateMap> m_map;

    kiv::refptr<IntegerTranslator> integer(const char* path, int value, int minimum, int maximum)
    {
        auto p = m_map->getProperty(path);
        p->set(State::makeInteger(value, minimum, maximum), true);
        return p->getTranslator<IntegerTranslator>();
    }

private slots:
    void init() { m_map = kiv::testing::makeTestStateMap(); }
    void cleanup() { m_map = nullptr; }

    void visibilityStartsHiddenAndToggles()
    {
        MixerControlModel mixer({}, {});
        CrossfaderControlModel crossfader(nullptr, m_map.get());
        QVERIFY(!mixer.getVisible());
        QVERIFY(!crossfader.getVisible());
        QSignalSpy spy(&mixer, &MixerControlModel::visibleChanged);
        mixer.setVisible(false);
        QCOMPARE(spy.count(), 0);
        mixer.toggleVisible();
        mixer.toggleVisible();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        mixer.setVisible(true);
        QCOMPARE(spy.count(), 3);
        QSignalSpy cross(&crossfader, &CrossfaderControlModel::visibleChanged);
        crossfader.toggleVisible();
        crossfader.setVisible(true);
        QCOMPARE(cross.count(), 1);
    }

    void listsAreReadOnlyAndInChannelOrder()
    {
        QObject root;
        auto* up1 = new UpfaderModel(&root, m_map.get(), "/Rovuve/Mixer/Channel1/Volume/Level");
        auto* up2 = new UpfaderModel(&root, m_map.get(), "/Rovuve/Mixer/Channel2/Volume/Level");
        auto* filter1 = new FilterControlModel(&root, m_map.get(), "/Rovuve/Mixer/Channel1/SweepFx/Value");
        MixerControlModel mixer({up1, up2}, {filter1}, &root);
        QQmlListProperty<UpfaderModel> upfaders = mixer.getUpfaders();
        QCOMPARE(upfaders.count(&upfaders), 2);
        QCOMPARE(upfaders.at(&upfaders, 0), up1);
        QCOMPARE(upfaders.at(&upfaders, 1), up2);
        QVERIFY(!upfaders.append);
        QVERIFY(!upfaders.clear);
        QQmlListProperty<FilterControlModel> filters = mixer.getFilters();
        QCOMPARE(filters.count(&filters), 1);
        QVERIFY(!filters.append);
    }

    void upfaderWritesOnlyChangesAndResetsToItsDefault()
    {
        auto level = integer("/Rovuve/Mixer/Channel1/Volume/Level", 64, 0, 128);
        UpfaderModel fader(nullptr, m_map.get(), "/Rovuve/Mixer/Channel1/Volume/Level");
        QSignalSpy changed(&fader, &UpfaderModel::valueChanged);
        QSignalSpy writes(level.get(), &Translator::stateChanged);
        fader.setValue(0.5f); // what it reads already
        QCOMPARE(writes.count(), 0);
        fader.setValue(0.75f);
        QCOMPARE(level->getUnnormalizedInt(), 96);
        QVERIFY(changed.count() >= 1);
        QCOMPARE(fader.getValue(), 0.75f);
        fader.reset();
        QCOMPARE(float(level->getUnnormalizedInt()), level->defaultValue());
        writes.clear();
        fader.reset(); // already at the default
        QCOMPARE(writes.count(), 0);
    }

    void filterFollowsItsKnob()
    {
        uint8_t* payload = nullptr;
        auto p = m_map->getProperty("/Rovuve/Mixer/Channel2/SweepFx/Value");
        p->set(State::makeContinuousValue("%.0f %", 0, &payload, 0.5f, 0.5f, -100.0f, 100.0f, -1.0f), true);
        FilterControlModel filter(nullptr, m_map.get(), "/Rovuve/Mixer/Channel2/SweepFx/Value");
        QSignalSpy writes(p->getTranslator<Translator>().get(), &Translator::stateChanged);
        filter.setValue(0.5f);
        QCOMPARE(writes.count(), 0);
        filter.setProperty("value", 0.25f); // as QML writes it
        QCOMPARE(filter.getValue(), 0.25f);
        filter.reset();
        QCOMPARE(filter.getValue(), 0.5f);
    }

    void withoutAMapNothingIsBound()
    {
        UpfaderModel fader(nullptr, nullptr, "/Rovuve/Mixer/Channel1/Volume/Level");
        fader.setValue(0.3f);
        fader.reset();
        QCOMPARE(fader.getValue(), 0.0f);
        CrossfaderControlModel crossfader(nullptr, nullptr);
        crossfader.setValue(1.0f);
        QCOMPARE(crossfader.getValue(), 0.0f);
    }
};

// The test runner hands every test its own options; QtTest reads none of them.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    MixerModelsTest test;
    return QTest::qExec(&test, QStringList{QString::fromLocal8Bit(argv[0])});
}

#include "MixerModelsTest.moc"
