#include "Assignments/ScriptFiles/AssignmentFiles.h"
#include "Assignments/ScriptFiles/QmlText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct PackCase
{
    const char* name;
    int bits[7];
    bool descending; // positions 6 down to 0 instead of 0 up to 6
    const char* text;
};

TEST(AssignmentFilesTest, SevenPixelBitsMakeOneHexByte)
{
    const PackCase cases[] = {
        {"ascending", {1, 0, 1, 1, 0, 1, 0}, false, "2D "},
        {"descending", {1, 0, 1, 1, 0, 1, 0}, true, "5A "},
        {"zero padded upper case", {0, 1, 0, 1, 0, 0, 0}, false, "0A "},
    };
    for (const PackCase& c : cases) {
        uint8_t accumulator = 0;
        uint8_t count = 0;
        QString text;
        for (int i = 0; i < 7; ++i)
            packPixelBit(c.bits[i], accumulator, text, count, uint8_t(c.descending ? 6 - i : i));
        EXPECT_EQ(text, QLatin1String(c.text)) << c.name;
        EXPECT_EQ(accumulator, 0) << c.name;
        EXPECT_EQ(count, 0) << c.name;
    }

    uint8_t accumulator = 0;
    uint8_t count = 0;
    QString text;
    for (uint8_t i = 0; i < 6; ++i)
        packPixelBit(1, accumulator, text, count, i);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(count, 6);
    EXPECT_EQ(accumulator, 0x3F);
    packPixelBit(1, accumulator, text, count, 40); // beyond the byte: counts, adds nothing
    EXPECT_EQ(text, QStringLiteral("3F "));
}

class Source : public kivAssignments::QmlSourceObject
{
public:
    explicit Source(QString text) : m_text(std::move(text)) {}
    QString qmlSource() const override { return m_text; }

private:
    QString m_text;
};

TEST(AssignmentFilesTest, QmlTextIsReindentedByBraceDepth)
{
    const QString source = QStringLiteral("Device {\n      id: root\n\n  Item { x: 1 }\n    Assignment {\n"
                                          "name: \"a\"\n        }\n}");
    EXPECT_EQ(kivAssignments::formatQmlText(Source(source)),
              std::string("Device {\n\tid: root\n\n\tItem { x: 1 }\n\tAssignment {\n\t\tname: \"a\"\n\t}\n}"));
}

TEST(AssignmentFilesTest, ScriptFileIsReplacedWholeOrNotAtAll)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Controller_Device.qml"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'x'));
    }
    ASSERT_TRUE(writeQmlFile(Source(QStringLiteral("Device {\n  id: d\n}")), QUrl::fromLocalFile(path)));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("Device {\n\tid: d\n}"));

    const QString missing = folder.filePath(QStringLiteral("no/such/folder/Controller_Assignments.qml"));
    EXPECT_FALSE(writeQmlFile(Source(QStringLiteral("Assignments {}")), QUrl::fromLocalFile(missing)));
    EXPECT_FALSE(QDir(folder.filePath(QStringLiteral("no"))).exists());
}

} // namespace
