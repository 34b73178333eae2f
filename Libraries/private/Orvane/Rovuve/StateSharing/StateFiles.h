#pragma once

// JSON state files: a subtree of the state map (a state node with its
// properties and child nodes) saved as one file and restored on the next
// start.
//
// File: {"info": {"version": V}, "data": {<key>: node or property object}}.
// A node object has "childorder" (every child name in list order), optionally
// "type" (a string) and "children"; a property object has a numeric "type"
// (the State type code) and whatever its translator writes.
//
// Threads: main thread only (start-up, shut-down, user commands); the map's
// restorer slot is set, used and cleared there. Ownership: a StateSerializer
// lives for one writeFile; a StateDeSerializer installed with loadStateFile
// belongs to the map until releaseDeSerializer.
// Never: leave a half-written file (files are replaced atomically), or ask a
// translator without a JSON form (ping, buffer, ring, child list) for one.

#include "Rovuve/StateMap/State.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"

#include "kivUtils/Refcounted.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <set>
#include <string>

// Rewrites a property's State before it is written (the pad sets rewrite
// sample paths).
class StateWriteFilter
{
public:
    virtual ~StateWriteFilter() = default;
    virtual State filter(const std::string& path, const State& state) = 0;
};

// Optional progress of a restore: current/total and a report per child node.
class StateRestoreProgress
{
public:
    virtual ~StateRestoreProgress() = default;
    virtual void report(const QString& text, float step);

    float current = 0.0f;
    float total = 0.0f;
};

// Kinds whose translators have no JSON form; never written, never read.
bool stateTypeHasJsonForm(int type);

class StateSerializer
{
public:
    StateSerializer(kiv::refptr<StateMap> map, StateWriteFilter* filter = nullptr);
    virtual ~StateSerializer();

    // paths: subtree paths, each ending in "/". The result of the last entry
    // decides; the file is replaced atomically, and a failure is logged.
    bool writeFile(const QString& fileName, const QStringList& paths, const QString& version);

    virtual bool writeEntry(QJsonObject& parent, const std::string& path, const QString& typeName);
    bool writeProperty(QJsonObject& parent, const std::string& path, const QString& key);
    bool writeNode(QJsonObject& parent, const std::string& path, const QString& typeName, const QString& key);

private:
    kiv::refptr<StateMap> m_map;
    StateWriteFilter* m_filter;
};

class StateDeSerializer : public StateRestorer
{
public:
    // An empty application version switches the version check off.
    StateDeSerializer(kiv::refptr<StateMap> map, const QString& applicationVersion);
    ~StateDeSerializer() override;

    // Refuses a file of a newer application (compareVersions) and one
    // without "info" when a version is given.
    bool load(const QJsonObject& fileObject);
    bool isLoaded() const { return m_loaded; }
    QString fileVersion() const { return m_fileVersion; }

    // One-shot restore of the node saved under key into targetPath (ending in
    // "/"). When this deserializer is the map's current one, the map releases
    // and destroys it at the end: the caller must not touch it afterwards.
    bool restore(const QJsonObject& fileObject, const QString& key, const std::string& targetPath);

    bool restoreNode(StateNode* node, int flags, StateRestoreProgress* progress, bool force);
    bool readNode(const QJsonObject& object, const std::string& path);
    bool readProperty(const QJsonObject& object, const std::string& path, bool force);
    bool readPropertyAt(const QJsonObject& object, const std::string& path, const State& state, bool force);
    static QJsonObject findSubObject(const QJsonObject& data, const QString& path);
    void clear();

    // StateRestorer
    bool lookupStoredValue(const std::string& path, const State& defaultState) override;
    bool restoreNode(StateNode* node, int flags, void* progress) override;

private:
    std::string relativeToRoot(const std::string& path) const;

    kiv::refptr<StateMap> m_map;
    std::string m_rootPath;
    QString m_fileVersion;
    QString m_applicationVersion;
    bool m_loaded = false;
    QJsonObject m_file;
    QJsonObject m_current;
    QString m_currentKey;
    QJsonObject m_data;
    std::set<std::string> m_refusedEntries;
};

// Reads the file, installs a new deserializer as the map's current one
// (destroying the previous) and loads it; returns the installed deserializer
// whether or not the load succeeded. A file that cannot be read or is not a
// JSON object is logged and restores nothing.
StateDeSerializer* loadStateFile(StateMap& map, const QString& applicationVersion, const QString& fileName);
