#include "Orvane/OrvaneControllers.h"

#include "Orvane/Configuration.h"
#include "Orvane/OrvanePaths.h"

#include "Rovuve/Audio/Host/kivHost.h"

OrvaneControllers::OrvaneControllers(kivHost& host, kiv::refptr<StateMap> map)
{
    // "Client" exists only as a path: it does not enter a parent of its own.
    m_client = kiv::makeRef<StateNode>(nullptr, "Client", map, 0);
    m_assignments = kiv::makeRef<StateNode>(m_client.get(), "Assignments", map);
    // The host read the known-device list; without one controllers pair by
    // their port names and are still asked the universal identity question.
    std::vector<kivDeviceDescription> descriptions;
    std::vector<std::string> requests{kIdentityRequest};
    if (kivDeviceIdentifier* known = host.identifier()) {
        descriptions = known->data().descriptions;
        if (!known->identityRequests().empty())
            requests = known->identityRequests();
    }
    m_identifier = std::make_unique<MidiDeviceIdentifier>(host.deviceManager(), std::move(descriptions),
                                                          std::move(requests));
    m_runtime = std::make_unique<kivAssignments::ControllerRuntime>(
        host.deviceManager(), m_identifier.get(), m_assignments.get(), assignmentFolders(map.get()),
        QStringList{QStringLiteral(":/ControlSurfaceModules/")});
}

OrvaneControllers::~OrvaneControllers()
{
    m_runtime.reset();
    m_identifier.reset();
    if (m_assignments)
        m_assignments->detach(false);
}

kivAssignments::Midi::AssignmentFolders OrvaneControllers::assignmentFolders(StateMap* map)
{
    kivAssignments::Midi::AssignmentFolders folders;
    if (!map)
        return folders;
    const QString root = QString::fromStdString(map->getStringValue("/Client/Locations/AssignmentPath"));
    const QString prefix = root + QStringLiteral("/PresetAssignmentFiles/");
    folders.presets << prefix + Configuration::name(map);
    const QString compatible =
        QString::fromStdString(map->getStringValue("/Configuration/CompatibleControllerNames"));
    for (const QString& name : compatible.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        folders.presets << prefix + name;
    // These products keep no assignments of their user's. Compared by name
    // rather than through the cached product accessors, so that every map is
    // answered for itself.
    const QString product = Configuration::name(map);
    const bool keepsUserAssignments = product != ProductNames::KS41 && product != ProductNames::Unideck
                                      && !Configuration::isPlayerOrConsole(map);
    if (keepsUserAssignments)
        folders.user = QString::fromStdString(map->getStringValue("/Client/Locations/UserAssignmentPath"));
    folders.recordFile = OrvanePaths::internalDrive() + QStringLiteral("/midi.rec");
    return folders;
}
