// A child process for the freeze watchdog test: its main thread answers the probe
// "Main" ("tick") or blocks ("block") while the checker runs with a short timeout.
#include "Orvane/FreezeDetector.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString mode = arguments.value(1);
    const int timeoutMs = arguments.value(2).toInt();
    if (arguments.value(3) == QLatin1String("app")) {
        kivFreezeDetector::setTerminateOnFreeze(arguments.value(4) == QLatin1String("terminate"));
        kivFreezeDetector::Controller::instance()->setFreezeHandler(&kivFreezeDetector::applicationFreezeHandler);
    }
    auto* controller = kivFreezeDetector::Controller::instance();
    const kivFreezeDetector::ProbePtr probe = kivFreezeDetector::createProbe(controller, "Main", timeoutMs);
    controller->startChecking();

    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { probe->answer(); });
    ticker.start(100);
    QTimer::singleShot(500, [&] {
        if (mode == QLatin1String("block"))
            QThread::sleep(8);
    });
    QTimer::singleShot(6000, &app, &QCoreApplication::quit);
    return app.exec();
}
