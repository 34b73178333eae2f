#include "Librarian/src/Controllers/BrowserLogging.h"

#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

Q_LOGGING_CATEGORY(lcCollectorCategory, "kiv.orvane.database.collector", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAnalysisQueueCategory, "kiv.orvane.analysis", QtWarningMsg)

const QLoggingCategory& lcBrowserDatabase() { return lcJobsDatabase(); }
const QLoggingCategory& lcCollector() { return lcCollectorCategory(); }
const QLoggingCategory& lcAnalysisQueue() { return lcAnalysisQueueCategory(); }
