#pragma once

#include <QLoggingCategory>

// "kiv.orvane.database": the browser controllers' warnings and info lines.
const QLoggingCategory& lcBrowserDatabase();
// "kiv.orvane.database.collector": the collection job's lines.
const QLoggingCategory& lcCollector();
// "kiv.orvane.analysis": the analysis queue's and controller's lines.
const QLoggingCategory& lcAnalysisQueue();
