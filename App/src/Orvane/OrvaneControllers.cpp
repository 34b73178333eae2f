#include "Orvane/OrvaneControllers.h"

#include "Orvane/Configuration.h"
#include "Orvane/OrvanePaths.h"

#include "Rovuve/Audio/Host/kivHost.h"

OrvaneControllers::OrvaneControllers(kivHost& host, kiv::refptr<StateMap> map, StateNode* client,
                                     MidiDeviceIdentifier* identifier, bool withPresets)
{
    m_assignments = kiv::makeRef<StateNode>(client, "Assignments", map);
    m_runtime = std::make_unique<kivAssignments::ControllerRuntime>(
        host.deviceManager(), identifier, m_assignments.get(), assignmentFolders(map.get(), withPresets),
        QStringList{QStringLiteral(":/ControlSurfaceModules/")});
}

OrvaneControllers::~OrvaneControllers()
{
    m_runtime.reset();
    if (m_assignments)
        m_assignments->detach(false);
}

std::vector<kivDeviceDescription> OrvaneControllers::knownDevices(kivHost& host)
{
    kivDeviceIdentifier* known = host.identifier();
    return known ? known->data().descriptions : std::vector<kivDeviceDescription>();
}

std::unique_ptr<MidiDeviceIdentifier> OrvaneControllers::makeIdentifier(kivHost& host)
{
    std::vector<std::string> requests{kIdentityRequest};
    if (kivDeviceIdentifier* known = host.identifier(); known && !known->identityRequests().empty())
        requests = known->identityRequests();
    return std::make_unique<MidiDeviceIdentifier>(host.deviceManager(), knownDevices(host), std::move(requests));
}

kivAssignments::Midi::AssignmentFolders OrvaneControllers::assignmentFolders(StateMap* map, bool withPresets)
{
    kivAssignments::Midi::AssignmentFolders folders;
    if (!map)
        return folders;
    if (withPresets) {
        const QString root = QString::fromStdString(map->getStringValue("/Client/Locations/AssignmentPath"));
        const QString prefix = root + QStringLiteral("/PresetAssignmentFiles/");
        folders.presets << prefix + Configuration::name(map);
        const QString compatible =
            QString::fromStdString(map->getStringValue("/Configuration/CompatibleControllerNames"));
        for (const QString& name : compatible.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            folders.presets << prefix + name;
    }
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
