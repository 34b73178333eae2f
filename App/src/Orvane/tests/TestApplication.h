#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <QTemporaryDir>

class CommandLineArgumentParser;

// The QApplication every test of this executable runs in, and the command-line
// parser it publishes (parsed from kGlobalParserArguments).
namespace TestApplication
{
CommandLineArgumentParser* globalParser();
QStringList globalParserArguments();
// The warnings the program's QML type registration wrote (main runs it
// once, as program entry does); a start-up is meant to be quiet.
QStringList registrationMessages();

// A fresh root prefix (ORVANE_ROOT) for one test; removed with the object.
class ScopedRoot
{
public:
    ScopedRoot();
    ~ScopedRoot();
    QString path() const { return m_dir.path(); }
    // Writes a file below the root (folders created), returns its full path.
    QString write(const QString& unitPath, const QByteArray& contents) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace TestApplication

// Readable QString and QStringList values in test failure messages.
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QStringList& list, std::ostream* out);
