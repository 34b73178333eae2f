#include "Analyzer/Link/KestruneMain.h"

#include "Analyzer/Link/KestruneLink.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int kestrune::runLink(const QStringList& arguments)
{
    QCoreApplication& app = *QCoreApplication::instance();
    bool portOk = false;
    const uint port = arguments.value(0).toUInt(&portOk);
    if (!portOk || port == 0 || port > 65535) {
        fprintf(stderr, "usage: Kestrune <port> [-discoPort <port>] [--script <file>] [--record <file>]\n");
        return 2;
    }
    auto option = [&](const char* name, const char* environment) {
        const int at = arguments.indexOf(QLatin1String(name));
        if (at > 0 && at + 1 < arguments.size())
            return arguments.at(at + 1);
        return qEnvironmentVariable(environment);
    };

    kestrune::KestruneLink link(kestrune::defaultAnalysis());
    link.setRecordFile(option("--record", "KESTRUNE_RECORD"));
    const QString scriptPath = option("--script", "KESTRUNE_SCRIPT");
    if (!scriptPath.isEmpty()) {
        QFile file(scriptPath);
        kestrune::Script script;
        QString error;
        if (!file.open(QIODevice::ReadOnly) ||
            !kestrune::parseScript(QString::fromUtf8(file.readAll()), script, error)) {
            fprintf(stderr, "Kestrune: script %s: %s\n", qPrintable(scriptPath),
                    qPrintable(error.isEmpty() ? file.errorString() : error));
            return 2;
        }
        link.setScript(std::move(script));
    }
    link.watchParent();
    if (!link.connectTo(quint16(port))) {
        fprintf(stderr, "Kestrune: no analysis manager on port %u\n", port);
        return 3;
    }
    return app.exec();
}
