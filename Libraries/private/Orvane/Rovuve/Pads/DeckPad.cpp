#include "Rovuve/Pads/DeckPad.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"

#include <cstring>

namespace {
constexpr std::size_t kStateColumn = 2;
constexpr std::size_t kFlashColumn = 3;
} // namespace

DeckPad::DeckPad(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map, int padIndex)
    : RefcountedStateNode(parent, name, map)
    , m_padIndex(padIndex)
{
    for (std::size_t i = 0; i < kRedirectNames.size(); ++i)
        m_redirects[i] = getRedirectProperty(map.get(), getPath() + "/" + kRedirectNames[i]);
    m_realPadIndex = createProperty("RealPadIndex", State::makeIntegerRange(0, kMaxRealPadIndex), 0);
}

DeckPad::~DeckPad() = default;

kiv::refptr<RedirectProperty> DeckPad::redirect(const char* name) const
{
    for (std::size_t i = 0; i < kRedirectNames.size(); ++i) {
        if (std::strcmp(kRedirectNames[i], name) == 0)
            return m_redirects[i];
    }
    return {};
}

void DeckPad::bindToTable(const PadBindingTable* table, int row, int deckIndex)
{
    std::array<std::string, 9> paths;
    int index = -1;
    // A column holds one pattern per pad; a row past it has no binding even
    // when the table claims more pads.
    const bool bound = table && table->action && row >= 0 && row < table->padCount
                       && std::size_t(row) < PadBindingTable::Column().size();
    if (bound) {
        const PadBindingTable::Column* columns[9] = {table->action, table->shiftAction, table->state,
                                                     table->flash,  table->title,       table->barColor,
                                                     table->icon,   table->highlighted, table->rejected};
        const std::string action = PadBindingTable::path((*table->action)[std::size_t(row)], deckIndex);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (!columns[i])
                continue;
            const std::string& pattern = (*columns[i])[std::size_t(row)];
            if (!pattern.empty())
                paths[i] = PadBindingTable::path(pattern, deckIndex);
            else if (i == kStateColumn || i == kFlashColumn)
                // A pad without a state or flash of its own lights with its action.
                paths[i] = action;
        }
        index = m_padIndex + table->indexOffset;
    }
    for (std::size_t i = 0; i < paths.size(); ++i)
        m_redirects[i]->retarget(paths[i]);
    if (const auto t = m_realPadIndex->getTranslator<IntegerTranslator>())
        t->setUnnormalized(index);
}
