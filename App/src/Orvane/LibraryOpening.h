#pragma once
// Opening drives' libraries at start without stopping the program: the
// databases are opened, created or migrated on a worker thread while the
// calling thread (the main thread, under the freeze watchdog) keeps serving
// its events, so the splash screen paints the migration's progress and the
// window stays responsive even when an old library takes minutes to upgrade.
//
// Threads: call on a thread with an event loop; it returns once every drive
// is done. The progress function runs on the calling thread, in the order
// the migration reported. Registration with the library (addDevice) happens
// on the calling thread too, so observers of new drives hear of them there.
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace librarian
{
class Device;
class Librarian;
} // namespace librarian

struct DriveToOpen
{
    std::string rootPath;
    bool mainDrive = false;
};

struct OpenedDrive
{
    // Null when the drive's library could not be had; then `error` says why
    // and nothing of the drive was registered.
    std::shared_ptr<librarian::Device> device;
    std::error_code error;
};

// One result per request, in the same order. `progress` gets the fraction
// (0 to 1) of the drive being migrated.
std::vector<OpenedDrive> openDrivesAwayFromThisThread(const std::shared_ptr<librarian::Librarian>& library,
                                                      const std::vector<DriveToOpen>& drives,
                                                      const std::function<void(float)>& progress);
