#include "kivUtils/ThreadAffinity.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace kiv {

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

void threadAffinityViolated(const char* what, const char* owner)
{
    std::ostringstream text;
    text << what << " called on thread " << std::this_thread::get_id() << ", off " << owner;
    std::fprintf(stderr, "%s\n", text.str().c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace kiv
