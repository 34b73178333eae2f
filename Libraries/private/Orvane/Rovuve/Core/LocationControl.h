// "/Client/Locations": the folders and files the application uses, published
// as properties so that any part of the system reads a location by path.
// Its one reaction: "MusicFolderFound" follows whether "MusicPath" exists.
//
// Threads: main thread. Ownership: kiv::refcounted, held by the client and
// the engine.
#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <QDir>
#include <QString>

#include <map>
#include <string>

class LocationControl : public RefcountedStateNode
{
public:
    LocationControl(StateNode* parent, kiv::refptr<StateMap> map, const QString& musicFolder);
    ~LocationControl() override;

    void stateChanged(Property* property) override;

    // Creates the location properties and fills in their folders: user
    // folders under the data folder (made when missing), content folders
    // under the content root. A user's own choice of effects, loop,
    // recording, riser-preset or profile folder, restored from the state
    // file, is kept; the other folders are set at every start. Once, after
    // the data folder is set and before the engine is created.
    void setupLocations(const QString& contentRoot);
    const QString& contentRoot() const { return m_contentRoot; }
    // The property of a location; null when it was not created.
    kiv::refptr<Property> location(const std::string& name) const;

    // The folder of a location. create: under the data folder, made when
    // missing. Otherwise base/name, or its replacement among the additional
    // files when only that exists.
    QString locationPath(bool create, const QDir& base, const QString& name) const;

    void setDataPath(const QString& path)
    {
        m_dataPath = path;
        m_basePath = path;
    }
    const QString& dataPath() const { return m_dataPath; }
    // The folder above the base whose "UserFileFolder" holds replacements.
    void setUserFileFolder(const QString& folder) { m_userFileFolder = folder; }

private:
    QString m_dataPath;
    QString m_basePath;
    QString m_userFileFolder;
    QString m_contentRoot;
    std::map<std::string, kiv::refptr<Property>> m_locations;
    kiv::refptr<Property> m_musicPath;
    kiv::refptr<Property> m_musicFolderFound;
};
