#pragma once

#include <functional>
#include <memory>

namespace librarian
{
class Librarian;
}

// The base of the jobs that import another DJ program's library. While one
// runs, the librarian's importRunning flag is raised, so that the
// collection controllers hold back; the flag is a plain mark, lowered by the
// first import that ends. The job holds the librarian weakly and never keeps
// it alive by itself.
class ThirdPartyUpdateJob
{
public:
    explicit ThirdPartyUpdateJob(const std::shared_ptr<librarian::Librarian>& librarian);
    virtual ~ThirdPartyUpdateJob() = default;

    // Raises the flag, runs the import and lowers the flag on every way out,
    // exceptions included (they pass on).
    void runImport(const std::function<void()>& import);

    // Lowers the librarian's flag; nothing when the librarian is gone.
    void clearImportRunning();

protected:
    std::weak_ptr<librarian::Librarian> m_librarian;
};
