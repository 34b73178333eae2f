#include "Rovuve/Audio/Host/kivDevice.h"

boost::any kivDevice::getProperty(const std::string& key) const
{
    std::map<std::string, boost::any> copy;
    {
        std::lock_guard lock(m_propertyMutex);
        copy = m_properties;
    }
    auto it = copy.find(key);
    return it == copy.end() ? boost::any() : it->second;
}

void kivDevice::setProperty(const std::string& key, boost::any value)
{
    std::lock_guard lock(m_propertyMutex);
    m_properties[key] = std::move(value);
}
