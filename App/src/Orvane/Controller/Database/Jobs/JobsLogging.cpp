#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

const QLoggingCategory& lcJobController()
{
    static const QLoggingCategory category("kiv.orvane.jobcontroller", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcJobControllerIdempotent()
{
    static const QLoggingCategory category("kiv.orvane.jobcontroller.idempotent", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcJobsDatabase()
{
    static const QLoggingCategory category("kiv.orvane.database", QtWarningMsg);
    return category;
}
