#include "Rovuve/StateMapQml/tests/QmlTestSupport.h"

#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/StateMapQml/StateMapQmlRegistration.h"
#include "kivUtils/HandOff.h"

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace {

using namespace qmltest;

// Collects what the script's QML saw, from the script thread.
class Recorder : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void add(const QString& value)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_values << value;
    }
    QStringList values() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_values;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_values;
};

// A controller script's world: its own thread, its own QML engine and the
// thread-aware handle, all made and destroyed on that thread.
struct ScriptThread
{
    QThread thread;
    QObject* anchor = nullptr; // lives on the script thread
    QQmlEngine* engine = nullptr;
    QThreadAwareProperty* handle = nullptr;
    QObject* script = nullptr;
    Recorder recorder;
    QString error;

    explicit ScriptThread(const kiv::refptr<Property>& property)
    {
        thread.start();
        anchor = new QObject();
        anchor->moveToThread(&thread);
        recorder.moveToThread(&thread);
        runThere([this, property] {
            engine = new QQmlEngine();
            handle = new QThreadAwareProperty(property);
            engine->rootContext()->setContextProperty(QStringLiteral("handle"), handle);
            engine->rootContext()->setContextProperty(QStringLiteral("recorder"), &recorder);
            QQmlComponent component(engine);
            component.setData(R"(
                import QtQml 2.15
                QtObject {
                    property Connections watch: Connections {
                        target: handle.translator
                        function onStringChanged() { recorder.add(handle.translator.string) }
                    }
                })",
                              QUrl(QStringLiteral("qrc:/script.qml")));
            script = component.create();
            if (!script)
                error = component.errorString();
        });
    }
    ~ScriptThread()
    {
        runThere([this] {
            delete script;
            delete handle;
            delete engine;
        });
        // Deleted once the thread has stopped: a deleteLater queued as the
        // thread quits may never be delivered, which leaves the anchor and
        // the queued call behind.
        thread.quit();
        thread.wait();
        delete anchor;
    }
    void runThere(const std::function<void()>& work)
    {
        kiv::invokeBlocking(anchor, work);
    }
};

TEST(ThreadAwarePropertyTest, ScriptEngineOnItsOwnThreadReceivesEveryNewState)
{
    registerStateMapQmlTypes();
    const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    const kiv::refptr<Property> property = map->createProperty("/Deck1/Title", State::makeStringLiteral("v0"), true);
    ScriptThread script(property);
    ASSERT_TRUE(script.error.isEmpty()) << script.error.toStdString();

    // The script's translator is a private copy on the script thread.
    EXPECT_EQ(script.handle->translator(), nullptr); // asked from another thread
    Translator* privateTranslator = nullptr;
    script.runThere([&] { privateTranslator = script.handle->translator(); });
    ASSERT_TRUE(privateTranslator);
    EXPECT_NE(privateTranslator, property->getTranslator().get());
    EXPECT_EQ(privateTranslator->thread(), &script.thread);

    const QStringList written = {"v1", "v2", "v3"};
    for (const QString& value : written) {
        property->getTranslator<StringTranslator>()->setString(value);
        ASSERT_TRUE(kiv::testing::waitFor([&] { return script.recorder.values().contains(value); }))
            << value.toStdString() << " not seen; seen: " << script.recorder.values().join(',').toStdString();
    }
    EXPECT_EQ(script.recorder.values(), written);

    // A write from the script goes through the state map to the property.
    script.runThere([&] { qobject_cast<StringTranslator*>(script.handle->translator())->setString("from script"); });
    EXPECT_EQ(property->getTranslator<StringTranslator>()->string(), QStringLiteral("from script"));
}

} // namespace

#include "ThreadAwarePropertyTest.moc"
