#include "Q7/Q7PathHandler.h"

#include <mutex>

namespace {

std::mutex& factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

Q7PathHandler::Factory& factory()
{
    static Q7PathHandler::Factory f;
    return f;
}

} // namespace

Q7File* Q7PathHandler::openFile(const char* path, int mode)
{
    if (!path)
        return nullptr;
    std::FILE* f = std::fopen(path, mode == Write ? "wb" : "rb");
    return f ? new Q7File(f) : nullptr;
}

void Q7PathHandler::setFactory(Factory f)
{
    const std::lock_guard<std::mutex> lock(factoryMutex());
    factory() = std::move(f);
}

std::unique_ptr<Q7PathHandler> Q7PathHandler::make()
{
    Factory f;
    {
        const std::lock_guard<std::mutex> lock(factoryMutex());
        f = factory();
    }
    // The factory runs outside the lock: it may read the state map.
    if (f) {
        if (std::unique_ptr<Q7PathHandler> handler = f())
            return handler;
    }
    return std::make_unique<DefaultQ7PathHandler>();
}
