#include "Librarian/src/Database/tests/CrashHarness.h"

#include <csignal>
#include <ctime>
#include <sys/wait.h>

namespace librarian::testing
{
namespace
{
bool readAcknowledgement(int fd, WriterRun& run)
{
    long long number = 0;
    if (::read(fd, &number, sizeof number) != sizeof number)
        return false;
    ++run.acknowledged;
    run.lastAcknowledged = number;
    return true;
}
} // namespace

WriterRun runCrashWriter(std::mt19937& random, long long killAfter, const CrashWriter& writer)
{
    WriterRun run;
    int fds[2];
    if (pipe(fds) != 0) {
        run.failure = "pipe failed";
        return run;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        run.failure = "fork failed";
        return run;
    }
    if (child == 0) {
        close(fds[0]);
        writer(fds[1]);
        _exit(127);
    }
    close(fds[1]);
    if (killAfter != kNeverKill) {
        while (run.acknowledged < killAfter && readAcknowledgement(fds[0], run)) {
        }
        run.reachedKill = run.acknowledged == killAfter;
        const timespec pause{0, static_cast<long>(random() % 3000) * 1000};
        nanosleep(&pause, nullptr);
        kill(child, SIGKILL);
    }
    // Commits acknowledged during the pause, or up to the writer's own end.
    while (readAcknowledgement(fds[0], run)) {
    }
    close(fds[0]);
    waitpid(child, &run.status, 0);
    return run;
}

FileInspection::FileInspection(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        failure = "cannot open " + path;
    }
}

FileInspection::~FileInspection()
{
    sqlite3_close(m_db);
}

void FileInspection::checkIntegrity()
{
    query("PRAGMA integrity_check", [&](sqlite3_stmt* s) {
        const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        if (text != "ok")
            failure = "integrity_check: " + text;
    });
}

sqlite3_stmt* FileInspection::prepare(const char* sql)
{
    if (!m_db)
        return nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        failure = std::string("prepare failed: ") + sqlite3_errmsg(m_db);
        return nullptr;
    }
    return statement;
}

void FileInspection::finish(sqlite3_stmt* statement, int rc)
{
    if (rc != SQLITE_DONE && failure.empty())
        failure = std::string("step failed: ") + sqlite3_errmsg(m_db);
    sqlite3_finalize(statement);
}
} // namespace librarian::testing
