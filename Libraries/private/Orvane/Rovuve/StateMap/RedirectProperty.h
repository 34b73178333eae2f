#pragma once

// A property at a fixed path that stands for another property (its target),
// re-pointed at run time by path. Views and controls bind once to the
// redirect and follow whatever it points at: path, translator and State type
// are the target's while there is one; re-pointing tells the redirect's own
// observers that translator and state changed.
//
// Threads: retarget on any thread (serialised by a recursive mutex, so an
// observer may retarget again from inside the notification); reads of the
// target on any thread. Ownership: made by getRedirectProperty and kept in
// the state map's path table; owners (QML redirect nodes, controls) hold kiv::refptr. Holds one
// strong reference to its target and is one of its observers.

#include "Rovuve/StateMap/Property.h"

#include "kivUtils/Refcounted.h"

#include <mutex>
#include <string>

class RedirectProperty : public Property::Observer, public Property
{
public:
    RedirectProperty(std::string path, kiv::refptr<TranslatorFactory> factory, StateMap* map);
    ~RedirectProperty() override;

    // Empty path: no target.
    void retarget(const std::string& path);

    kiv::refptr<Property> target() const;
    // The path under which the redirect was created.
    const std::string& ownPath() const { return Property::path(); }

    // Property::Observer: passes the target's notifications on.
    void translatorChanged(Property* property, kiv::refptr<Translator> translator) override;
    void stateChanged(Property* property) override;

    // Property: the target's while there is one.
    kiv::refptr<Translator> getTranslator() override;
    int stateType() override;
    const std::string& path() const override;

private:
    mutable std::mutex m_targetAccess; // guards m_target only
    kiv::refptr<Property> m_target;
    std::recursive_mutex m_retargetLock;
};

// The redirect at the path in the map, created untargeted when missing. A
// plain property at the path is replaced in the map's path table by the
// redirect (holders of the old one keep it), and Created is sent.
kiv::refptr<RedirectProperty> getRedirectProperty(StateMap* map, const std::string& path);
