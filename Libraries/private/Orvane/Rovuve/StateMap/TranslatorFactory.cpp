#include "Rovuve/StateMap/TranslatorFactory.h"

#include "Rovuve/StateMap/StateMapLogging.h"
#include "Rovuve/StateMap/Translator.h"

#include <cstring>

TranslatorFactory::TranslatorFactory()
{
    for (int code = 0; code < kTableSize; ++code)
        m_table[size_t(code)] = Entry{code, nullptr, nullptr};
}

TranslatorFactory::TranslatorFactory(std::initializer_list<Entry> table)
    : TranslatorFactory()
{
    for (const Entry& entry : table) {
        if (entry.type < 0 || entry.type >= kTableSize || entry.type == StateType::NoTranslator) {
            qCWarning(lcStateMapTranslator) << "TranslatorFactory: ignoring a table row for type" << entry.type;
            continue;
        }
        m_table[size_t(entry.type)] = entry;
    }
}

TranslatorFactory::~TranslatorFactory() = default;

bool TranslatorFactory::knowsType(int type) const
{
    return type >= 0 && type < kTableSize && m_table[size_t(type)].create != nullptr;
}

kiv::refptr<Translator> TranslatorFactory::createTranslator(kiv::WeakCounter* owner, int type)
{
    if (!knowsType(type))
        return {};
    return m_table[size_t(type)].create(owner);
}

State TranslatorFactory::defaultState(int type)
{
    if (type < 0 || type >= kTableSize || !m_table[size_t(type)].defaultState)
        return State();
    return m_table[size_t(type)].defaultState();
}

void TranslatorFactory::resetNonValueFields(const State& state, uint8_t* payload)
{
    if (!payload)
        return;
    // Bytes 0-7 (last change, take-over type) and the soft-takeover pair.
    constexpr int kChangeFieldsBytes = 8;
    constexpr int kSoftTakeoverEnd = 12;
    const auto resetHeader = [&] {
        if (state.size < kSoftTakeoverEnd)
            return;
        std::memset(payload, 0, kChangeFieldsBytes);
        payload[ControllerHeader::kCaughtOffset] = 1;
        payload[ControllerHeader::kShowSoftOffset] = 0;
    };
    switch (state.type) {
    case StateType::NormalizedFloat:
    case StateType::DeltaAction:
    case StateType::BiLinear:
        resetHeader();
        break;
    case StateType::TwoState:
    case StateType::ActionHold:
    case StateType::ActionTrigger:
        resetHeader();
        if (state.size >= TwoStateLayout::kStateTrueCountOffset + 4)
            std::memset(payload + TwoStateLayout::kStateTrueCountOffset, 0, 4);
        break;
    case StateType::StringList:
        if (state.size >= kChangeFieldsBytes)
            std::memset(payload, 0, kChangeFieldsBytes);
        break;
    default:
        break;
    }
}
