#pragma once

// Logging category of the script threads' property handles; warnings and
// above are enabled unless the logging rules say otherwise.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcThreadAwareProperty)
