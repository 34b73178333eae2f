#include "Rovuve/StateMap/SimpleFilters.h"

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
    return accept();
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
    setAccept(m_resetValue);
    emit reset();
}
