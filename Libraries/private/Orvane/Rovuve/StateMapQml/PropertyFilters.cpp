#include "Rovuve/StateMapQml/PropertyFilters.h"

#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QVariant>

#include <cstring>

namespace {

constexpr char kSongEditModePath[] = "/GUI/SongEditMode";
constexpr char kIsActiveSignature[] = "isActive()";

bool sameState(const State& a, const State& b)
{
    if (a.type != b.type || a.size != b.size)
        return false;
    if (a.size == 0)
        return true;
    if (!a.bytes() || !b.bytes())
        return a.bytes() == b.bytes();
    return std::memcmp(a.bytes(), b.bytes(), size_t(a.size)) == 0;
}

} // namespace

// --- PropertyFilterBase / SimpleFilter / TimedSimpleFilter -------------------

void PropertyFilterBase::detach()
{
    if (!m_property)
        return;
    Property* property = m_property;
    m_property = nullptr;
    property->removeFilter(this);
}

SimpleFilter::SimpleFilter(bool accept)
    : m_accept(accept)
{
}

bool SimpleFilter::checkStateOperation(StateChannel::MessageType, const State&)
{
    return m_accept;
}

TimedSimpleFilter::TimedSimpleFilter()
    : SimpleFilter(true)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // The timer is the filter's own: running out always falls back.
    connect(m_timer, &QTimer::timeout, this, &TimedSimpleFilter::delayedReset);
}

TimedSimpleFilter::~TimedSimpleFilter() = default;

void TimedSimpleFilter::delayedReset()
{
    m_accept = m_resetValue;
    emit reset();
}

// --- TheFilter / QmlPropertyFilter -------------------------------------------

TheFilter::TheFilter(QmlPropertyFilter* item)
    : m_item(item)
{
}

bool TheFilter::checkStateOperation(StateChannel::MessageType type, const State& state)
{
    return m_item ? m_item->check(type, state) : true;
}

QmlPropertyFilter::QmlPropertyFilter(QQuickItem* parent)
    : QQuickItem(parent)
    , m_filter(kiv::makeRef<TheFilter>(this))
{
}

QmlPropertyFilter::~QmlPropertyFilter()
{
    m_filter->forgetItem();
    if (m_filteredProperty)
        m_filteredProperty->removeFilter(m_filter.get());
}

bool QmlPropertyFilter::check(StateChannel::MessageType type, const State& state)
{
    if (type == m_acceptedType && sameState(state, m_acceptedState)) {
        m_acceptedType = -1;
        m_acceptedState = State();
        // An accepted request is checked again as the State it produces.
        m_passNextResult = type == StateChannel::Request;
        return true;
    }
    if (m_passNextResult && type == StateChannel::SetState) {
        m_passNextResult = false;
        return true;
    }
    if (!m_isActiveLookedUp) {
        // The dynamic meta-object of a QML item also lists functions declared
        // in QML.
        const int index = metaObject()->indexOfMethod(kIsActiveSignature);
        if (index >= 0)
            m_isActiveMethod = metaObject()->method(index);
        m_isActiveLookedUp = true;
    }
    bool on = m_active;
    if (m_isActiveMethod.isValid()) {
        if (m_isActiveMethod.returnType() == QMetaType::Bool) {
            bool result = false;
            if (m_isActiveMethod.invoke(this, Qt::DirectConnection, Q_RETURN_ARG(bool, result)))
                on = result;
        } else {
            QVariant result;
            if (m_isActiveMethod.invoke(this, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result)))
                on = result.toBool();
        }
    }
    if (!on || (type != StateChannel::SetState && type != StateChannel::Request))
        return true;
    m_pendingType = type;
    m_pendingState = state;
    emit userInputRequired();
    return false;
}

void QmlPropertyFilter::acceptChange()
{
    if (!m_filterProperty)
        return;
    m_acceptedType = m_pendingType;
    m_acceptedState = m_pendingState;
    const kiv::refptr<Property> property = m_filterProperty->property();
    if (const kiv::refptr<StateMap> map = property ? property->stateMap() : kiv::refptr<StateMap>()) {
        if (m_pendingType == StateChannel::Request)
            map->receiveRequest(property->path(), m_pendingState);
        else if (m_pendingType == StateChannel::SetState)
            map->receiveState(property->path(), m_pendingState);
    }
    m_passNextResult = false;
    emit changeAccepted();
}

void QmlPropertyFilter::setFilterProperty(QObjProperty* handle)
{
    if (handle == m_filterProperty)
        return;
    if (m_filteredProperty)
        m_filteredProperty->removeFilter(m_filter.get());
    m_filterProperty = handle;
    m_filteredProperty = handle ? handle->property() : kiv::refptr<Property>();
    if (m_filteredProperty)
        m_filteredProperty->addFilter(m_filter.get());
    emit filterPropertyChanged();
}

void QmlPropertyFilter::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
}

// --- QmlSimplePropertyFilter -------------------------------------------------

QmlSimplePropertyFilter::QmlSimplePropertyFilter(QObject* parent)
    : QObject(parent)
    , m_filter(kiv::makeRef<SimpleFilter>(false))
{
}

QmlSimplePropertyFilter::~QmlSimplePropertyFilter()
{
    if (m_active && m_attachedTo)
        m_attachedTo->removeFilter(m_filter.get());
}

void QmlSimplePropertyFilter::setFilterProperty(QObjProperty* handle)
{
    // Only stored: the filter moves with the next write of active.
    m_filterProperty = handle;
}

void QmlSimplePropertyFilter::setActive(bool active)
{
    if (active == m_active)
        return;
    if (active) {
        const kiv::refptr<Property> property = m_filterProperty ? m_filterProperty->property() : nullptr;
        if (property) {
            property->addFilter(m_filter.get());
            m_attachedTo = property;
        }
    } else if (m_attachedTo) {
        m_attachedTo->removeFilter(m_filter.get());
        m_attachedTo.reset();
    }
    m_active = active;
}

// --- CollectionsPropertyFilter -----------------------------------------------

CollectionsPropertyFilter::CollectionsPropertyFilter(kiv::refptr<StateMap> map)
    : m_map(std::move(map))
{
}

CollectionsPropertyFilter::~CollectionsPropertyFilter() = default;

bool CollectionsPropertyFilter::checkStateOperation(StateChannel::MessageType type, const State& state)
{
    if (!m_songEditMode && m_map)
        m_songEditMode = m_map->getProperty(kSongEditModePath);
    const kiv::refptr<TwoStateTranslator> editMode =
        m_songEditMode ? m_songEditMode->getTranslator<TwoStateTranslator>() : kiv::refptr<TwoStateTranslator>();
    if (!editMode)
        return true;
    if (type != StateChannel::SetState)
        return true;
    if (!editMode->state())
        return true;
    const int32_t index = state.read<int32_t>(StringListLayout::kIndexOffset);
    const kiv::refptr<StringListTranslator> list =
        m_property ? m_property->getTranslator<StringListTranslator>() : kiv::refptr<StringListTranslator>();
    const QStringList entries = list ? list->entries() : QStringList();
    if (index < 0 || index >= entries.size())
        return true;
    const QString& name = entries.at(index);
    return name == QLatin1String("Crates") || name == QLatin1String("Playlists") || name == QLatin1String("Craylist");
}
