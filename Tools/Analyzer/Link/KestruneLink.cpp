#include "Analyzer/Link/KestruneLink.h"

#include "Rovuve/TrackData/BeatGrid.h"
#include "kivUtils/HandOff.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace oa = kivOfflineAnalysis;
using Protocol = kivOfflineAnalysisProtocol;

namespace kestrune {

namespace {

constexpr int kConnectWaitMs = 10000;
constexpr int kParentWatchMs = 250;

template <class T>
QByteArray bytesOf(T value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

class QueuedSink : public AnalysisSink
{
public:
    using Post = std::function<void(std::function<void()>)>;
    QueuedSink(Post post, std::function<void(int32_t, QByteArray)> send)
        : m_post(std::move(post))
        , m_send(std::move(send))
    {
    }
    void progress(float fraction) override
    {
        m_post([send = m_send, fraction] { send(oa::Progress, bytesOf(fraction)); });
    }
    void chunk(oa::Command command, const QByteArray& bytes) override
    {
        m_post([send = m_send, command, bytes] { send(command, bytes); });
    }

private:
    Post m_post;
    std::function<void(int32_t, QByteArray)> m_send;
};

} // namespace

bool parseScript(const QString& text, Script& script, QString& error)
{
    QString section = QStringLiteral("job *");
    int number = 0;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        ++number;
        const QString line = raw.section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.first() == QLatin1String("connect") || words.first() == QLatin1String("job")) {
            if (words.first() == QLatin1String("job") && words.size() != 2) {
                error = QStringLiteral("line %1: job needs a number or *").arg(number);
                return false;
            }
            section = words.join(QLatin1Char(' '));
            script[section];
            continue;
        }
        static const QStringList verbs = {"send", "split", "badcrc", "badlength", "grid", "finish", "fail",
                                          "waitstop", "analyse", "hang", "disconnect", "pause"};
        if (!verbs.contains(words.first())) {
            error = QStringLiteral("line %1: unknown step %2").arg(number).arg(words.first());
            return false;
        }
        script[section].push_back({words.first(), words.mid(1)});
    }
    return true;
}

KestruneLink::KestruneLink(AnalysisFunction analysis, QObject* parent)
    : QObject(parent)
    , m_analysis(std::move(analysis))
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &KestruneLink::onReadyRead);
    connect(&m_socket, &QTcpSocket::disconnected, this, &KestruneLink::onDisconnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &KestruneLink::onDisconnected);
}

KestruneLink::~KestruneLink()
{
    if (m_cancel)
        m_cancel->store(true);
    if (m_worker.joinable())
        m_worker.join();
}

bool KestruneLink::connectTo(quint16 port)
{
    m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!m_socket.waitForConnected(kConnectWaitMs))
        return false;
    record(QStringLiteral("connect"));
    if (m_scripted) {
        const auto it = m_script.find(QStringLiteral("connect"));
        if (it != m_script.end()) {
            m_steps = it->second;
            m_nextStep = 0;
            runSteps();
        }
    }
    return true;
}

void KestruneLink::watchParent()
{
    m_parent = getppid();
    connect(&m_parentWatch, &QTimer::timeout, this, [this] {
        if (getppid() != m_parent)
            quit(0);
    });
    m_parentWatch.start(kParentWatchMs);
}

void KestruneLink::quit(int code)
{
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.flush();
    // A worker deep in a decode is not waited for.
    std::_Exit(code);
}

void KestruneLink::onDisconnected()
{
    quit(0);
}

void KestruneLink::onReadyRead()
{
    for (;;) {
        const Protocol::Message message = Protocol::readMessage(&m_socket);
        if (message.status == Protocol::Status::Incomplete)
            return;
        if (message.status == Protocol::Status::BadLength) {
            fprintf(stderr, "Kestrune: unframed data from Orvane, leaving\n");
            quit(2);
        }
        if (message.status == Protocol::Status::Complete)
            handle(message.commandId, message.payload);
    }
}

void KestruneLink::handle(int32_t command, const QByteArray& payload)
{
    switch (command) {
    case oa::StartAnalysis:
        startJob(payload);
        break;
    case oa::StopAnalysis:
        record(QStringLiteral("stop"));
        if (m_scripted && m_waitingForStop) {
            m_waitingForStop = false;
            runSteps();
        } else if (m_cancel) {
            m_cancel->store(true);
        }
        break;
    case oa::Quit:
        record(QStringLiteral("quit"));
        quit(0);
        break;
    default:
        fprintf(stderr, "Kestrune: command %d ignored\n", command);
        break;
    }
}

void KestruneLink::startJob(const QByteArray& payload)
{
    oa::Settings settings;
    QString path;
    const bool valid = oa::parseStartPayload(payload, settings, path);
    record(QStringLiteral("start %1").arg(valid ? path : QStringLiteral("?")));
    if (m_busy) {
        fprintf(stderr, "Kestrune: start while busy ignored\n");
        return;
    }
    if (m_scripted) {
        const QString numbered = QStringLiteral("job %1").arg(startsRecorded());
        auto it = m_script.find(numbered);
        if (it == m_script.end())
            it = m_script.find(QStringLiteral("job *"));
        m_steps = it != m_script.end() ? it->second
                                        : std::vector<ScriptStep>{{"send", {"8"}}, {"analyse", {}}};
        m_nextStep = 0;
        m_path = path;
        m_settings = settings;
        m_busy = true;
        runSteps();
        return;
    }
    send(oa::Started);
    if (!valid) {
        send(oa::Failed);
        return;
    }
    m_busy = true;
    runAnalysis(path, settings);
}

void KestruneLink::runAnalysis(const QString& path, const oa::Settings& settings)
{
    if (m_worker.joinable())
        m_worker.join();
    const unsigned generation = ++m_generation;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    QPointer<KestruneLink> self(this);
    auto post = [self](std::function<void()> work) {
        kiv::invokeQueued(QCoreApplication::instance(), [self, work] {
            if (self)
                work();
        });
    };
    auto sendIfCurrent = [this, generation](int32_t command, QByteArray bytes) {
        if (generation == m_generation && m_busy)
            send(command, bytes);
    };
    m_worker = std::thread([this, post, sendIfCurrent, path, settings, generation, cancel = m_cancel] {
        QueuedSink sink(post, sendIfCurrent);
        std::optional<double> bpm;
        try {
            bpm = m_analysis(path, settings, sink, *cancel);
        } catch (const std::exception& error) {
            fprintf(stderr, "Kestrune: analysis of %s failed: %s\n", qPrintable(path), error.what());
        }
        const bool ok = bpm.has_value();
        const double value = bpm.value_or(0.0);
        post([this, generation, ok, value] { onAnalysisDone(generation, ok, value); });
    });
}

void KestruneLink::onAnalysisDone(unsigned generation, bool ok, double bpm)
{
    if (generation != m_generation || !m_busy)
        return;
    if (m_cancel && m_cancel->load())
        send(oa::Stopped);
    else if (ok)
        send(oa::Finished, bytesOf(bpm));
    else
        send(oa::Failed);
    if (m_scripted && m_waitingForAnalysis) {
        m_waitingForAnalysis = false;
        runSteps();
        return;
    }
    m_busy = false;
}

void KestruneLink::send(int32_t command, const QByteArray& payload)
{
    Protocol::sendMessage(&m_socket, int32_t(getpid()), command, payload);
    m_socket.flush();
}

void KestruneLink::record(const QString& line)
{
    if (m_recordFile.isEmpty())
        return;
    QFile file(m_recordFile);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral("%1 %2\n").arg(getpid()).arg(line).toUtf8());
}

int KestruneLink::startsRecorded() const
{
    QFile file(m_recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    int starts = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        starts += line.split(' ').value(1) == "start" ? 1 : 0;
    return std::max(starts, 1);
}

QByteArray KestruneLink::payloadOf(const QStringList& arguments, int from) const
{
    const QString typed = arguments.value(from);
    const QString kind = typed.section(QLatin1Char(':'), 0, 0);
    const QString value = typed.section(QLatin1Char(':'), 1);
    if (kind == QLatin1String("f32"))
        return bytesOf(value.toFloat());
    if (kind == QLatin1String("f64"))
        return bytesOf(value.toDouble());
    if (kind == QLatin1String("hex"))
        return QByteArray::fromHex(value.toLatin1());
    if (kind == QLatin1String("text"))
        return value.toUtf8();
    return {};
}

void KestruneLink::runSteps()
{
    while (m_nextStep < m_steps.size()) {
        const ScriptStep step = m_steps[m_nextStep++];
        const QStringList& a = step.arguments;
        if (step.verb == QLatin1String("send")) {
            send(a.value(0).toInt(), payloadOf(a, 1));
        } else if (step.verb == QLatin1String("split")) {
            const QByteArray bytes = Protocol::encode(int32_t(getpid()), a.value(1).toInt(), payloadOf(a, 2));
            const int pieces = std::max(1, a.value(0).toInt());
            const int size = (bytes.size() + pieces - 1) / pieces;
            for (int at = 0; at < bytes.size(); at += size) {
                m_socket.write(bytes.mid(at, size));
                m_socket.flush();
                m_socket.waitForBytesWritten(1000);
                // Each piece reaches Orvane as a read of its own.
                QThread::msleep(15);
            }
        } else if (step.verb == QLatin1String("badcrc")) {
            QByteArray bytes = Protocol::encode(int32_t(getpid()), a.value(0).toInt(), payloadOf(a, 1));
            bytes[16] = char(bytes[16] ^ 0x5a);
            m_socket.write(bytes);
            m_socket.flush();
        } else if (step.verb == QLatin1String("badlength")) {
            QByteArray bytes = Protocol::encode(int32_t(getpid()), a.value(0).toInt(), QByteArray("xyz"));
            const int64_t length = int64_t(1) << 40;
            std::memcpy(bytes.data() + 8, &length, sizeof length);
            m_socket.write(bytes);
            m_socket.flush();
        } else if (step.verb == QLatin1String("grid")) {
            const double rate = a.size() > 2 ? a.value(2).toDouble() : 44100.0;
            const double frames = a.value(1).toDouble();
            auto grid = BeatGrid::create(rate, frames, 0.0, true, 0.0);
            grid->collection.setConstantTempo(a.value(0).toDouble(), frames, rate, 0.0);
            send(oa::BeatDataChunk, BeatGrid::toByteArray(*grid));
        } else if (step.verb == QLatin1String("finish")) {
            send(oa::Finished, bytesOf(a.value(0).toDouble()));
        } else if (step.verb == QLatin1String("fail")) {
            send(oa::Failed);
        } else if (step.verb == QLatin1String("waitstop")) {
            m_waitingForStop = true;
            return;
        } else if (step.verb == QLatin1String("analyse")) {
            m_waitingForAnalysis = true;
            runAnalysis(m_path, m_settings);
            return;
        } else if (step.verb == QLatin1String("pause")) {
            QTimer::singleShot(a.value(0).toInt(), this, &KestruneLink::runSteps);
            return;
        } else if (step.verb == QLatin1String("hang")) {
            m_nextStep = m_steps.size();
            return;
        } else if (step.verb == QLatin1String("disconnect")) {
            m_socket.flush();
            m_socket.disconnectFromHost();
            if (m_socket.state() != QAbstractSocket::UnconnectedState)
                m_socket.waitForDisconnected(1000);
            quit(0);
        }
    }
    m_busy = false;
}

} // namespace kestrune
