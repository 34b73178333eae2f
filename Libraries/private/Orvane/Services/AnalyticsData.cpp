#include "Services/AnalyticsData.h"

namespace Analytics {

void Manager::submit(const Data& data) const
{
    for (const Sink& sink : m_sinks) {
        if (sink)
            sink(data);
    }
}

} // namespace Analytics
