#pragma once

#include <QCommandLineParser>
#include <QObject>
#include <QString>

// Orvane's command-line options.
//
// Program entry creates the one parser (no parent), publishes it as the
// application property "CommandLineArgumentParser" and calls parse() once on the
// main thread before the application is initialised. Afterwards any thread asks
// isSetGlobal()/valueGlobal(); the parsed options never change again.
//
// Libraries that cannot link this target reach the same answers through the
// invokable isSet()/value() on the object held by the application property.
class CommandLineArgumentParser : public QObject
{
    Q_OBJECT

public:
    explicit CommandLineArgumentParser(QObject* parent = nullptr);
    ~CommandLineArgumentParser() override;

    // false: the program ends (version printed, or a value was refused).
    bool parse();
    bool parse(const QStringList& arguments);

    Q_INVOKABLE bool isSet(const QString& name) const;
    Q_INVOKABLE QString value(const QString& name) const;

    static bool isSetGlobal(const QString& name);
    static QString valueGlobal(const QString& name);

    static const char* applicationPropertyName() { return "CommandLineArgumentParser"; }

private:
    void addOptions();

    QCommandLineParser m_parser;
    bool m_optionsAdded = false;
};

Q_DECLARE_METATYPE(CommandLineArgumentParser*)
