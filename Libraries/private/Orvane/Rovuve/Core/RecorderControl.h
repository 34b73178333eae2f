// "/Rovuve/Mixer/Recorder": turns the mixer's recorder on and off, chooses
// the file of each recording, gives the finished recording (and its part
// files) the name the user chose, watches the free space of the destination
// drive and turns the recorder's failures into texts for the recording view.
//
// Threads: main thread. The recorder's signals come from its writer thread
// and arrive here queued.
// Ownership: kiv::refcounted, held by the mixer control.
#pragma once

#include "Rovuve/Core/ChannelRecorder.h"
#include "Rovuve/StateMap/StateNode.h"

#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "Rovuve/StateMap/SimpleFilters.h"

class RecorderControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    static constexpr uint64_t kWarningSpaceBytes = 500ull * 1024 * 1024;
    static constexpr uint64_t kCriticalSpaceBytes = 100ull * 1024 * 1024;

    struct SpaceInfo
    {
        uint64_t capacity = 0, free = 0, available = 0;
    };
    // The seam of the file system's space query: an empty error text on
    // success.
    using SpaceQuery = std::function<QString(const QString& path, SpaceInfo& info)>;

    RecorderControl(StateNode* mixerNode, kiv::refptr<StateMap> map, kiv::refptr<ChannelRecorder> recorder);
    ~RecorderControl() override;

    void stateChanged(Property* property) override;

    void startRecording();
    void finishRecording();
    void resetRecording(bool discard);
    bool hasRecordingDevice() const;
    void updateActive();
    bool checkDestination();
    void checkDiskSpace();

    // The recording view reads and empties it after each step.
    QString takeLastError();
    const QString& lastError() const { return m_lastError; }
    const QFileInfo& fileInfo() const { return m_fileInfo; }
    const QStringList& parts() const { return m_parts; }
    const QString& destinationPath() const { return m_destinationPath; }
    void setSpaceQuery(SpaceQuery query) { m_spaceQuery = std::move(query); }

    Property* recordTime() const { return m_recordTime.get(); }
    Property* recordTimeDecimals() const { return m_recordTimeDecimals.get(); }

signals:
    void recordingFailed();
    void recordingDevicesChanged();

public slots:
    void onRecordSplit(QString name);
    void onRecorderError(int code);

private:
    void stopSequence(bool finish);
    void onQuit();
    QString selectedDevice() const;
    bool playerOrConsole() const { return m_playerOrConsole; }

    kiv::refptr<ChannelRecorder> m_recorder;
    kiv::refptr<Property> m_record, m_recordTime, m_recordTimeDecimals, m_warningDiskSpace, m_criticalDiskSpace,
        m_fileName, m_active, m_abort, m_blockedByStreaming, m_decksBlockedByStreaming, m_recordingDevices;
    kiv::refptr<SimpleFilter> m_recordFilter;
    QString m_lastError;
    QFileInfo m_fileInfo;
    QStringList m_parts;
    QString m_destinationPath;
    SpaceInfo m_spaceInfo;
    SpaceQuery m_spaceQuery;
    bool m_playerOrConsole = false;
};
