#include "Rovuve/Transport/BeatJumpControl.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/JumpModifier.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/Translators/PropertyValues.h"

#include <cmath>

using namespace PropertyValues;

BeatJumpControl::BeatJumpControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<PlayCueDeck> deck,
                                 PerformanceDeckHooks hooks)
    : RefcountedStateNode(parent, kNodeName, std::move(map))
    , m_deck(std::move(deck))
    , m_hooks(std::move(hooks))
{
    m_back = createProperty("JumpBack", State::makeAction("Off", "On"), StateNode::Observe | StateNode::ForceDefault);
    m_forward =
        createProperty("JumpForward", State::makeAction("Off", "On"), StateNode::Observe | StateNode::ForceDefault);
}

BeatJumpControl::~BeatJumpControl() = default;

double BeatJumpControl::loopSizeOfIndex(int index)
{
    if (index < 0 || index >= kLoopIndexCount)
        index = kDefaultLoopIndex;
    return std::ldexp(1.0, index) / 32.0;
}

double BeatJumpControl::currentLoopSize()
{
    if (m_loopSize)
        return m_loopSize();
    const kiv::refptr<StateMap> map = stateMap();
    // The selector lives beside this node, at the track node's path.
    std::string path = getPath();
    path = path.substr(0, path.rfind('/')) + "/AutoLoopIndex";
    if (!map || !map->hasProperty(path))
        return loopSizeOfIndex(kDefaultLoopIndex);
    return loopSizeOfIndex(listIndex(map->getProperty(path).get(), kDefaultLoopIndex));
}

bool BeatJumpControl::jumpByBeats(double beats)
{
    if (!m_deck || !m_trackData || !std::isfinite(beats))
        return false;
    // The distance goes to the deck as asked: its audio thread clamps the
    // jump to the first frame where the play position is current. The
    // position published here may be a block old on a playing deck, so the
    // audio readied is a guess of the landing, no more.
    if (m_hooks.stack) {
        const kiv::refptr<BeatGrid> grid = m_trackData->beatGrid();
        m_deck->prepareAudioAt(JumpModifier::beatJumpLanding(grid.get(), m_hooks.stack->publishedPosition(), beats),
                               kPrebufferRequest);
    }
    return m_deck->events().push(JumpEvents::JumpByBeats(beats));
}

void BeatJumpControl::stateChanged(Property* property)
{
    if (!property || isAttributeOnlyChange(property) || !twoState(property))
        return;
    if (property == m_back.get())
        jumpByBeats(-currentLoopSize());
    else if (property == m_forward.get())
        jumpByBeats(currentLoopSize());
    else
        return;
    setTwoState(property, false);
}
