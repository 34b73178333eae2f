#pragma once

// Small typed helpers with which view code binds a callback to one value of
// one property (PropertyObserver), reads one value (PropertyGet) or writes one
// (PropertySet, PropertySetRange).
//
// Threads: callbacks run on the thread that changed the property; a callback
// that touches thread-bound objects marshals itself. Ownership: the caller of
// makePropertyObserver keeps the returned reference for as long as it wants
// callbacks; releasing it ends them (the property's weak link then fails).
// Errors: a missing property or translator is reported with std::runtime_error
// to the creator or the caller of a setter, never from inside a notification.

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/Translator.h"

#include "kivUtils/Refcounted.h"

#include <functional>
#include <stdexcept>
#include <utility>

// Reads one value of a property through a getter of its translator class T.
template <class T, class V, auto Getter>
class PropertyGet
{
public:
    explicit PropertyGet(kiv::refptr<Property> property)
        : m_property(std::move(property))
    {
        if (!m_property)
            throw std::runtime_error("PropertyGet Property is null.");
        if (!m_property->template getTranslator<T>())
            throw std::runtime_error("PropertyGet Translator is null.");
    }

    V operator()() const
    {
        const kiv::refptr<T> translator = m_property->template getTranslator<T>();
        if (!translator)
            throw std::runtime_error("PropertyGet Translator is null.");
        return V((translator.get()->*Getter)());
    }

    const kiv::refptr<Property>& property() const { return m_property; }

private:
    kiv::refptr<Property> m_property;
};

template <class T, class V, auto Getter, class Arg>
class PropertyObserver : public Property::Observer, public kiv::refcounted
{
public:
    using Callback = std::function<void(Arg)>;

    PropertyObserver(kiv::refptr<Property> property, Callback callback)
        : m_get(property)
        , m_property(std::move(property))
        , m_callback(std::move(callback))
        , m_last(m_get())
    {
        if (!m_property)
            throw std::runtime_error("PropertyObserver Property is null.");
    }

    void translatorChanged(Property*, kiv::refptr<Translator>) override {}

    void stateChanged(Property* property) override
    {
        if (property != m_property.get())
            return;
        const kiv::refptr<T> translator = m_property->template getTranslator<T>();
        if (!translator)
            return; // replaced by another kind: no callbacks, no error
        const V value = V((translator.get()->*Getter)());
        if (value == m_last)
            return;
        m_last = value;
        m_callback(value);
    }

    const V& lastValue() const { return m_last; }
    const kiv::refptr<Property>& getProperty() const { return m_property; }
    void notifyNow() { m_callback(m_last); }

private:
    PropertyGet<T, V, Getter> m_get;
    kiv::refptr<Property> m_property;
    Callback m_callback;
    V m_last;
};

template <class T, class V, auto Getter, class Arg, class F>
kiv::refptr<PropertyObserver<T, V, Getter, Arg>> makePropertyObserver(kiv::refptr<Property> property, F&& callback,
                                                                       bool notifyNow)
{
    auto observer = kiv::makeRef<PropertyObserver<T, V, Getter, Arg>>(
        std::move(property), typename PropertyObserver<T, V, Getter, Arg>::Callback(std::forward<F>(callback)));
    if (notifyNow)
        observer->notifyNow();
    // Registration reports the current value, which equals the last one: no
    // second callback.
    observer->getProperty()->addObserver(observer.get());
    return observer;
}

// Writes one value through a setter of the translator class T.
template <class T, class V, auto Setter>
class PropertySet : public kiv::refcounted
{
public:
    explicit PropertySet(kiv::refptr<Property> property)
        : m_property(std::move(property))
    {
        if (!m_property)
            throw std::runtime_error("PropertySet Property is null.");
    }

    void operator()(V value) const
    {
        const kiv::refptr<T> translator = m_property->template getTranslator<T>();
        if (!translator)
            throw std::runtime_error("PropertySet Translator is null.");
        (translator.get()->*Setter)(value);
    }

private:
    kiv::refptr<Property> m_property;
};

// Writes a (minimum, maximum) pair through a two-argument setter.
template <class T, class V, auto Setter>
class PropertySetRange : public kiv::refcounted
{
public:
    explicit PropertySetRange(kiv::refptr<Property> property)
        : m_property(std::move(property))
    {
        if (!m_property)
            throw std::runtime_error("PropertySet Property is null.");
    }

    void operator()(V minimum, V maximum) const
    {
        const kiv::refptr<T> translator = m_property->template getTranslator<T>();
        if (!translator)
            throw std::runtime_error("PropertySet Translator is null.");
        (translator.get()->*Setter)(minimum, maximum);
    }

private:
    kiv::refptr<Property> m_property;
};
