#pragma once

#include "kivUtils/Refcounted.h"
#include <QObject>

// The queue of library jobs and their progress. Main thread; counted, held by the
// client; the script root keeps a weak link.
class JobController : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    explicit JobController(QObject* parent = nullptr) : QObject(parent) {}
};
