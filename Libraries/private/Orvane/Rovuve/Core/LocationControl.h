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

class LocationControl : public RefcountedStateNode
{
public:
    LocationControl(StateNode* parent, kiv::refptr<StateMap> map, const QString& musicFolder);
    ~LocationControl() override;

    void stateChanged(Property* property) override;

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
    kiv::refptr<Property> m_musicPath;
    kiv::refptr<Property> m_musicFolderFound;
};
