#pragma once

// Logging category of the device link; warnings and above are enabled.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNetworkLink)
