#include "Orvane/CommandLineArgumentParser.h"
#include "Orvane/tests/TestApplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace
{
// Captures what parse() prints on stdout and stderr.
class CapturedOutput
{
public:
    CapturedOutput()
    {
        fflush(stdout);
        fflush(stderr);
        m_savedOut = dup(1);
        m_savedErr = dup(2);
        m_out = tmpfile();
        m_err = tmpfile();
        dup2(fileno(m_out), 1);
        dup2(fileno(m_err), 2);
    }
    ~CapturedOutput() { restore(); }
    void restore()
    {
        if (m_savedOut < 0)
            return;
        fflush(stdout);
        fflush(stderr);
        dup2(m_savedOut, 1);
        dup2(m_savedErr, 2);
        close(m_savedOut);
        close(m_savedErr);
        m_savedOut = m_savedErr = -1;
        stdoutText = readAll(m_out);
        stderrText = readAll(m_err);
    }
    QByteArray stdoutText;
    QByteArray stderrText;

private:
    static QByteArray readAll(FILE* file)
    {
        QByteArray text;
        rewind(file);
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, int(n));
        fclose(file);
        return text;
    }
    int m_savedOut = -1;
    int m_savedErr = -1;
    FILE* m_out = nullptr;
    FILE* m_err = nullptr;
};

struct ParseCase
{
    const char* name;
    QStringList arguments;
    bool accepted;
    QByteArray expectedStdout;
    QByteArray expectedStderr;
};
} // namespace

TEST(CommandLineArgumentParser, OptionTable)
{
    TestApplication::ScopedRoot root; // no version file under it
    QTemporaryDir existing;
    const QByteArray version = "Solvar Zelto - 1.2.3.0000abcd\n";
    const QByteArray driveMessage = "-extraDriveDir requires a valid path.\n";
    const ParseCase cases[] = {
        {"no options", {}, true, {}, {}},
        {"short version", {"-v"}, false, version, {}},
        {"long version", {"--version"}, false, version, {}},
        {"single-dash long version", {"-version"}, false, version, {}},
        {"debug target", {"-d", "192.168.1.10:50001"}, true, {}, {}},
        {"debug target with =", {"--d=192.168.1.10:50001"}, true, {}, {}},
        {"debug port too short", {"-d", "192.168.1.10:5000"}, false, {}, {}},
        {"debug host name", {"-d", "localhost:50001"}, false, {}, {}},
        {"debug groups not range checked", {"-d", "999.999.999.999:12345"}, true, {}, {}},
        {"debug without value", {"-d"}, false, {}, {}},
        {"d0 is its own option", {"-d0"}, true, {}, {}},
        {"extra drive exists", {"-extraDriveDir", existing.path()}, true, {}, {}},
        {"extra drive missing", {"-extraDriveDir", existing.path() + "/gone"}, false, {}, driveMessage},
        {"unknown option ignored", {"-foo", "stray"}, true, {}, {}},
        {"configuration", {"-configuration", "TF27"}, true, {}, {}},
    };
    for (const ParseCase& c : cases) {
        CommandLineArgumentParser parser;
        CapturedOutput output;
        const bool accepted = parser.parse(QStringList{QStringLiteral("Orvane")} + c.arguments);
        output.restore();
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_EQ(output.stdoutText, c.expectedStdout) << c.name;
        EXPECT_TRUE(output.stderrText.endsWith(c.expectedStderr)) << c.name << ": " << output.stderrText.constData();
    }
}

TEST(CommandLineArgumentParser, ValuesAndFlags)
{
    CommandLineArgumentParser parser;
    ASSERT_TRUE(parser.parse({"Orvane", "-configuration", "TF27", "--pageCacheSize=4096", "-aaa", "-d0"}));
    EXPECT_EQ(parser.value("configuration"), "TF27");
    EXPECT_EQ(parser.value("pageCacheSize"), "4096");
    EXPECT_TRUE(parser.isSet("aaa"));
    EXPECT_TRUE(parser.isSet("d0"));
    EXPECT_FALSE(parser.isSet("d"));
    EXPECT_TRUE(parser.value("aaa").isEmpty());
}

TEST(CommandLineArgumentParser, LastValueWins)
{
    CommandLineArgumentParser parser;
    ASSERT_TRUE(parser.parse({"Orvane", "-discoPort", "1", "-discoPort", "2"}));
    EXPECT_EQ(parser.value("discoPort"), "2");
}

TEST(CommandLineArgumentParser, VersionFileIsPrintedByteForByte)
{
    TestApplication::ScopedRoot root;
    const QByteArray record = R"({"ProductName":"Solvar Zelto","ProductCode":"Desktop","Version":"1.2.3","Commit":"abc"})";
    root.write("/var/tmp/com.mirsodj.solvar.version", record);
    CommandLineArgumentParser parser;
    CapturedOutput output;
    EXPECT_FALSE(parser.parse({"Orvane", "-v"}));
    output.restore();
    EXPECT_EQ(output.stdoutText, record);
}

TEST(CommandLineArgumentParser, VersionFileThroughALinkIsNotFollowed)
{
    TestApplication::ScopedRoot root;
    const QString secret = root.write("/secret", "not for printing");
    QDir().mkpath(root.path() + "/var/tmp");
    ASSERT_EQ(symlink(QFile::encodeName(secret).constData(),
                      QFile::encodeName(root.path() + "/var/tmp/com.mirsodj.solvar.version").constData()),
              0);
    CommandLineArgumentParser parser;
    CapturedOutput output;
    EXPECT_FALSE(parser.parse({"Orvane", "-v"}));
    output.restore();
    EXPECT_EQ(output.stdoutText, QByteArray("Solvar Zelto - 1.2.3.0000abcd\n"));
}

TEST(CommandLineArgumentParser, GlobalQueriesUseThePublishedParser)
{
    EXPECT_TRUE(CommandLineArgumentParser::isSetGlobal("discoPort"));
    EXPECT_EQ(CommandLineArgumentParser::valueGlobal("discoPort"), "50001");
    EXPECT_TRUE(CommandLineArgumentParser::isSetGlobal("frameTimer"));
    EXPECT_FALSE(CommandLineArgumentParser::isSetGlobal("aaa"));
    EXPECT_TRUE(CommandLineArgumentParser::valueGlobal("frameTimer").isEmpty());
}
