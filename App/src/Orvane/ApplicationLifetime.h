#pragma once

#include "Orvane/CommandLineArgumentParser.h"

#include "kivUtils/Refcounted.h"
#include "kivUtils/Thread.h"

class OrvaneApplication;

// The application's thread initializer: both hooks are empty on this platform, the
// hook points are where per-thread set-up (profilers, crash handlers) goes.
class OrvaneThreadInitializer : public kiv::Thread::ThreadInitializer
{
public:
    void threadStarted(int) override {}
    void threadFinished(int) override {}
};

// What program entry hands to the lifetime run; lives on entry's stack frame.
struct ApplicationLifetime
{
    ApplicationLifetime(int& argcIn, char** argvIn)
        : argc(argcIn)
        , argv(argvIn)
    {
    }

    kiv::refptr<OrvaneThreadInitializer> threadInitializer;
    OrvaneApplication* application = nullptr;
    int& argc; // the application object keeps a reference to it
    char** argv;
    CommandLineArgumentParser parser;
};

// The main thread's tag for the thread initializer hooks.
constexpr int kMainThreadTag = 2;

// Program entry: prepares the process, guards the single instance, parses the
// command line, runs the application and tears everything down in order.
int orvaneMain(int argc, char** argv);

// The product code of the device tree's bytes: trimmed, lower-cased, cut at NUL.
QString productCodeFromDeviceTree(const QByteArray& bytes);
// The same without lower-casing (the application property "ProductCode").
QString productCodePropertyFromDeviceTree(const QByteArray& bytes);

// The application's lifetime run: probes, QML registration, the application
// shell's initialisation and the event loop. Returns the loop's exit code, or 1
// when the initialisation failed.
int runApplication(ApplicationLifetime& lifetime);

// The program's compiled-in resources (configurations, main QML, default scheme).
void registerOrvaneResources();

// Organisation, names, version and the product-code property of the application.
void setApplicationIdentity();

// The product family name shown as application and display name.
extern const char* const kProductFamilyName;
