#include "Orvane/Controller/Database/Jobs/ThirdPartyUpdateJob.h"

#include "Librarian/Librarian.h"

#include <boost/scope_exit.hpp>

ThirdPartyUpdateJob::ThirdPartyUpdateJob(const std::shared_ptr<librarian::Librarian>& librarian)
    : m_librarian(librarian)
{
}

void ThirdPartyUpdateJob::runImport(const std::function<void()>& import)
{
    if (const auto librarian = m_librarian.lock())
        librarian->importRunning = true;
    ThirdPartyUpdateJob* job = this;
    BOOST_SCOPE_EXIT(job) { job->clearImportRunning(); }
    BOOST_SCOPE_EXIT_END
    import();
}

void ThirdPartyUpdateJob::clearImportRunning()
{
    if (const auto librarian = m_librarian.lock())
        librarian->importRunning = false;
}
