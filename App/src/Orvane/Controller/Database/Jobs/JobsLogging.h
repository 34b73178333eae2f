#pragma once

#include <QLoggingCategory>

// The categories of the job queue, owned here so that the libraries of the
// jobs and the program's own list of categories share one object per name.
const QLoggingCategory& lcJobController();
const QLoggingCategory& lcJobControllerIdempotent();
const QLoggingCategory& lcJobsDatabase();
