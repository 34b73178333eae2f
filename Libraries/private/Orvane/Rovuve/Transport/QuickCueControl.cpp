#include "Rovuve/Transport/QuickCueControl.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

QuickCueControl::QuickCueControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<PlayCueDeck> deck)
    : QObject(nullptr)
    , RefcountedStateNode(parent, std::string(), std::move(map))
    , m_deck(std::move(deck))
{
    for (int n = 1; n <= kCueCount; ++n) {
        Cue& cue = m_cues[n - 1];
        const std::string name = "QuickCue" + std::to_string(n);
        cue.trigger = createProperty(name, State::makeHoldAction("Off", "On", 0), 0);
        cue.remove = createProperty("Delete" + name, State::makeAction("Off", "On"), 0);
        cue.exists = createProperty(name + "Exists", State::makeTwoState("Empty", "Exists", 0), 0);
        cue.position = createProperty(name + "Position",
                                      State::makeInteger(0, std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max()),
                                      0);
        cue.icon = createProperty(name + "Icon", State::makeStringLiteral(kEmptyIcon), 0);
    }
}

QuickCueControl::~QuickCueControl()
{
    setTrackData(nullptr);
}

void QuickCueControl::setTrackData(kiv::refptr<ITrackData> trackData)
{
    m_bound = true;
    if (m_trackData) {
        if (CueData* old = m_trackData->cueData())
            disconnect(old, nullptr, this, nullptr);
    }
    m_trackData = std::move(trackData);
    if (!m_trackData)
        return;
    if (CueData* cues = m_trackData->cueData()) {
        connect(cues, &CueData::changed, this, &QuickCueControl::onCueDataChanged);
        connect(cues, &CueData::changedRemotely, this, &QuickCueControl::onCueDataChanged);
    }
    onCueDataChanged();
    m_trackLength = m_trackData->lengthInSamples();
    for (Cue& cue : m_cues) {
        for (const kiv::refptr<Property>& button : {cue.trigger, cue.remove}) {
            if (const auto t = button->getTranslator<ExternalControllerTranslator>())
                t->setEditable(true);
        }
    }
}

void QuickCueControl::onCueDataChanged()
{
    if (!m_trackData || !m_deck || !m_deck->isAlive())
        return;
    const CueData* cues = m_trackData->cueData();
    const kiv::refptr<BeatGrid> grid = m_deck->currentBeatGrid();
    for (int n = 1; n <= kCueCount; ++n) {
        Cue& cue = m_cues[n - 1];
        const double p = cues ? cues->quickCuePosition(uint32_t(n - 1)) : -1.0;
        const bool set = p != -1.0;
        if (const auto exists = cue.exists->getTranslator<TwoStateTranslator>()) {
            if (exists->state() != set) {
                m_reacting = !set;
                exists->setIndex(set ? 1 : 0);
                m_reacting = true;
            }
        }
        const auto icon = cue.icon->getTranslator<StringTranslator>();
        const QString iconText = set ? QString() : QString::fromLatin1(kEmptyIcon);
        if (icon && icon->text() != iconText)
            icon->setString(iconText);
        if (!set)
            continue;
        if (grid) {
            TimeStretchingEvents::CreatePreBufferAt prebuffer;
            prebuffer.beatPosition = grid->sampleToBeat(p);
            prebuffer.purpose = kFirstCuePrebufferPurpose + (n - 1);
            m_deck->events().dispatchImmediate(prebuffer);
        }
        // The position comes from the stored cue blob: a value beyond the
        // property's 32-bit range is clamped rather than converted blindly.
        if (const auto position = cue.position->getTranslator<IntegerTranslator>()) {
            if (std::isfinite(p) && double(position->getUnnormalizedInt()) != p) {
                constexpr double kLowest = std::numeric_limits<int32_t>::min();
                constexpr double kHighest = std::numeric_limits<int32_t>::max();
                position->setUnnormalized(static_cast<int32_t>(std::clamp(p + 0.5, kLowest, kHighest)));
            }
        }
    }
}
