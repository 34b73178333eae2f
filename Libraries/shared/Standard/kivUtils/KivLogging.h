// Logging categories of the base library.
#pragma once

#include <QLoggingCategory>

// "kiv.thread": threads, scheduling and CPU affinity; warnings and above are
// enabled unless the logging rules say otherwise.
Q_DECLARE_LOGGING_CATEGORY(lcKivThread)
