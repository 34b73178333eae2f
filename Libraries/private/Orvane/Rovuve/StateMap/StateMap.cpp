#include "Rovuve/StateMap/StateMap.h"

#include "Rovuve/StateMap/ChildListPayload.h"
#include "Rovuve/StateMap/StateMapLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTextStream>
#include <QVariant>

StateMap::StateMap(kiv::refptr<TranslatorFactory> factory)
    : m_factory(std::move(factory))
    , m_idleThread(std::this_thread::get_id())
{
}

StateMap::~StateMap()
{
    m_restorer.reset();
    m_deferred.clear();
    m_factory.reset();
    m_table.clear();
}

kiv::refptr<Property> StateMap::getProperty(const std::string& path)
{
    if (kiv::refptr<Property> found = m_table.find(path))
        return found;
    // Building the property is the expensive part; it runs outside the
    // writers' mutex, and a thread that loses the insertion race discards its
    // copy.
    const kiv::refptr<Property> created = kiv::makeRef<Property>(path, m_factory, this);
    bool inserted = false;
    kiv::refptr<Property> property = m_table.insert(path, created, {}, inserted);
    if (inserted)
        send(Created, path, State());
    return property;
}

kiv::refptr<Property> StateMap::replaceProperty(const std::string& path,
                                                const std::function<kiv::refptr<Property>()>& make,
                                                const std::function<bool(Property*)>& keep)
{
    if (kiv::refptr<Property> found = m_table.find(path); found && keep(found.get()))
        return found;
    const kiv::refptr<Property> created = make();
    if (!created)
        return {};
    bool inserted = false;
    kiv::refptr<Property> property = m_table.insert(path, created, keep, inserted);
    if (inserted)
        send(Created, path, State());
    return property;
}

bool StateMap::hasProperty(const std::string& path) const
{
    return m_table.contains(path);
}

kiv::refptr<Property> StateMap::findProperty(const std::string& path) const
{
    return m_table.find(path);
}

size_t StateMap::propertyCount() const
{
    return m_table.size();
}

void StateMap::removeProperty(const std::string& path)
{
    m_table.remove(path);
}

QVariant StateMap::getPropertyString(StateMap* map, const std::string& path)
{
    if (!map)
        return QVariant();
    const kiv::refptr<Property> property = map->m_table.find(path);
    if (!property)
        return QVariant();
    const kiv::refptr<Translator> translator = property->getTranslator();
    if (!translator)
        return QVariant();
    return QVariant(translator->string());
}

std::string StateMap::getStringValue(const std::string& path)
{
    const State state = getProperty(path)->getState();
    if (state.type != StateType::String || state.size < StringLayout::kFlagBytes + 1)
        return std::string();
    return std::string(reinterpret_cast<const char*>(state.bytes()), size_t(state.size - StringLayout::kFlagBytes));
}

kiv::refptr<Property> StateMap::createProperty(const std::string& path, const State& defaultState, bool force)
{
    kiv::refptr<Property> property = getProperty(path);
    if (!force && m_restorer && lookupStoredValue(path, defaultState))
        return property;
    if (force || property->stateType() != defaultState.type)
        property->applyFilteredChange(defaultState, true);
    return property;
}

bool StateMap::restoreState(const std::string& path, const State& state)
{
    return m_restorer ? lookupStoredValue(path, state) : false;
}

bool StateMap::lookupStoredValue(const std::string& path, const State& defaultState)
{
    return m_restorer ? m_restorer->lookupStoredValue(path, defaultState) : false;
}

void StateMap::installRestorer(std::unique_ptr<StateRestorer> restorer)
{
    m_restorer = std::move(restorer);
    m_restoring.store(m_restorer != nullptr);
}

void StateMap::releaseDeSerializer()
{
    m_restorer.reset();
    m_restoring.store(false);
}

bool StateMap::deferNotification(Property* property)
{
    if (!property->isIdleOnly())
        return false;
    if (isIdleThread())
        return false;
    std::lock_guard<std::mutex> guard(m_deferredLock);
    m_deferred.emplace_back(property);
    return true;
}

void StateMap::announceAll()
{
    m_announcing.store(true, std::memory_order_relaxed);
    for (const kiv::refptr<Property>& property : m_table.snapshot())
        property->notifyStateChanged();
    m_announcing.store(false, std::memory_order_relaxed);
}

void StateMap::processDeferredNotifications()
{
    m_idleThread.store(std::this_thread::get_id());
    std::vector<kiv::refptr<Property>> taken;
    {
        std::lock_guard<std::mutex> guard(m_deferredLock);
        taken.swap(m_deferred);
    }
    for (const kiv::refptr<Property>& property : taken)
        property->notifyStateChanged();
    m_table.releaseRetired();
}

void StateMap::requestChange(Property* property, const State& request)
{
    if (request.type == StateType::FilterCountRequest || request.type == StateType::PropertyFlagsRequest) {
        sendRequest(property->path(), request);
        return;
    }
    const bool filtered = property->filterCount() > 0;
    if (filtered && !property->checkFilters(Request, request))
        return;
    const kiv::refptr<Translator> translator = property->getTranslator();
    const State current = translator ? translator->stateSnapshot() : State();
    // A peer that has never seen this property first learns its current
    // value, then the request. Nothing to format without a peer.
    if (hasWriter()) {
        if (property->peerCount() == 0)
            sendStateChanged(property->path(), current);
        sendRequest(property->path(), request);
    }
    if (!translator)
        return;
    const State next = translator->applyRequest(current, request);
    if (filtered && !property->checkFilters(SetState, next))
        return;
    property->set(next, true);
}

void StateMap::setState(Property* property, const State& state)
{
    if (property->filterCount() > 0 && !property->checkFilters(SetState, state))
        return;
    property->set(state, true);
    sendStateChanged(property->path(), state);
}

void StateMap::forwardState(Property* property, const State& state)
{
    sendStateChanged(property->path(), state);
}

void StateMap::sendStateChanged(const std::string& path, const State& state)
{
    if (hasWriter())
        send(StateChanged, path, state);
}

void StateMap::sendSetState(const std::string& path, const State& state)
{
    send(SetState, path, state);
}

void StateMap::sendRequest(const std::string& path, const State& request)
{
    if (hasWriter())
        send(Request, path, request);
}

bool StateMap::receiveState(const std::string& path, const State& state)
{
    const kiv::refptr<Property> property = getProperty(path);
    return property->applyFilteredChange(state, property->filterCount() > 0);
}

bool StateMap::receiveRequest(const std::string& path, const State& request)
{
    const kiv::refptr<Property> property = getProperty(path);
    return property->handleRequest(request, property->filterCount() > 0);
}

void StateMap::fetchState(const std::string& path, State& out)
{
    const kiv::refptr<Property> property = getProperty(path);
    property->addPeer();
    out = property->getState();
}

void StateMap::storeState(const std::string& path, const State& state)
{
    const kiv::refptr<Property> property = getProperty(path);
    if (property->stateType() == StateType::NoValue)
        property->addPeer();
    property->set(state, true);
}

void StateMap::writeStatistics()
{
    writeStatisticsTo(QCoreApplication::applicationDirPath());
}

bool StateMap::writeStatisticsTo(const QString& directory)
{
    QFile file(QDir(directory).filePath(QString::fromLatin1(kStatisticsFileName)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    const std::vector<kiv::refptr<Property>> properties = m_table.snapshot();
    QTextStream out(&file);
    out << "Properties without a translor:\n\n";
    for (const kiv::refptr<Property>& property : properties) {
        if (!property->getTranslator())
            out << '\t' << QString::fromStdString(property->path()) << '\n';
    }
    out << "Properties without a translor END";
    return true;
}

bool dumpStateTree(QTextStream& stream, StateMap* map, const QString& path)
{
    if (!map)
        return false;
    const int lastSlash = path.lastIndexOf(QLatin1Char('/'));
    const QString leafPath = lastSlash >= 0 ? path.left(lastSlash) : path;
    const std::string leaf = leafPath.toStdString();
    if (map->hasProperty(leaf)) {
        if (const kiv::refptr<Translator> translator = map->getProperty(leaf)->getTranslator())
            stream << leafPath << '\t' << translator->string() << '\n';
        return true;
    }
    const std::string childrenPath = (path + QStringLiteral("children")).toStdString();
    if (!map->hasProperty(childrenPath))
        return true;
    const State list = map->getProperty(childrenPath)->getState();
    if (list.type != StateType::ChildList)
        return false;
    for (const QString& name : ChildListPayload::names(list)) {
        if (!dumpStateTree(stream, map, name + QLatin1Char('/')))
            return false;
    }
    return true;
}

OrvaneStateMap::OrvaneStateMap(kiv::refptr<TranslatorFactory> factory)
    : StateMap(std::move(factory))
{
}

OrvaneStateMap::~OrvaneStateMap() = default;
