// One set of a DJ's deck preferences (start position, cueing, looping, sync,
// key and tempo display, player colours …) as a state node under
// "/Client/Preferences/Profile": "Application" is the set the decks read,
// "User" the set that profile files are loaded into and saved from.
//
// Threads: main thread only (built with the client's nodes, notified there,
// its repeaters run in the engine's idle pass).
// Ownership: kiv::refcounted, held by the profile node; it owns its
// properties and its two repeaters.
// Never: let a profile file that is cut short, of a newer application or of
// another kind change any value (a file is checked whole before a value is
// restored).
#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class OrvaneTimer;

namespace Orvane::Utils {
class TimedRepeater;
}

class ProfilePreferencesControl : public RefcountedStateNode
{
public:
    static constexpr char kApplicationName[] = "Application";
    static constexpr char kUserName[] = "User";
    static constexpr float kTrackEndWarningMaximumSeconds = 90.0f;

    static kiv::refptr<ProfilePreferencesControl> create(const std::string& name, StateNode* parent,
                                                         kiv::refptr<StateMap> map,
                                                         kiv::refptr<OrvaneTimer> timer);
    ProfilePreferencesControl(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
                              kiv::refptr<OrvaneTimer> timer);
    ~ProfilePreferencesControl() override;

    void stateChanged(Property* property) override;
    void setName(const QString& name);
    // Every profile preference back to its default; ColorizeKey,
    // RemoteStartStop and Product keep their values.
    void resetToDefaults() override;

    // The set profile files are written from; a set that is not the user set
    // copies itself into it first. Null: this set is the user set.
    void setUserSet(ProfilePreferencesControl* user) { m_userSet = user; }
    // Copies every stored preference into the same-named one of `target`.
    void copyTo(ProfilePreferencesControl& target) const;

    // An empty path does nothing. False, with a log line, when the folder or
    // the file cannot be written; the file is replaced atomically.
    bool saveToFile(const QString& path);
    // A missing file or an empty path restores nothing. A file that is not a
    // profile is refused whole with a log line. True when values were restored.
    bool loadFromFile(const QString& path);
    // The same for a file's bytes; `source` names the file in log lines.
    bool loadFromBytes(const QByteArray& bytes, const QString& source);

    kiv::refptr<Property> property(const std::string& name) const;
    const std::vector<kiv::refptr<Property>>& properties() const { return m_properties; }

    // The version written into profile files and checked when they are read
    // (empty: no check). Defaults to the application's version.
    void setFileVersion(const QString& version) { m_fileVersion = version; }

private:
    void createProperties();
    kiv::refptr<Property> add(const std::string& name, const State& state, int flags);
    void stepTrackEndWarningTime(float step);
    // The "User" entry of a profile file reduced to the properties of this
    // set; false (with the reason) when the file is not a profile of this set.
    bool checkProfile(const QJsonObject& root, QJsonObject& user, QString& problem) const;

    kiv::refptr<OrvaneTimer> m_timer;
    std::vector<kiv::refptr<Property>> m_properties;
    std::vector<std::string> m_names;
    kiv::refptr<Property> m_nameProperty, m_trackEndWarningTime, m_increment, m_decrement;
    std::unique_ptr<Orvane::Utils::TimedRepeater> m_incrementRepeater, m_decrementRepeater;
    ProfilePreferencesControl* m_userSet = nullptr;
    QString m_fileVersion;
};
