#include "Orvane/Controller/Database/Jobs/JobMonitorNode.h"

#include "Rovuve/Translators/PropertyValues.h"

#include <ThreadWeaver/JobInterface>

#include <QStringList>

namespace
{
const QStringList kStatusEntries{QStringLiteral("New"), QStringLiteral("Running"), QStringLiteral("Failed"),
                                 QStringLiteral("Succeeded")};
constexpr float kProgressMaximumPercent = 100.0f;
const char* const kPropertyNames[] = {"Status", "Progress", "ProgressMessage", "Name", "Icon", "RequestAbort"};
} // namespace

JobMonitorNode::JobMonitorNode(ThreadWeaver::JobPointer job, const QString& displayName, const QString& iconName,
                               StateNode* parent, const std::string& id, kiv::refptr<StateMap> map,
                               bool interruptable)
    : StateNode(parent, id, std::move(map))
    , m_job(std::move(job))
    , m_displayName(displayName)
    , m_path(getPath())
{
    m_status = createProperty("Status", State::fromQStringList(kStatusEntries, 0), 0);
    m_progress = createProperty(
        "Progress", State::makeContinuousValue("%.2f%%", 0, nullptr, 0.0f, 0.0f, 0.0f, kProgressMaximumPercent, 0.0f),
        0);
    m_progressMessage = createProperty("ProgressMessage", State::makeString(), 0);
    const QByteArray name = displayName.toUtf8();
    m_name = createProperty("Name", State::makeStringLiteral(name.constData()), 0);
    const QByteArray icon = iconName.toUtf8();
    m_icon = createProperty("Icon", State::makeStringLiteral(icon.constData()), 0);
    m_requestAbort = createProperty("RequestAbort", State::makeAction("Off", "Triggered"), Observe);
    PropertyValues::setEditable(m_requestAbort.get(), interruptable);
}

JobMonitorNode::~JobMonitorNode()
{
    if (m_requestAbort)
        m_requestAbort->removeObserver(this);
}

void JobMonitorNode::onJobStarted()
{
    PropertyValues::setListIndex(m_status.get(), kStatusRunning);
}

void JobMonitorNode::onJobFailed()
{
    PropertyValues::setListIndex(m_status.get(), kStatusFailed);
    m_failed = true;
}

void JobMonitorNode::onJobDone()
{
    if (!m_failed)
        PropertyValues::setListIndex(m_status.get(), kStatusSucceeded);
}

void JobMonitorNode::onJobProgress(float progress)
{
    const bool determinate = progress >= 0.0f;
    if (PropertyValues::editable(m_progress.get()) != determinate)
        PropertyValues::setEditable(m_progress.get(), determinate);
    PropertyValues::setNormalized(m_progress.get(), progress);
}

void JobMonitorNode::onJobProgressMessage(const QString& message)
{
    PropertyValues::setText(m_progressMessage.get(), message);
}

void JobMonitorNode::removeProperties()
{
    const kiv::refptr<StateMap> map = stateMap();
    if (!map)
        return;
    if (m_requestAbort)
        m_requestAbort->removeObserver(this);
    for (const char* name : kPropertyNames)
        map->removeProperty(m_path + "/" + name);
    map->removeProperty(m_path + "/children");
}

void JobMonitorNode::stateChanged(Property* property)
{
    if (property != m_requestAbort.get() || !m_job)
        return;
    if (PropertyValues::twoState(property))
        m_job->requestAbort();
}
