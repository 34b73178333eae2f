#include "Rovuve/StateMap/Property.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateMapLogging.h"

#include <algorithm>

namespace {

// A link taken only while the block says the object lives; the object stays
// valid for the attach because its destruction is deferred to the collector,
// which re-checks the count before destroying.
template <class T>
kiv::refptr<T> lockLink(const kiv::WeakLink& link, T* object)
{
    if (link.expired())
        return {};
    return kiv::refptr<T>(object);
}

State makeMetadata()
{
    return State::allocate(StateType::Metadata, MetadataLayout::kPayloadBytes);
}

} // namespace

void Property::Observer::translatorChanged(Property*, kiv::refptr<Translator>) {}
void Property::Observer::stateChanged(Property*) {}

Property::Property(const std::string& path, kiv::refptr<TranslatorFactory> factory, StateMap* map)
    : m_map(static_cast<kiv::Irefcounted*>(map))
    , m_mapObject(map)
    , m_filters(std::make_shared<const FilterList>())
    , m_observers(std::make_shared<const ObserverList>())
    , m_factory(std::move(factory))
    , m_path(path)
    , m_meta(makeMetadata())
{
}

Property::~Property() = default;

kiv::refptr<StateMap> Property::stateMap() const
{
    return lockLink(m_map, m_mapObject);
}

kiv::refptr<Translator> Property::getTranslator()
{
    m_translatorLock.lock();
    kiv::refptr<Translator> translator = m_translator;
    m_translatorLock.unlock();
    return translator;
}

void Property::installTranslator(kiv::refptr<Translator> translator)
{
    m_translatorLock.lock();
    m_translator.swap(translator);
    m_translatorLock.unlock();
    // `translator` now holds the old one; its release (possibly the last)
    // happens here, outside the lock.
}

int Property::stateType()
{
    const kiv::refptr<Translator> translator = getTranslator();
    return translator ? translator->type() : StateType::NoValue;
}

const std::string& Property::path() const
{
    return m_path;
}

State Property::getState()
{
    const kiv::refptr<Translator> translator = getTranslator();
    return translator ? translator->stateSnapshot() : State();
}

State Property::metadata()
{
    SpinLock::Locker guard(m_lock);
    return m_meta;
}

kiv::refptr<Translator> Property::createTranslator(int type)
{
    const kiv::refptr<StateMap> map = stateMap();
    if (map) {
        const std::thread::id idle = map->idleThread();
        if (idle != std::thread::id() && idle != std::this_thread::get_id()) {
            qCCritical(lcStateMap).noquote()
                << QStringLiteral("The Property (%1) tries to create a new Translator in a different Thread than "
                                  "the idle Thread!!!")
                       .arg(QString::fromStdString(m_path));
            return {};
        }
    }
    if (!m_factory)
        return {};
    kiv::WeakCounter* self = getWeakCounter();
    kiv::refptr<Translator> translator = m_factory->createTranslator(self, type);
    self->release(); // the translator took its own hold
    return translator;
}

void Property::set(const State& state, bool notifyNow)
{
    kiv::refptr<Translator> current = getTranslator();
    const int oldType = current ? current->type() : StateType::NoValue;
    if (notifyNow) {
        commit(state, oldType, std::move(current));
        return;
    }
    if (oldType == state.type)
        return;
    kiv::refptr<Translator> translator = createTranslator(state.type);
    if (translator)
        translator->replaceState(state);
    else if (state.type != StateType::NoValue)
        qCWarning(lcStateMap) << "virtual void Property::set(const State&, bool)" << "no valid Translator found";
    installTranslator(std::move(translator));
    notifyTranslatorChanged();
}

void Property::notify(const State& state, int oldType)
{
    commit(state, oldType, oldType == state.type ? getTranslator() : kiv::refptr<Translator>());
}

void Property::commit(const State& state, int oldType, kiv::refptr<Translator> translator)
{
    if (oldType != state.type) {
        translator = createTranslator(state.type);
        installTranslator(translator);
    }
    if (translator)
        translator->replaceState(state);
    else if (state.type != StateType::NoValue)
        qCWarning(lcStateMap) << "virtual void Property::notify(const State&, int)" << "no valid Translator found";

    if (oldType != state.type)
        notifyTranslatorChanged();

    const kiv::refptr<StateMap> map = stateMap();
    if (map && !map->deferNotification(this))
        notifyObservers(*map, translator);
}

void Property::notifyStateChanged()
{
    if (const kiv::refptr<StateMap> map = stateMap())
        notifyObservers(*map, getTranslator());
}

void Property::notifyObservers(const StateMap& map, const kiv::refptr<Translator>& translator)
{
    // During a state-file restore nobody is told; the restored subtree is
    // re-notified afterwards.
    if (map.isRestoring())
        return;
    const std::shared_ptr<const ObserverList> observers = observerSnapshot();
    for (const ObserverLink& entry : *observers) {
        if (const kiv::refptr<Observer> observer = lockLink(entry.link, entry.observer))
            observer->stateChanged(this);
    }
    if (translator)
        translator->emitStateChanged();
}

void Property::notifyTranslatorChanged()
{
    const std::shared_ptr<const ObserverList> observers = observerSnapshot();
    for (const ObserverLink& entry : *observers) {
        if (const kiv::refptr<Observer> observer = lockLink(entry.link, entry.observer))
            observer->translatorChanged(this, getTranslator());
    }
}

void Property::setNotifyOnIdleThread(bool idleOnly)
{
    m_idleOnly.store(idleOnly);
}

std::shared_ptr<const Property::ObserverList> Property::observerSnapshot()
{
    SpinLock::Locker guard(m_lock);
    return m_observers;
}

std::shared_ptr<const Property::FilterList> Property::filterSnapshot()
{
    SpinLock::Locker guard(m_lock);
    return m_filters;
}

void Property::addObserver(Observer* observer)
{
    if (!observer)
        return;
    kiv::Irefcounted* counted = observer;
    {
        ObserverLink link{kiv::WeakLink(counted), observer};
        std::shared_ptr<const ObserverList> old;
        SpinLock::Locker guard(m_lock);
        for (const ObserverLink& entry : *m_observers) {
            if (entry.observer == observer && entry.link == link.link)
                return;
        }
        auto next = std::make_shared<ObserverList>(*m_observers);
        next->push_back(std::move(link));
        old = std::exchange(m_observers, std::move(next));
    }
    const kiv::refptr<Translator> translator = getTranslator();
    if (translator && translator->type() != StateType::NoValue) {
        observer->translatorChanged(this, translator);
        observer->stateChanged(this);
    }
}

void Property::removeObserver(Observer* observer)
{
    std::shared_ptr<const ObserverList> old;
    SpinLock::Locker guard(m_lock);
    auto next = std::make_shared<ObserverList>();
    next->reserve(m_observers->size());
    for (const ObserverLink& entry : *m_observers) {
        if (entry.observer == observer || entry.link.expired())
            continue;
        next->push_back(entry);
    }
    old = std::exchange(m_observers, std::move(next));
}

void Property::changeFilterCount(int32_t delta)
{
    // Metadata is replaced, never written in place: snapshots stay valid.
    State next = m_meta.copyForWrite();
    const int32_t count = next.read<int32_t>(MetadataLayout::kFilterCountOffset) + delta;
    next.write<int32_t>(MetadataLayout::kFilterCountOffset, count);
    m_meta = next;
    m_filterCount.store(count);
}

void Property::setMetadataFlags(uint8_t flagA, uint8_t flagB)
{
    State next = m_meta.copyForWrite();
    next.write<uint8_t>(MetadataLayout::kFlagAOffset, flagA);
    next.write<uint8_t>(MetadataLayout::kFlagBOffset, flagB);
    m_meta = next;
}

void Property::addFilter(Filter* filter)
{
    if (!filter)
        return;
    kiv::Irefcounted* counted = filter;
    FilterLink link{kiv::WeakLink(counted), filter};
    bool added = false;
    {
        std::shared_ptr<const FilterList> old;
        SpinLock::Locker guard(m_lock);
        for (const FilterLink& entry : *m_filters) {
            if (entry.filter == filter && entry.link == link.link)
                return;
        }
        auto next = std::make_shared<FilterList>(*m_filters);
        next->push_back(std::move(link));
        old = std::exchange(m_filters, std::move(next));
        changeFilterCount(+1);
        added = true;
    }
    // The filter and the channel are called outside the lock (they may call
    // back into this property).
    if (added) {
        filter->setProperty(this);
        if (const kiv::refptr<StateMap> map = stateMap()) {
            State request = State::allocate(StateType::FilterCountRequest, 4);
            request.write<int32_t>(0, +1);
            map->sendRequest(m_path, request);
        }
    }
}

void Property::removeFilter(Filter* filter)
{
    bool removed = false;
    {
        std::shared_ptr<const FilterList> old;
        SpinLock::Locker guard(m_lock);
        auto next = std::make_shared<FilterList>();
        for (const FilterLink& entry : *m_filters) {
            if (entry.filter == filter) {
                removed = true;
                continue;
            }
            next->push_back(entry);
        }
        if (!removed)
            return;
        old = std::exchange(m_filters, std::move(next));
        changeFilterCount(-1);
    }
    if (const kiv::refptr<StateMap> map = stateMap()) {
        State request = State::allocate(StateType::FilterCountRequest, 4);
        request.write<int32_t>(0, -1);
        map->sendRequest(m_path, request);
    }
}

bool Property::checkFilters(StateChannel::MessageType type, const State& state)
{
    if (!getTranslator())
        return true;
    const std::shared_ptr<const FilterList> filters = filterSnapshot();
    for (const FilterLink& entry : *filters) {
        const kiv::refptr<Filter> filter = lockLink(entry.link, entry.filter);
        if (!filter)
            continue;
        if (!filter->checkStateOperation(type, state)) {
            if (const kiv::refptr<Translator> translator = getTranslator())
                translator->emitStateRejected();
            return false;
        }
    }
    return true;
}

bool Property::applyFilteredChange(const State& state, bool forward)
{
    const kiv::refptr<StateMap> map = stateMap();
    const int oldType = stateType();
    if (!checkFilters(StateChannel::SetState, state)) {
        if (map)
            map->forwardState(this, state);
        return false;
    }
    if (forward && map)
        map->forwardState(this, state);
    notify(state, oldType);
    return true;
}

bool Property::handleRequest(const State& request, bool forward)
{
    if (request.type == StateType::FilterCountRequest) {
        SpinLock::Locker guard(m_lock);
        changeFilterCount(request.read<int32_t>(0));
        return true;
    }
    if (request.type == StateType::PropertyFlagsRequest) {
        SpinLock::Locker guard(m_lock);
        setMetadataFlags(request.read<uint8_t>(0), request.read<uint8_t>(1));
        return true;
    }
    if (!checkFilters(StateChannel::Request, request)) {
        if (const kiv::refptr<StateMap> map = stateMap())
            map->forwardState(this, request);
        return false;
    }
    const kiv::refptr<Translator> translator = getTranslator();
    if (!translator)
        return false;
    return applyFilteredChange(translator->applyRequest(translator->stateSnapshot(), request), forward);
}
