#include "Rovuve/Transport/AutoLoopControl.h"

#include "Rovuve/Transport/LoopControl.h"
#include "Rovuve/Translators/DeltaActionTranslator.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace lcs = LoopControlSupport;

namespace {
Q_LOGGING_CATEGORY(autoLoopLog, "kiv.orvane.engine.loops")

constexpr const char* kLabels[AutoLoopControl::kSizeCount] = {"1/32", "1/16", "1/8", "1/4", "1/2", "1",
                                                              "2",    "4",    "8",   "16",  "32",  "64"};
constexpr double kLongestBeats = 64.0;
constexpr int kDouble = 1;
constexpr int kHalve = 2;

bool validIndex(int index)
{
    return index >= 0 && index < AutoLoopControl::kSizeCount;
}

} // namespace

double AutoLoopControl::sizeOf(int index)
{
    return std::ldexp(1.0, index) / 32.0;
}

AutoLoopControl::AutoLoopControl(StateNode* trackNode, kiv::refptr<StateMap> map, int deckIndex,
                                 kiv::refptr<LoopDeck> deck, LoopControl* loopControl)
    : RefcountedStateNode(trackNode, std::string(), map)
    , m_deck(std::move(deck))
    , m_loopControl(static_cast<kiv::Irefcounted*>(loopControl))
    , m_channel(map, deckIndex)
{
    for (int i = 0; i < kSizeCount; ++i) {
        const std::string n = std::to_string(i + 1);
        m_sizes[i] = sizeOf(i);
        m_labels << QString::fromLatin1(kLabels[i]);
        m_actions[i] = createProperty("SetAutoLoop" + n, State::makeAction("Idle", "Action"), StateNode::Observe);
        m_lamps[i] = createProperty("SetAutoLoopState" + n, State::makeTwoState("Off", "On", 0), StateNode::Observe);
        createProperty("AutoLoopLabel" + n, State::makeStringLiteral(kLabels[i]), 0);
        m_loopFactors[i] = createProperty("CurrentLoopFactor" + n, State::makeTwoState("Off", "On", 0),
                                          StateNode::Listed | StateNode::ForceDefault);
    }

    if (map->hasProperty("/Constants/LoopSizeRelativeError")) {
        bool ok = false;
        const double value =
            QString::fromStdString(map->getStringValue("/Constants/LoopSizeRelativeError")).toDouble(&ok);
        if (ok && std::isfinite(value) && value >= 0.0)
            m_tolerance = value;
    }

    m_defaultLoopSize = map->getProperty("/Client/Preferences/Profile/Application/DefaultLoopSize");
    const QString preferred = m_defaultLoopSize->getTranslator<StringListTranslator>()
                                  ? lcs::listText(m_defaultLoopSize)
                                  : QString::fromStdString(map->getStringValue(m_defaultLoopSize->path()));
    const int start = m_labels.contains(preferred) ? int(m_labels.indexOf(preferred)) : kDefaultIndex;
    m_index = createProperty("AutoLoopIndex", State::fromQStringListWithIndex(m_labels, start, start, 0),
                             StateNode::Observe);
    m_enable = createProperty("AutoLoopEnable", State::makeAction("", ""), StateNode::Observe);
    m_enableState = createProperty("AutoLoopEnableState", State::makeTwoState("Disabled", "Enabled", 0), 0);
    m_halveDouble = createProperty("LoopHalveDouble", State::makeDeltaAction(), StateNode::Observe);
    m_resetStates = createProperty("ResetAutoLoopStates", State::makeAction("Off", "On"), StateNode::Observe);

    m_defaultLoopSize->addObserver(this);
    m_unload = map->getProperty("/Rovuve/Deck" + std::to_string(deckIndex + 1) + "/Track/Unload");
    m_unload->addObserver(this);
    m_quickLoopSize = map->getProperty("/Client/Preferences/QuickloopSize");
    m_quickLoopSize->addObserver(this);
}

AutoLoopControl::~AutoLoopControl()
{
    for (const kiv::refptr<Property>& watched : {m_defaultLoopSize, m_unload, m_quickLoopSize})
        if (watched)
            watched->removeObserver(this);
}

void AutoLoopControl::stateChanged(Property* property)
{
    if (!property)
        return;
    if (PropertyValues::isAttributeOnlyChange(property)) {
        if (property == m_unload.get() && lcs::twoState(m_unload))
            resetAutoLoopStates();
        return;
    }
    if (!m_channel.carriesTrackDeck())
        return;

    if (property == m_resetStates.get()) {
        if (lcs::twoState(m_resetStates)) {
            resetAutoLoopStates();
            lcs::setTwoState(m_resetStates, false);
        }
    } else if (property == m_unload.get()) {
        if (lcs::twoState(m_unload))
            resetAutoLoopStates();
    } else if (property == m_quickLoopSize.get()) {
        const bool on = lcs::twoState(m_quickLoopSize);
        if (on != m_quickLoop) {
            m_quickLoop = on;
            for (double& size : m_sizes)
                size *= on ? 0.25 : 4.0;
        }
    } else if (property == m_enable.get()) {
        if (!lcs::twoState(m_enable))
            return;
        if (const kiv::refptr<LoopControl> loop = m_loopControl.lock<LoopControl>()) {
            if (loop->isLoopActive())
                loop->disableLoop();
            else if (m_trackAnalysed)
                triggerAutoLoop(selectedIndex());
        }
        lcs::setTwoState(m_enable, false);
    } else if (property == m_halveDouble.get()) {
        const auto delta = m_halveDouble->getTranslator<DeltaActionTranslator>();
        if (delta)
            halveOrDouble(int(std::lround(delta->value())));
    } else if (property == m_defaultLoopSize.get()) {
        applyDefaultLoopSize();
    } else {
        for (int i = 0; i < kSizeCount; ++i) {
            if (property == m_actions[i].get()) {
                if (!lcs::twoState(m_actions[i]))
                    return;
                if (lcs::twoState(m_lamps[i])) {
                    if (const kiv::refptr<LoopControl> loop = m_loopControl.lock<LoopControl>())
                        loop->disableLoop();
                } else {
                    triggerAutoLoop(i);
                }
                lcs::setTwoState(m_actions[i], false);
                return;
            }
            if (property == m_lamps[i].get()) {
                m_lampCopies[i] = lcs::twoState(m_lamps[i]);
                updateEnableState();
                return;
            }
        }
    }
}

void AutoLoopControl::halveOrDouble(int delta)
{
    if (delta != kDouble && delta != kHalve)
        return;
    const kiv::refptr<LoopControl> loop = m_loopControl.lock<LoopControl>();
    if (loop && loop->isLoopActive()) {
        if (!loop->trackReady())
            return;
        if (delta == kDouble) {
            m_deck->events().push(LoopEvents::DoubleAutoLoop{});
        } else {
            m_deck->prepareAudioAt(loop->positionAfterHalving(), kHalvePrebufferPurpose);
            auto* halve = new LoopEvents::HalveAutoLoopDeferred;
            halve->value = true;
            m_deck->events().pushEvent(halve);
        }
        return;
    }
    const auto list = m_index->getTranslator<StringListTranslator>();
    if (!list)
        return;
    const int index = list->index();
    if (delta == kDouble) {
        // A selector locked on a length between two sizes already shows the
        // next larger one.
        if (list->editable()) {
            if (validIndex(index + 1))
                list->setIndex(index + 1);
        } else {
            list->setEditable(true);
        }
    } else {
        if (!list->editable())
            list->setEditable(true);
        if (validIndex(index - 1))
            list->setIndex(index - 1);
    }
}

void AutoLoopControl::applyDefaultLoopSize()
{
    const QString text = lcs::listText(m_defaultLoopSize);
    const int index = int(m_labels.indexOf(text));
    if (index >= 0)
        PropertyValues::setListIndex(m_index.get(), index);
}

int AutoLoopControl::selectedIndex()
{
    return PropertyValues::listIndex(m_index.get(), kDefaultIndex);
}

double AutoLoopControl::currentLoopSize()
{
    const int index = selectedIndex();
    return sizeOf(validIndex(index) ? index : kDefaultIndex);
}

bool AutoLoopControl::triggerAutoLoop(int index)
{
    if (!validIndex(index)) {
        qCWarning(autoLoopLog) << "Deck auto loop: refused size index" << index;
        return false;
    }
    const kiv::refptr<LoopControl> loop = m_loopControl.lock<LoopControl>();
    // Without a track in hand the loop would be made on the next one.
    if (!loop || !loop->trackReady())
        return false;
    const double e = sizeOf(index);
    if (!loop->isLoopActive()) {
        auto* create = new LoopEvents::CreateAutoLoop;
        static_cast<LoopEvents::IndexAspect&>(*create).value = index;
        static_cast<LoopEvents::FromStartAspect&>(*create).value = true;
        m_deck->events().pushEvent(create);
        return true;
    }
    loop->clearEditLoopFlags();
    kivDj::LoopRegion resized = loop->region();
    const bool reverse = loop->isReverse();
    if (reverse)
        resized.start = resized.end - e;
    else
        resized.end = resized.start + e;
    const double p = loop->position();
    const bool inside = reverse ? resized.start < p && p <= resized.end : resized.start <= p && p < resized.end;
    if (!resized.isComplete() || !inside) {
        double target;
        if (!reverse) {
            const double x = p > resized.start ? p - resized.end : p + resized.end;
            target = resized.start + std::fmod(x, e);
        } else {
            target = resized.end - std::fmod(p + resized.start, e);
        }
        m_deck->prepareAudioAt(target, kHalvePrebufferPurpose);
    }
    auto* change = new LoopEvents::ChangeAutoLoopLengthDeferred;
    static_cast<LoopEvents::IndexAspect&>(*change).value = index;
    static_cast<LoopEvents::FromStartAspect&>(*change).value = true;
    m_deck->events().pushEvent(change);
    return true;
}

int AutoLoopControl::matchingIndex(double length) const
{
    for (int i = 0; i < kSizeCount; ++i) {
        const double s = m_sizes[i];
        const double diff = std::fabs(s - length);
        if (diff < std::numeric_limits<double>::epsilon())
            return i;
        if (length != 0.0 && std::fabs(length) > std::fabs(s)) {
            if (std::fabs((s - length) / length) <= m_tolerance)
                return i;
        } else if (std::fabs(length) < std::fabs(s) && s != 0.0) {
            if (std::fabs((s - length) / s) <= m_tolerance)
                return i;
        } else if (length == s) {
            return i;
        }
    }
    return -1;
}

void AutoLoopControl::updateFromLoop(const kivDj::LoopRegion& region)
{
    const double length = region.completeLength();
    const int match = region.active ? matchingIndex(length) : -1;
    for (int i = 0; i < kSizeCount; ++i)
        setAutoLoopState(i, i == match);
    if (!region.active)
        return;
    const auto list = m_index->getTranslator<StringListTranslator>();
    if (!list)
        return;
    if (list->editable() != (match >= 0))
        list->setEditable(match >= 0);
    int index = match;
    if (index < 0) {
        // The next larger size of the grid of lengths.
        double next = 0.0625;
        if (length > 0.0) {
            const double x = std::log2(length) + 5.0;
            const double a = std::round(x);
            const bool whole = x == a || std::fabs(x - a) <= 1e-5 * std::fabs(a);
            const double m = whole ? std::round(x + 1.0) : std::round(x + 0.5);
            next = std::min(std::ldexp(1.0, int(m)) / 32.0, kLongestBeats);
        }
        index = next > 0.0 ? std::clamp(int(std::lround(std::log2(next) + 5.0)), 0, kSizeCount - 1) : 0;
    }
    if (list->index() != index)
        list->setIndex(index);
}

void AutoLoopControl::setEditable(bool editable)
{
    lcs::setEditable(m_enable, editable);
    lcs::setEditable(m_halveDouble, editable);
    for (const kiv::refptr<Property>& action : m_actions)
        lcs::setEditable(action, editable && m_trackAnalysed);
}

void AutoLoopControl::setTrackAnalysed(bool analysed)
{
    m_trackAnalysed = analysed;
    const bool usable = lcs::editable(m_enable);
    for (const kiv::refptr<Property>& action : m_actions)
        lcs::setEditable(action, usable && analysed);
}

bool AutoLoopControl::setAutoLoopState(int index, bool on)
{
    if (!validIndex(index)) {
        qCWarning(autoLoopLog) << "Deck auto loop: refused lamp index" << index;
        return false;
    }
    lcs::setTwoState(m_lamps[index], on);
    // The lamp's own notification keeps the copy; a lamp without translator
    // keeps it here.
    m_lampCopies[index] = on;
    updateEnableState();
    return true;
}

bool AutoLoopControl::autoLoopState(int index) const
{
    return validIndex(index) && m_lampCopies[index];
}

void AutoLoopControl::resetAutoLoopStates()
{
    for (int i = 0; i < kSizeCount; ++i)
        setAutoLoopState(i, false);
    for (const kiv::refptr<Property>& factor : m_loopFactors)
        lcs::setTwoState(factor, false);
}

void AutoLoopControl::updateEnableState()
{
    const bool any = std::any_of(m_lampCopies.begin(), m_lampCopies.end(), [](bool lit) { return lit; });
    lcs::setTwoState(m_enableState, any);
}
