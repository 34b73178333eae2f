#pragma once

// Logging categories of the state map. Both are created with warnings and
// above enabled; debug lines (such as the translators' "Wrong Type" reports)
// appear only when the rules switch them on.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStateMap)
Q_DECLARE_LOGGING_CATEGORY(lcStateMapTranslator)
