// "/Client/Preferences/Profile": the DJ's named profiles. Lists the profile
// files of the user-profile folder behind the current drive's own profile,
// and creates, copies, renames, deletes, saves and loads them through the
// "User" preference set; holds the "Application" set the decks read.
//
// Threads: main thread only (notifications, the quit handler).
// Ownership: kiv::refcounted, held by the preference node; owns both sets.
// Never: delete or overwrite one profile's file while renaming another onto
// its name, leave half a profile file behind, or let a device name act as a
// pattern when profile names are matched against it.
#pragma once

#include "Rovuve/Pads/ProfilePreferencesControl.h"
#include "Rovuve/StateMap/StateNode.h"

#include <QObject>
#include <QString>
#include <QStringList>

class OrvaneTimer;

// A counted reference paired with a name, filled by the profile and
// assignment code.
template <class T>
struct NamedReference
{
    NamedReference() = default;
    explicit NamedReference(kiv::refptr<T> reference)
        : object(std::move(reference))
    {}

    kiv::refptr<T> object;
    QString name;
};

class ProfilesControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    static constexpr char kProfileExtension[] = ".profile";
    static constexpr char kDriveLibraryFolder[] = "/Solvar Library";
    static constexpr char kDriveProfileFile[] = "user.profile";

    ProfilesControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<OrvaneTimer> timer);
    ~ProfilesControl() override;

    void stateChanged(Property* property) override;

    // The profile in force: the name being edited, else the list's entry.
    QString currentProfileName() const;

    void updateProfileList(int index);
    void setCurrentProfileName(const QString& name);
    void storeCurrentProfile();
    void saveCurrentProfile();
    QStringList listProfileNames();

    // Empty when no folder is configured or it cannot be made: profile files
    // are then off (never the process's working folder).
    QString profilesFolder();
    QString profilePath(const QString& name);
    QString applicationProfilePath() const;
    QString deviceName() const;
    bool matchDeviceSuffix(const QString& name, QString* stem = nullptr) const;
    QString stripDeviceSuffix(const QString& name) const;
    QString uniqueProfileName(const QString& name);

    ProfilePreferencesControl* applicationSet() const { return m_application.get(); }
    ProfilePreferencesControl* userSet() const { return m_user.get(); }

public slots:
    void onAboutToQuit();

private:
    void onProfileListChanged();
    void onNew();
    void onCopy();
    void onDelete();
    void onFixedDevice();
    void onEditProfileName();
    void onAskToLoadProfile();
    void switchOff(Property* action);
    void setEditName(const QString& name);
    QString text(Property* property) const;
    QString selectedEntry() const;

    kiv::refptr<ProfilePreferencesControl> m_application, m_user;
    QString m_fixedDevice;
    QString m_currentProfileName;
    // Watching a property delivers its value at once: nothing reacts before
    // the node is complete.
    bool m_ready = false;
    bool m_updatingList = false;
    bool m_updatingName = false;
    bool m_fillProfileOnDeviceChange = false;
    QString m_profilesFolder;

    kiv::refptr<Property> m_devices, m_currentDevice, m_ejectionRollback, m_currentDeviceName,
        m_askToLoadProfile, m_finishedLoadingProfile;
    kiv::refptr<Property> m_fixedDeviceProperty, m_editDevicePath, m_profileList, m_new, m_copy, m_delete,
        m_rename, m_saveCurrentProfile, m_saveApplicationProfile, m_loadApplicationProfile, m_showLoadDialog,
        m_editProfileName;
};
