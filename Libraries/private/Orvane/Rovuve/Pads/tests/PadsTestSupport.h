// The client tree the preference tests build: a state map with a product
// configuration, the engine timer and "/Client"; and short reads and writes
// of properties by path.
#pragma once

#include "Rovuve/Core/OrvaneTimer.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/StateMap/Translator.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QString>

#include <ostream>

#include <map>
#include <string>

namespace padstest {

inline kiv::refptr<StateMap> makeMap(const std::map<std::string, std::string>& configuration)
{
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    for (const auto& [key, value] : configuration)
        map->getProperty("/Configuration/" + key)->set(State::makeStringLiteral(value.c_str()), true);
    return map;
}

struct Client
{
    explicit Client(const std::map<std::string, std::string>& configuration = {})
        : map(makeMap(configuration))
        , timer(kiv::makeRef<OrvaneTimer>(map))
        , engine(kiv::makeRef<StateNode>(nullptr, "Rovuve", map))
        , client(kiv::makeRef<StateNode>(nullptr, "Client", map, 0))
    {
        timer->initialize(engine.get());
    }

    QString text(const std::string& path) const
    {
        const kiv::refptr<Translator> t = map->getProperty(path)->getTranslator();
        return t ? t->string() : QStringLiteral("<none>");
    }
    void setText(const std::string& path, const QString& value)
    {
        const kiv::refptr<Property> p = map->getProperty(path);
        if (!p->getTranslator<StringTranslator>())
            p->set(State::makeString(), true);
        p->getTranslator<StringTranslator>()->setString(value);
    }
    void setTwoState(const std::string& path, bool on)
    {
        map->getProperty(path)->getTranslator<TwoStateTranslator>()->toggle(on);
    }
    bool twoState(const std::string& path) const
    {
        const auto t = map->getProperty(path)->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }
    void setIndex(const std::string& path, int index)
    {
        map->getProperty(path)->getTranslator<StringListTranslator>()->setIndex(index);
    }
    int index(const std::string& path) const
    {
        const auto t = map->getProperty(path)->getTranslator<StringListTranslator>();
        return t ? t->index() : -1;
    }
    QStringList entries(const std::string& path) const
    {
        const auto t = map->getProperty(path)->getTranslator<StringListTranslator>();
        return t ? t->entries() : QStringList();
    }
    // One idle pass of the engine `seconds` after the previous one.
    void tick(double seconds)
    {
        timer->advanceTime(seconds);
        timer->deliver();
    }

    kiv::refptr<StateMap> map;
    kiv::refptr<OrvaneTimer> timer;
    kiv::refptr<StateNode> engine;
    kiv::refptr<StateNode> client;
};

} // namespace padstest

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
