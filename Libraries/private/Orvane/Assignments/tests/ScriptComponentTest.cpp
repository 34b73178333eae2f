#include "Assignments/ScriptComponent.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QTemporaryDir>

using namespace kivAssignments::Midi;

namespace
{
Serializer::Property* findProperty(Serializer::Component& component, const char* name)
{
    for (Serializer::Property& p : component.properties)
        if (p.name == name)
            return &p;
    return nullptr;
}

TEST(ScriptComponent, ATextTheEngineRejectsIsLoggedLineByLineWithTheFailingLineCritical)
{
    auto engine = QSharedPointer<QQmlEngine>::create();
    ScriptComponent script(engine);
    kiv::testing::LogCapture log;
    EXPECT_FALSE(script.parse("import QtQuick 2.15\n// a comment the engine never sees\nItem {\n"
                              "    property int a: 1\n    NoSuchType {\n    }\n}\n"));
    EXPECT_EQ(script.object(), nullptr);
    EXPECT_TRUE(log.contains("Failed loading assignment:"));
    EXPECT_TRUE(log.contains("Creating components failed"));
    // Only the failing line of the printed text is critical, with its number.
    EXPECT_EQ(log.count(QtCriticalMsg), 1);
    EXPECT_EQ(log.count(QtCriticalMsg, "NoSuchType {"), 1);
    EXPECT_GE(log.count(QtWarningMsg, QStringLiteral("¦")), 4);
}

TEST(ScriptComponent, ATextThatDoesNotParseKeepsTheTreeAndObject)
{
    auto engine = QSharedPointer<QQmlEngine>::create();
    ScriptComponent script(engine);
    ASSERT_TRUE(script.parse("import QtQml 2.15\nQtObject { property int a: 1 }\n"));
    QObject* before = script.object();
    ASSERT_NE(before, nullptr);
    kiv::testing::LogCapture log;
    EXPECT_FALSE(script.parse("QtObject { property int a: "));
    EXPECT_TRUE(log.contains("p.parse failed"));
    EXPECT_EQ(script.object(), before);
    EXPECT_EQ(script.object()->property("a").toInt(), 1);
}

TEST(ScriptComponent, CreateAndSaveUseTheTreeAsEdited)
{
    QTemporaryDir dir;
    auto engine = QSharedPointer<QQmlEngine>::create();
    ScriptComponent script(engine);
    ASSERT_TRUE(script.parse("import QtQml 2.15\n/* dropped */ QtObject { property int a: 1 }\n"));
    Serializer::Property* a = findProperty(script.document(), "a");
    ASSERT_NE(a, nullptr);
    a->value = "42";
    script.release();
    EXPECT_EQ(script.object(), nullptr);
    ASSERT_NE(script.create(), nullptr);
    EXPECT_EQ(script.object()->property("a").toInt(), 42);

    const QString file = dir.filePath("Saved_Device.qml");
    ASSERT_TRUE(script.save(QUrl::fromLocalFile(file)));
    ScriptComponent again(engine);
    ASSERT_TRUE(again.load(QUrl::fromLocalFile(file)));
    EXPECT_EQ(again.object()->property("a").toInt(), 42);
    EXPECT_EQ(formatAssignmentQml(again.document()), formatAssignmentQml(script.document()));

    // Neither a folder that is not there nor a remote URL is written.
    EXPECT_FALSE(script.save(QUrl::fromLocalFile(dir.filePath("missing/Saved_Device.qml"))));
    EXPECT_FALSE(script.save(QUrl("http://example.invalid/x.qml")));
    // Nor is anything read from them; a cleared holder creates nothing.
    EXPECT_FALSE(again.load(QUrl("http://example.invalid/x.qml")));
    again.clear();
    EXPECT_EQ(again.create(), nullptr);
}

TEST(ScriptComponent, AResourceIsReadThroughItsQrcUrl)
{
    auto engine = QSharedPointer<QQmlEngine>::create();
    ScriptComponent script(engine);
    EXPECT_FALSE(script.load(QUrl("qrc:/no/such/file.qml")));
    script.load(QUrl("qrc:/kivAssignments/DefaultDevice.qml"));
    EXPECT_FALSE(script.document().name.empty());
}
} // namespace
