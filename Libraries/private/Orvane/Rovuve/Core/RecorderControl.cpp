#include "Rovuve/Core/RecorderControl.h"

#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/Core/RecordingFiles.h"
#include "Rovuve/StateMap/SimpleFilters.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <filesystem>

namespace {

Q_LOGGING_CATEGORY(lcRecorderControl, "kiv.orvane.recorder")

constexpr const char* kRecordingDevices = "/Client/Librarian/DevicesController/RecordingDevices";

QString fileSystemSpace(const QString& path, RecorderControl::SpaceInfo& info)
{
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(path.toStdString(), error);
    if (error)
        return QStringLiteral("%1 - Error [%2]: %3")
            .arg(QString::fromStdString(error.category().name()))
            .arg(error.value())
            .arg(QString::fromStdString(error.message()));
    info = {uint64_t(space.capacity), uint64_t(space.free), uint64_t(space.available)};
    return QString();
}

QString textOf(Property* property)
{
    const auto t = property ? property->getTranslator<StringTranslator>() : kiv::refptr<StringTranslator>();
    return t ? t->text() : QString();
}

} // namespace

RecorderControl::RecorderControl(StateNode* mixerNode, kiv::refptr<StateMap> map,
                                 kiv::refptr<ChannelRecorder> recorder)
    : RefcountedStateNode(mixerNode, "Recorder", map), m_recorder(std::move(recorder)), m_spaceQuery(fileSystemSpace)
{
    StateMap* m = map.get();
    m_playerOrConsole = EngineConfiguration::flag(m, "Player") || EngineConfiguration::flag(m, "Console");
    m_record = createProperty("Record", State::makeTwoState("Off", "On", 0), Observe);
    m_recordTime = createProperty("RecordTime", State::makeStringLiteral("00:00:00"), 0);
    m_recordTimeDecimals = createProperty("RecordTimeDecimals", State::makeInteger(0, 0, 9), 0);
    m_warningDiskSpace = createProperty("WarningDiskSpace", State::makeTwoState("No", "Yes", 0), 0);
    m_criticalDiskSpace = createProperty("CriticalDiskSpace", State::makeTwoState("No", "Yes", 0), 0);
    m_fileName = createProperty("FileName", State::makeStringLiteral(""), 0);
    m_active = createProperty("Active", State::makeTwoState("Inactive", "Active", 0), 0);
    m_abort = createProperty("Abort", State::makeAction("Abort", "Do not abort"), Observe);
    m_blockedByStreaming = createProperty("BlockedByStreaming", State::makeTwoState("No", "Yes", 0), 0);
    m_decksBlockedByStreaming = createProperty("DecksBlockedByStreaming", State::makeStringLiteral(""), 0);
    m_recordFilter = kiv::makeRef<SimpleFilter>(true);
    m_record->addFilter(m_recordFilter.get());
    if (m_playerOrConsole) {
        m_recordingDevices = m->getProperty(kRecordingDevices);
        m_recordingDevices->addObserver(this);
    }
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &RecorderControl::onQuit);
    if (m_recorder) {
        connect(m_recorder.get(), &ChannelRecorder::recordSplit, this, &RecorderControl::onRecordSplit);
        connect(m_recorder.get(), &ChannelRecorder::error, this, &RecorderControl::onRecorderError);
    }
}

RecorderControl::~RecorderControl()
{
    if (m_recordingDevices)
        m_recordingDevices->removeObserver(this);
    m_record->removeFilter(m_recordFilter.get());
}

QString RecorderControl::takeLastError()
{
    QString text;
    std::swap(text, m_lastError);
    return text;
}

QString RecorderControl::selectedDevice() const
{
    const auto list = m_recordingDevices ? m_recordingDevices->getTranslator<StringListTranslator>()
                                         : kiv::refptr<StringListTranslator>();
    if (!list)
        return QString();
    const int index = list->index();
    const QStringList entries = list->entries();
    return index > 0 && index < entries.size() ? entries[index] : QString();
}

bool RecorderControl::hasRecordingDevice() const
{
    return m_recordingDevices && ControlHelpers::listIndex(m_recordingDevices.get(), 0) != 0;
}

void RecorderControl::stateChanged(Property* property)
{
    if (!property || ControlHelpers::isAttributeOnlyChange(property))
        return;
    if (property == m_record.get()) {
        const bool recording = m_recorder && m_recorder->state() == ChannelRecorder::Recording;
        const bool on = ControlHelpers::twoState(property);
        if (recording == on)
            return;
        if (recording)
            stopSequence(true);
        else
            startRecording();
    } else if (property == m_recordingDevices.get()) {
        if (hasRecordingDevice()) {
            m_destinationPath = selectedDevice();
        } else if (m_recorder && m_recorder->state() == ChannelRecorder::Armed) {
            onRecorderError(ChannelRecorder::ErrorWrite);
            return;
        }
        emit recordingDevicesChanged();
    } else if (property == m_abort.get()) {
        if (!ControlHelpers::twoState(property))
            return;
        stopSequence(false);
        resetRecording(false);
        ControlHelpers::setTwoState(m_abort.get(), false);
    }
}

void RecorderControl::stopSequence(bool finish)
{
    if (!m_recorder || m_recorder->state() == ChannelRecorder::Idle)
        return;
    m_recordFilter->setAccept(false);
    m_recorder->stop();
    // The writer's split reports may still be queued; the recorder's own
    // list is complete once it has stopped.
    m_parts = m_recorder->partNames();
    if (finish)
        finishRecording();
    updateActive();
    m_recordFilter->setAccept(true);
    // The switch shows what the recorder does: a recording that ended by
    // itself (an error, a full drive, an abort) turns it off.
    if (ControlHelpers::twoState(m_record.get()))
        ControlHelpers::setTwoState(m_record.get(), false);
}

void RecorderControl::onQuit()
{
    stopSequence(true);
}

void RecorderControl::startRecording()
{
    if (!m_recorder || m_recorder->state() == ChannelRecorder::Recording)
        return;
    QDir dir;
    QFileInfo file;
    if (m_playerOrConsole) {
        dir = QDir(QDir(selectedDevice()).filePath(QStringLiteral("Sessions")));
        file = RecordingFiles::makeUniqueFileName(QFileInfo(dir.filePath(QStringLiteral("Session.wav"))), 4,
                                                  QStringLiteral("-"));
    } else {
        dir = QDir(QDir::tempPath());
        m_destinationPath = dir.absolutePath();
        file = QFileInfo(dir.filePath(QStringLiteral("Session_%1.wav")
                                          .arg(QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss"))));
    }
    if (!dir.mkpath(QStringLiteral("."))) {
        m_lastError = QStringLiteral("Unable to create destination directory on the selected device");
        return;
    }
    bool started = false;
    {
        QMutexLocker lock(&m_recorder->mutex());
        if (m_recorder->state() == ChannelRecorder::Idle && m_recorder->prepare(file.absoluteFilePath())) {
            m_recorder->start();
            started = true;
        }
    }
    if (!started) {
        m_lastError = QStringLiteral("Unable to start recording; could not open file for writing.");
        return;
    }
    m_fileInfo = file;
    m_parts.clear();
    ControlHelpers::setText(m_fileName.get(), file.fileName());
    updateActive();
}

void RecorderControl::finishRecording()
{
    QFileInfo target = m_fileInfo;
    QString name = textOf(m_fileName.get());
    if (m_playerOrConsole && !name.isEmpty() && hasRecordingDevice()) {
        if (!name.endsWith(QLatin1String(".wav")))
            name += QLatin1String(".wav");
        // The chosen name is a name, not a path: a folder part in it stays
        // out of the recording's folder.
        name = QFileInfo(name).fileName();
        // The recording's own name (left as it was given) is no clash.
        if (name != m_fileInfo.fileName())
            target = RecordingFiles::makeUniqueFileName(QFileInfo(m_fileInfo.dir().filePath(name)), 0,
                                                        QStringLiteral("_"));
    }
    QStringList messages;
    if (!m_fileInfo.filePath().isEmpty())
        messages << RecordingFiles::replaceFile(target.absoluteFilePath(), m_fileInfo.absoluteFilePath());
    static const QRegularExpression base(QStringLiteral("^.+(?=\\.part\\d+\\.wav$)"));
    for (const QString& part : qAsConst(m_parts)) {
        QString renamed = part;
        renamed.replace(base, target.completeBaseName());
        messages << RecordingFiles::replaceFile(target.dir().filePath(renamed), m_fileInfo.dir().filePath(part));
    }
    messages = messages.filter(QRegularExpression(QStringLiteral(".{1,}")));
    if (!messages.isEmpty())
        m_lastError = messages.join(QLatin1Char('\n'));
    resetRecording(false);
}

void RecorderControl::resetRecording(bool discard)
{
    if (!m_fileInfo.filePath().isEmpty()) {
        const QDir dir = m_fileInfo.dir();
        if (discard) {
            for (const QString& part : qAsConst(m_parts))
                QFile::remove(dir.filePath(part));
            QFile::remove(m_fileInfo.absoluteFilePath());
        }
        // Only an empty folder goes.
        QDir().rmdir(dir.absolutePath());
    }
    ControlHelpers::setText(m_recordTime.get(), QStringLiteral("00:00:00"));
    ControlHelpers::setInteger(m_recordTimeDecimals.get(), 0);
    ControlHelpers::setText(m_fileName.get(), QString());
    m_fileInfo = QFileInfo();
    m_parts.clear();
    if (!m_playerOrConsole) {
        m_destinationPath.clear();
        m_spaceInfo = {};
    }
}

void RecorderControl::updateActive()
{
    const bool active = m_recorder && m_recorder->state() != ChannelRecorder::Idle;
    if (ControlHelpers::twoState(m_active.get()) != active)
        ControlHelpers::setTwoState(m_active.get(), active);
}

bool RecorderControl::checkDestination()
{
    const auto list = m_recordingDevices ? m_recordingDevices->getTranslator<StringListTranslator>()
                                         : kiv::refptr<StringListTranslator>();
    if (!list || list->entries().size() != 2)
        return false;
    if (hasRecordingDevice())
        checkDiskSpace();
    else
        list->setIndex(1);
    return true;
}

void RecorderControl::checkDiskSpace()
{
    SpaceInfo space;
    const QString error = m_spaceQuery(m_destinationPath, space);
    if (!error.isEmpty()) {
        qCWarning(lcRecorderControl).noquote() << error;
        return;
    }
    m_spaceInfo = space;
    if (space.available == UINT64_MAX) {
        qCWarning(lcRecorderControl) << "`_spaceInfo.available` cannot be determined.";
        return;
    }
    auto setFlag = [](Property* p, bool on) {
        if (ControlHelpers::twoState(p) != on)
            ControlHelpers::setTwoState(p, on);
    };
    if (space.available >= kWarningSpaceBytes) {
        setFlag(m_warningDiskSpace.get(), false);
        setFlag(m_criticalDiskSpace.get(), false);
        return;
    }
    if (space.available >= kCriticalSpaceBytes) {
        setFlag(m_warningDiskSpace.get(), true);
        setFlag(m_criticalDiskSpace.get(), false);
        return;
    }
    const bool idle = !m_recorder || m_recorder->state() == ChannelRecorder::Idle;
    if (idle) {
        m_lastError = QStringLiteral("There is not enough space on this device to record. Please choose another "
                                     "destination.");
        return;
    }
    if (ControlHelpers::twoState(m_criticalDiskSpace.get()))
        return;
    const QString name = textOf(m_fileName.get());
    m_recordFilter->setAccept(false);
    m_recorder->stop();
    updateActive();
    m_recordFilter->setAccept(true);
    if (ControlHelpers::twoState(m_record.get()))
        ControlHelpers::setTwoState(m_record.get(), false);
    m_lastError = QStringLiteral("Recording has stopped because destination drive is low on space. Recording saved "
                                 "as \"%1\".")
                      .arg(name);
    setFlag(m_criticalDiskSpace.get(), true);
    resetRecording(false);
    emit recordingFailed();
}

void RecorderControl::onRecordSplit(QString name)
{
    // A report that arrives after its recording was closed is already in
    // the list, or belongs to a recording that no longer exists.
    if (m_recorder && m_recorder->partNames().contains(name) && !m_parts.contains(name))
        m_parts << name;
}

void RecorderControl::onRecorderError(int code)
{
    const QString name = textOf(m_fileName.get());
    switch (code) {
    case ChannelRecorder::ErrorOverflow:
        m_lastError = QStringLiteral(
            "Recording was stopped because drive speed is too slow to record. Please record to another drive.");
        break;
    case ChannelRecorder::ErrorWrite:
        m_lastError = QStringLiteral("Error when writing to device.");
        break;
    case ChannelRecorder::ErrorDiskFull:
        m_lastError = QStringLiteral("Recording has stopped because destination drive is low on space. Recording "
                                     "saved as \"%1\".")
                          .arg(name);
        break;
    default:
        break;
    }
    // A report queued before the recording was stopped by other means has
    // nothing left to stop.
    if (!m_recorder || m_recorder->state() == ChannelRecorder::Idle) {
        emit recordingFailed();
        return;
    }
    stopSequence(false);
    resetRecording(false);
    emit recordingFailed();
}
