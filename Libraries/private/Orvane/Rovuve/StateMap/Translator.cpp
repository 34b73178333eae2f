#include "Rovuve/StateMap/Translator.h"

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateMapLogging.h"

Translator::Translator(kiv::WeakCounter* owner)
{
    if (owner) {
        owner->retain();
        m_owner = kiv::WeakLink::adopt(owner);
    }
}

Translator::~Translator() = default;

State Translator::stateSnapshot() const
{
    m_lock.lock();
    State copy = m_state;
    m_lock.unlock();
    return copy;
}

void Translator::replaceState(const State& state)
{
    // The old buffer share is dropped outside the lock: its last release frees
    // the payload, which must not happen while other threads spin.
    State old;
    m_lock.lock();
    old = std::move(m_state);
    m_state = state;
    m_lock.unlock();
}

int Translator::type()
{
    m_lock.lock();
    const int code = m_state.type;
    m_lock.unlock();
    return code;
}

kiv::refptr<Property> Translator::property() const
{
    if (m_owner.expired())
        return {};
    if (Property* cached = m_ownerProperty.load(std::memory_order_acquire)) {
        // Attaching is safe even against a concurrent last release: the
        // collector re-checks the count before it destroys.
        return kiv::refptr<Property>(cached);
    }
    kiv::refptr<Property> owner = m_owner.lock<Property>();
    m_ownerProperty.store(owner.get(), std::memory_order_release);
    return owner;
}

bool Translator::lockOwner(kiv::refptr<Property>& property, kiv::refptr<StateMap>& map) const
{
    property = this->property();
    map = property ? property->stateMap() : kiv::refptr<StateMap>();
    if (!map)
        property.reset();
    return bool(map);
}

State Translator::applyRequest(const State& current, const State&)
{
    return current;
}

void Translator::setState(const State& state)
{
    kiv::refptr<Property> owner;
    kiv::refptr<StateMap> map;
    if (lockOwner(owner, map))
        map->setState(owner.get(), state);
}

void Translator::sendRequest(const State& request)
{
    kiv::refptr<Property> owner;
    kiv::refptr<StateMap> map;
    if (lockOwner(owner, map))
        map->requestChange(owner.get(), request);
}

bool Translator::isSameRequest(const State&, const State&)
{
    return false;
}

QString Translator::string()
{
    return QString();
}

void Translator::resetNonValueRelated() {}

void Translator::emitStateChanged()
{
    kiv::refptr<Property> owner;
    kiv::refptr<StateMap> map;
    if (lockOwner(owner, map))
        emit stateChanged();
}

void Translator::emitStateRejected()
{
    kiv::refptr<Property> owner;
    kiv::refptr<StateMap> map;
    if (lockOwner(owner, map))
        emit stateRejected();
}

QString Translator::toString()
{
    const kiv::refptr<Property> owner = property();
    if (!owner)
        return QString();
    return owner->getState().toString();
}

QString Translator::valueOf()
{
    return toString();
}

void Translator::reportWrongType(const char* kind)
{
    qCDebug(lcStateMapTranslator).noquote().nospace() << kind << ": Wrong Type";
}
