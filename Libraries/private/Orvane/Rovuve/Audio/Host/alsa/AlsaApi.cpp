#include "Rovuve/Audio/Host/alsa/AlsaApi.h"

#include "Rovuve/Audio/Host/AudioHostLogging.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kivAlsa {

namespace {

std::mutex& apiMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<AlsaApi>& installedApi()
{
    static std::shared_ptr<AlsaApi> api;
    return api;
}

std::shared_ptr<AlsaApi> defaultApi()
{
    const char* choice = std::getenv("ORVANE_ALSA");
    if (choice && *choice && std::strcmp(choice, "null") != 0 && std::strcmp(choice, "real") != 0) {
        // A mistyped choice must not silently become a different device.
        qCWarning(lcAlsa).noquote() << "ORVANE_ALSA value" << QString::fromLocal8Bit(choice)
                                    << "refused: use \"null\" or \"real\"; choosing by the machine's cards";
        choice = nullptr;
    }
    if (choice && std::strcmp(choice, "null") == 0)
        return makeNullApi();
    auto real = makeRealApi();
    if (choice && std::strcmp(choice, "real") == 0)
        return real;
    // A machine without a sound card runs on the paced null device, so the
    // engine's timing still behaves as on the unit.
    int card = -1;
    if (real && real->cardNext(card) == 0 && card >= 0)
        return real;
    return makeNullApi();
}

} // namespace

std::shared_ptr<AlsaApi> currentApi()
{
    std::lock_guard lock(apiMutex());
    if (!installedApi())
        installedApi() = defaultApi();
    return installedApi();
}

void setCurrentApi(std::shared_ptr<AlsaApi> api)
{
    std::lock_guard lock(apiMutex());
    installedApi() = std::move(api);
}

} // namespace kivAlsa
