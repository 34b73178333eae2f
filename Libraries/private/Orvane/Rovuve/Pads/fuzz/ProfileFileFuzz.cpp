// Fuzz target of the profile files: the input is a profile file's bytes
// loaded into the user set of a profile node (the same check-then-restore
// path as a profile chosen from the list or found on a drive); a profile that
// was taken must then save and read back.
#include "Rovuve/Core/OrvaneTimer.h"
#include "Rovuve/Pads/ProfilesControl.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Unit
{
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    kiv::refptr<OrvaneTimer> timer = kiv::makeRef<OrvaneTimer>(map);
    kiv::refptr<StateNode> engine = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    kiv::refptr<StateNode> client = kiv::makeRef<StateNode>(nullptr, "Client", map, 0);
    kiv::refptr<StateNode> preferences = kiv::makeRef<StateNode>(client.get(), "Preferences", map);
    kiv::refptr<ProfilesControl> profiles;
};

// The unit is never destroyed; the folder is a static of its own so that it
// is removed when the run ends instead of piling up in the temporary folder.
Unit* unit = nullptr;
QTemporaryDir folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    // A refused file logs a line per input: formatted, but not printed.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    unit = new Unit;
    unit->timer->initialize(unit->engine.get());
    unit->profiles = kiv::makeRef<ProfilesControl>(unit->preferences.get(), unit->map, unit->timer);
    unit->profiles->userSet()->setFileVersion(QStringLiteral("1.0"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    ProfilePreferencesControl* user = unit->profiles->userSet();
    if (user->loadFromBytes(bytes, QStringLiteral("fuzz.profile"))) {
        // Whatever was restored, the set still saves and reads back (a save
        // is a synced file: only for the inputs that were taken).
        const QString path = folder.filePath(QStringLiteral("again.profile"));
        if (!user->saveToFile(path) || !user->loadFromFile(path))
            std::abort();
    }
    user->resetToDefaults();
    // What the map and its translators queued for later runs now, so that
    // nothing piles up from one input to the next.
    unit->map->processDeferredNotifications();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
