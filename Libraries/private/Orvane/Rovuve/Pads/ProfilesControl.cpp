#include "Rovuve/Pads/ProfilesControl.h"

#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/Core/OrvaneTimer.h"
#include "Rovuve/Pads/PreferencesLogging.h"
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/Translator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr char kUserProfilesLocation[] = "/Client/Locations/UserProfilesLocation";
constexpr char kDevicesController[] = "/Client/Librarian/DevicesController/";
constexpr char kNewProfileName[] = "My Profile";

} // namespace

ProfilesControl::ProfilesControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<OrvaneTimer> timer)
    : QObject(nullptr)
    , RefcountedStateNode(parent, "Profile", map)
{
    StateMap* m = map.get();
    m_application =
        ProfilePreferencesControl::create(ProfilePreferencesControl::kApplicationName, this, map, timer);
    m_user = ProfilePreferencesControl::create(ProfilePreferencesControl::kUserName, this, map, timer);
    m_application->setUserSet(m_user.get());
    m_fillProfileOnDeviceChange = EngineConfiguration::flag(m, "FillProfileOnDeviceChange");

    const std::string devices = kDevicesController;
    m_devices = m->getProperty(devices + "Devices");
    m_currentDevice = m->getProperty(devices + "CurrentDevice");
    m_ejectionRollback = m->getProperty(devices + "EjectionRollbackInProgress");
    m_currentDeviceName = m->getProperty(devices + "CurrentDeviceName");
    m_currentDeviceName->addObserver(this);
    m_askToLoadProfile = m->getProperty("/GUI/AskToLoadProfile");
    m_askToLoadProfile->addObserver(this);
    m_finishedLoadingProfile = m->getProperty("/GUI/FinshedLoadingProfile");

    auto action = [] { return State::makeAction("Idle", "Trigger"); };
    m_fixedDeviceProperty = createProperty("FixedDevice", State::makeString(), Observe);
    m_editDevicePath = createProperty("EditDevicePath", State::makeString(), Observe);
    QStringList entries = {deviceName()};
    entries += listProfileNames();
    m_profileList = createProperty("ProfileList", State::fromQStringListWithIndex(entries, 0, 0, 0), Observe);
    m_new = createProperty("New", action(), Observe);
    m_copy = createProperty("Copy", action(), Observe);
    m_delete = createProperty("Delete", action(), Observe);
    m_rename = createProperty("Rename", action(), 0);
    m_saveCurrentProfile = createProperty("SaveCurrentProfile", action(), Observe);
    m_saveApplicationProfile = createProperty("SaveApplicationProfile", action(), Observe);
    m_loadApplicationProfile = createProperty("LoadApplicationProfile", action(), Observe);
    m_showLoadDialog = createProperty("ShowLoadDialog", action(), 0);
    m_editProfileName = createProperty("EditProfileName", State::makeString(), Observe);

    addChild(m_application.get());
    m_ready = true;
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ProfilesControl::onAboutToQuit);
}

ProfilesControl::~ProfilesControl()
{
    for (const auto& p : {m_currentDeviceName, m_askToLoadProfile})
        if (p)
            p->removeObserver(this);
    for (const auto& p :
         {m_fixedDeviceProperty, m_editDevicePath, m_profileList, m_new, m_copy, m_delete,
          m_saveCurrentProfile, m_saveApplicationProfile, m_loadApplicationProfile, m_editProfileName})
        if (p)
            p->removeObserver(this);
    m_application.reset();
    m_user.reset();
}

QString ProfilesControl::text(Property* property) const
{
    const kiv::refptr<Translator> t = property ? property->getTranslator() : nullptr;
    return t ? t->string() : QString();
}

QString ProfilesControl::selectedEntry() const
{
    const auto list = m_profileList->getTranslator<StringListTranslator>();
    if (!list || list->numEntries() <= 0)
        return QString();
    return list->string();
}

QString ProfilesControl::currentProfileName() const
{
    if (!m_currentProfileName.isEmpty())
        return m_currentProfileName;
    return selectedEntry();
}

QString ProfilesControl::deviceName() const
{
    if (!m_fixedDevice.isEmpty())
        return m_fixedDevice;
    return text(m_currentDeviceName.get());
}

bool ProfilesControl::matchDeviceSuffix(const QString& name, QString* stem) const
{
    // The device name is a drive's label: its brackets, dots and plus signs
    // are meant literally.
    const QRegularExpression pattern(
        QStringLiteral("^(.+)( \\(%1\\))$").arg(QRegularExpression::escape(deviceName())),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return false;
    if (stem)
        *stem = match.captured(1);
    return true;
}

QString ProfilesControl::stripDeviceSuffix(const QString& name) const
{
    QString stem;
    return matchDeviceSuffix(name, &stem) ? stem : name;
}

QString ProfilesControl::profilesFolder()
{
    if (!m_profilesFolder.isEmpty())
        return m_profilesFolder;
    const QString location =
        QDir::toNativeSeparators(text(stateMap()->getProperty(kUserProfilesLocation).get()));
    if (location.isEmpty())
        return QString();
    if (!QDir().mkpath(location)) {
        qCWarning(lcPreferences).noquote() << "Cannot create the profile folder" << location
                                           << ": user profiles are not listed, saved or loaded";
        return QString();
    }
    m_profilesFolder = location;
    return m_profilesFolder;
}

QString ProfilesControl::profilePath(const QString& name)
{
    const QString folder = profilesFolder();
    // A name that leaves the folder ("../x", "a/b") would address files that
    // are not profiles.
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) ||
        name.contains(QDir::separator()) || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return folder + QDir::separator() + name + QLatin1String(kProfileExtension);
}

QString ProfilesControl::applicationProfilePath() const
{
    QString base = text(m_editDevicePath.get());
    if (base.isEmpty())
        base = text(m_currentDevice.get());
    if (base.isEmpty())
        return QString();
    return base + QLatin1String(kDriveLibraryFolder) + QLatin1Char('/') + QLatin1String(kDriveProfileFile);
}

QString ProfilesControl::uniqueProfileName(const QString& name)
{
    static const QRegularExpression numbered(QStringLiteral("^(.+)( \\d+)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = numbered.match(name);
    const QString stem = match.hasMatch() ? match.captured(1) : name;
    QString candidate = name;
    for (int i = 1; QFile::exists(profilePath(candidate)) && !profilePath(candidate).isEmpty(); ++i)
        candidate = QStringLiteral("%1 %2").arg(stem).arg(i);
    return candidate;
}

QStringList ProfilesControl::listProfileNames()
{
    const QString folder = profilesFolder();
    if (folder.isEmpty())
        return {};
    QStringList names = QDir(folder).entryList({QStringLiteral("*") + QLatin1String(kProfileExtension)},
                                               QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (QString& name : names)
        name.remove(QLatin1String(kProfileExtension), Qt::CaseSensitive);
    return names;
}

void ProfilesControl::updateProfileList(int index)
{
    QStringList entries = {deviceName()};
    entries += listProfileNames();
    const auto list = m_profileList->getTranslator<StringListTranslator>();
    if (!list)
        return;
    int selected = 0;
    if (index < 0) {
        if (selectedEntry() == m_currentProfileName && !m_currentProfileName.isEmpty())
            selected = list->index();
        else
            selected = std::max(0, int(entries.indexOf(stripDeviceSuffix(m_currentProfileName))));
    } else {
        selected = std::clamp(index, 0, int(entries.size()) - 1);
    }
    selected = std::clamp(selected, 0, int(entries.size()) - 1);
    list->setQStringListWithIndex(entries, selected, 0);
}

void ProfilesControl::setEditName(const QString& name)
{
    m_updatingName = true;
    ControlHelpers::setText(m_editProfileName.get(), name);
    m_updatingName = false;
}

void ProfilesControl::setCurrentProfileName(const QString& name)
{
    m_currentProfileName = name;
    m_application->setName(name);
    m_user->setName(name);
    setEditName(name);
}

void ProfilesControl::storeCurrentProfile()
{
    if (m_currentProfileName.isEmpty())
        return;
    if (m_currentProfileName == deviceName())
        m_user->saveToFile(applicationProfilePath());
    else
        m_user->saveToFile(profilePath(m_currentProfileName));
}

void ProfilesControl::saveCurrentProfile()
{
    if (m_currentProfileName.isEmpty())
        return;
    if (m_currentProfileName != deviceName())
        m_user->saveToFile(profilePath(m_currentProfileName));
    m_user->saveToFile(applicationProfilePath());
}

void ProfilesControl::switchOff(Property* action)
{
    ControlHelpers::setTwoState(action, false);
}

void ProfilesControl::stateChanged(Property* property)
{
    if (!m_ready || !property || ControlHelpers::isAttributeOnlyChange(property))
        return;
    // The map's replay of every value after the engine is built would make
    // the device entry current and reset the user set.
    const kiv::refptr<StateMap> map = stateMap();
    if (!map || map->isAnnouncing())
        return;
    auto triggered = [property](const kiv::refptr<Property>& action) {
        return property == action.get() && ControlHelpers::twoState(property);
    };
    if (property == m_profileList.get()) {
        if (!m_updatingList)
            onProfileListChanged();
    } else if (triggered(m_new)) {
        onNew();
        switchOff(property);
    } else if (triggered(m_copy)) {
        onCopy();
        switchOff(property);
    } else if (triggered(m_delete)) {
        onDelete();
        switchOff(property);
    } else if (property == m_fixedDeviceProperty.get()) {
        onFixedDevice();
    } else if (triggered(m_saveCurrentProfile)) {
        saveCurrentProfile();
        switchOff(property);
    } else if (triggered(m_saveApplicationProfile)) {
        m_application->saveToFile(applicationProfilePath());
        switchOff(property);
    } else if (triggered(m_loadApplicationProfile)) {
        m_application->loadFromFile(applicationProfilePath());
        switchOff(property);
    } else if (property == m_currentDeviceName.get()) {
        if (!m_fillProfileOnDeviceChange)
            updateProfileList(0);
    } else if (property == m_editProfileName.get()) {
        if (!m_updatingName)
            onEditProfileName();
    } else if (property == m_askToLoadProfile.get()) {
        if (ControlHelpers::twoState(property))
            onAskToLoadProfile();
    }
}

void ProfilesControl::onProfileListChanged()
{
    m_updatingList = true;
    const auto list = m_profileList->getTranslator<StringListTranslator>();
    if (list && list->numEntries() > 0) {
        const QString name = stripDeviceSuffix(list->string());
        if (name != m_currentProfileName) {
            storeCurrentProfile();
            setCurrentProfileName(name);
            if (!name.isEmpty()) {
                if (name == deviceName()) {
                    const QString path = applicationProfilePath();
                    if (!path.isEmpty() && QFile::exists(path))
                        m_user->loadFromFile(path);
                    else
                        m_user->resetToDefaults();
                } else {
                    m_user->loadFromFile(profilePath(name));
                }
            }
        }
    }
    if (const auto del = m_delete->getTranslator<ExternalControllerTranslator>())
        del->setEditable(list && list->index() != 0);
    updateProfileList(-1);
    if (list && list->index() > 0) {
        const QString entry = list->string();
        if (!matchDeviceSuffix(entry)) {
            QStringList entries = list->entries();
            const int index = list->index();
            entries[index] = entry + QStringLiteral(" (") + deviceName() + QLatin1Char(')');
            list->setQStringListWithIndex(entries, index, 0);
        }
    }
    m_updatingList = false;
}

void ProfilesControl::onNew()
{
    storeCurrentProfile();
    const QString name = uniqueProfileName(QLatin1String(kNewProfileName));
    m_user->resetToDefaults();
    m_user->saveToFile(profilePath(name));
    setCurrentProfileName(name);
    updateProfileList(-1);
    ControlHelpers::setTwoState(m_rename.get(), true);
}

void ProfilesControl::onCopy()
{
    storeCurrentProfile();
    QString base = m_currentProfileName;
    if (base == deviceName())
        base += QStringLiteral(" 1");
    const QString name = uniqueProfileName(base);
    m_user->saveToFile(profilePath(name));
    setCurrentProfileName(name);
    updateProfileList(-1);
}

void ProfilesControl::onDelete()
{
    const auto list = m_profileList->getTranslator<StringListTranslator>();
    if (m_currentProfileName.isEmpty() || m_updatingList || !list || list->index() == 0)
        return;
    const int index = list->index();
    const int count = list->numEntries();
    const QString path = profilePath(m_currentProfileName);
    QFile file(path);
    if (!path.isEmpty() && file.exists() && !file.remove()) {
        qCWarning(lcPreferences).noquote()
            << "Cannot delete profile" << m_currentProfileName << ":" << file.errorString();
        return;
    }
    m_currentProfileName.clear();
    updateProfileList(std::min(std::max(index - 1, 1), count - 2));
}

void ProfilesControl::onFixedDevice()
{
    if (m_fixedDevice == m_currentProfileName)
        m_currentProfileName.clear();
    m_fixedDevice = text(m_fixedDeviceProperty.get());
    updateProfileList(0);
}

void ProfilesControl::onEditProfileName()
{
    QString name = stripDeviceSuffix(text(m_editProfileName.get()));
    const auto list = m_profileList->getTranslator<StringListTranslator>();
    if (name.isEmpty() || !list || list->index() <= 0)
        return;
    if (name == deviceName()) {
        name = uniqueProfileName(name + QStringLiteral(" 1"));
        setEditName(name);
    }
    const QString oldName = stripDeviceSuffix(m_currentProfileName);
    if (oldName != name) {
        const QString from = profilePath(oldName);
        const QString to = profilePath(name);
        if (to.isEmpty()) {
            qCWarning(lcPreferences).noquote()
                << "A profile cannot be named" << name << ": the rename is refused";
            setEditName(m_currentProfileName);
            return;
        }
        if (QFile::exists(to)) {
            // Renaming onto another profile would replace it.
            qCWarning(lcPreferences).noquote()
                << "A profile named" << name << "already exists: the rename is refused";
            setEditName(m_currentProfileName);
            return;
        }
        QFile file(from);
        if (!from.isEmpty() && file.exists() && !file.rename(to)) {
            qCWarning(lcPreferences).noquote()
                << "Cannot rename profile" << oldName << "to" << name << ":" << file.errorString();
            setEditName(m_currentProfileName);
            return;
        }
    }
    m_currentProfileName = name;
    m_application->setName(name);
    m_user->setName(name);
    updateProfileList(-1);
}

void ProfilesControl::onAskToLoadProfile()
{
    if (!text(m_currentDevice.get()).isEmpty()) {
        const QString path = applicationProfilePath();
        if (!path.isEmpty() && QFile::exists(path))
            ControlHelpers::setTwoState(m_showLoadDialog.get(), true);
        else
            ControlHelpers::setTwoState(m_finishedLoadingProfile.get(), true);
    }
    ControlHelpers::setTwoState(m_askToLoadProfile.get(), false);
}

void ProfilesControl::onAboutToQuit()
{
    if (ControlHelpers::listIndex(m_profileList.get()) != 0)
        storeCurrentProfile();
    saveCurrentProfile();
}
