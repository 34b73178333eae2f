#include "Rovuve/StateMap/RedirectProperty.h"

#include "Rovuve/StateMap/StateMap.h"

#include <utility>

RedirectProperty::RedirectProperty(std::string path, kiv::refptr<TranslatorFactory> factory, StateMap* map)
    : Property(path, std::move(factory), map)
{
}

RedirectProperty::~RedirectProperty()
{
    // No removeObserver: the target's weak link to us is already dead and is
    // purged by the target later.
    std::lock_guard<std::mutex> guard(m_targetAccess);
    m_target.reset();
}

kiv::refptr<Property> RedirectProperty::target() const
{
    std::lock_guard<std::mutex> guard(m_targetAccess);
    return m_target;
}

void RedirectProperty::retarget(const std::string& path)
{
    const kiv::refptr<StateMap> map = stateMap();
    if (!map)
        return;
    std::lock_guard<std::recursive_mutex> retargetGuard(m_retargetLock);
    const kiv::refptr<Property> old = target();
    kiv::refptr<Property> next = path.empty() ? kiv::refptr<Property>() : map->getProperty(path);
    if (next == old)
        return;
    if (old)
        old->removeObserver(this);
    {
        std::lock_guard<std::mutex> guard(m_targetAccess);
        m_target = next;
    }
    // A typed target reports itself at once through our observer operations.
    if (next)
        next->addObserver(this);
    notifyTranslatorChanged();
    notifyStateChanged();
}

void RedirectProperty::translatorChanged(Property* property, kiv::refptr<Translator>)
{
    if (property == target().get())
        notifyTranslatorChanged();
}

void RedirectProperty::stateChanged(Property* property)
{
    if (property == target().get())
        notifyStateChanged();
}

kiv::refptr<Translator> RedirectProperty::getTranslator()
{
    if (const kiv::refptr<Property> current = target())
        return current->getTranslator();
    return Property::getTranslator();
}

int RedirectProperty::stateType()
{
    if (const kiv::refptr<Property> current = target())
        return current->stateType();
    return Property::stateType();
}

const std::string& RedirectProperty::path() const
{
    // The target outlives the returned reference as long as the caller holds
    // the redirect: a replaced target goes through the collector.
    if (const kiv::refptr<Property> current = target())
        return current->path();
    return Property::path();
}

kiv::refptr<RedirectProperty> getRedirectProperty(StateMap* map, const std::string& path)
{
    if (!map)
        return {};
    // A plain property at the path gives way to the redirect, so that every
    // later lookup of the path leads to the redirect.
    const kiv::refptr<Property> entry = map->replaceProperty(
        path,
        [&] { return kiv::refptr<Property>(kiv::makeRef<RedirectProperty>(path, map->factory(), map)); },
        [](Property* existing) { return dynamic_cast<RedirectProperty*>(existing) != nullptr; });
    return kiv::dynamicRefCast<RedirectProperty>(entry);
}
