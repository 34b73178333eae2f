#include "Rovuve/Core/SmallEngineControls.h"

#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <QDateTime>
#include <QLocale>
#include <QLoggingCategory>
#include <QStringList>

#include <sys/prctl.h>

#include <cstdlib>

namespace {

constexpr int kPlayers = 4;
constexpr qint64 kFlashWithinMs = 1000;
constexpr qint64 kHourMs = 3600000;
constexpr qint64 kMinuteMs = 60000;
constexpr qint64 kSecondMs = 1000;

std::string number(int n)
{
    return std::to_string(n);
}

} // namespace

// --- DeckSubMixControl -------------------------------------------------

DeckSubMixControl::DeckSubMixControl(StateNode* deckNode, kiv::refptr<StateMap> map, int deckIndex)
    : RefcountedStateNode(deckNode, "SubMix", map), m_deckIndex(deckIndex)
{
    const std::string base = getPath();
    for (int n = 1; n <= kBuses; ++n) {
        m_volume.push_back(getRedirectProperty(map.get(), base + "/Volume" + number(n)));
        m_dualFilter.push_back(getRedirectProperty(map.get(), base + "/DualFilter" + number(n)));
        m_meter.push_back(getRedirectProperty(map.get(), base + "/Meter" + number(n)));
    }
}

DeckSubMixControl::~DeckSubMixControl()
{
    m_meter.clear();
    m_dualFilter.clear();
    m_volume.clear();
}

void DeckSubMixControl::pointAt(Kind kind)
{
    m_kind = kind;
    const std::string deck = "/Rovuve/Deck" + number(m_deckIndex + 1);
    for (int n = 1; n <= kBuses; ++n) {
        const std::size_t i = std::size_t(n - 1);
        if (kind == TrackDeck) {
            const std::string channel = deck + "/Track/SubMix/Channel" + number(n);
            m_volume[i]->retarget(channel + "/Volume/Level");
            m_dualFilter[i]->retarget(channel + "/DualFilter/Cutoff");
            m_meter[i]->retarget(channel + "/Meter/VolumeMeter");
        } else {
            const std::string bus = deck + "/Sampler/Bus" + number(n);
            m_volume[i]->retarget(bus + "Level");
            m_dualFilter[i]->retarget(bus + "Cutoff");
            m_meter[i]->retarget(bus + "Meter");
        }
    }
}

// --- EmbeddedPreferencesControl ----------------------------------------

EmbeddedPreferencesControl::EmbeddedPreferencesControl(StateNode* preferencesNode, kiv::refptr<StateMap> map)
    : RefcountedStateNode(preferencesNode, "", map)
{
    StateMap* m = map.get();
    m_player = EngineConfiguration::flag(m, "Player");
    m_console = EngineConfiguration::flag(m, "Console");
    m_setDumpable = [](bool on) { prctl(PR_SET_DUMPABLE, on ? 1 : 0); };
    const QStringList brightness = {QStringLiteral("Low"), QStringLiteral("Mid"), QStringLiteral("High"),
                                    QStringLiteral("Max")};
    createProperty("ScreenBrightnessPluggedIn", State::fromQStringListWithIndex(brightness, 3, 3, 0), Listed);
    if (EngineConfiguration::flag(m, "HasBattery"))
        createProperty("ScreenBrightnessBattery", State::fromQStringListWithIndex(brightness, 0, 0, 0), Listed);
    createProperty("LayerB", State::makeTwoStateWithValue(1, 1, "Off", "On", 0), Listed);
    if (m_console && !m_player)
        createProperty("LayerViewMode",
                       State::fromQStringListWithIndex({QStringLiteral("Dynamic"), QStringLiteral("2 Decks"),
                                                        QStringLiteral("4 Decks")},
                                                       0, 0, 0),
                       0);
    m_playerProperty = createProperty("Player", State::fromQStringListWithIndex({"1", "2", "3", "4"}, 0, 0, 0),
                                      Observe | Listed);
    m_coreDump = createProperty("CoreDumpEnabled", State::makeTwoStatePreference("Off", "On"), Observe | Listed);
    createProperty("RecordAndPlayEnabled", State::makeTwoState("Off", "On", 0), Listed);
    createProperty("ShowPlatterUserAction", State::makeTwoState("Off", "On", 0), Listed);
    const std::string colors = "/Client/Preferences/Profile/Application/PlayerColor";
    auto watch = [&](const std::string& path) {
        kiv::refptr<Property> p = m->getProperty(path);
        p->addObserver(this);
        return p;
    };
    // The deck colours first: watching a colour delivers it at once.
    if (m_player || m_console) {
        for (int d = 1; d <= (m_player ? 2 : kPlayers); ++d)
            m_deckColor.push_back(m->getProperty("/Rovuve/Deck" + number(d) + "/Color"));
    }
    if (m_player) {
        for (int i = 1; i <= kPlayers; ++i) {
            m_colorA.push_back(watch(colors + number(i) + "A"));
            m_colorB.push_back(watch(colors + number(i) + "B"));
        }
        // The jog rings show the two deck colours under the preferences' own names.
        const char* const sides[] = {"A", "B"};
        for (int d = 0; d < 2; ++d) {
            kiv::refptr<RedirectProperty> jog = getRedirectProperty(m, getPath() + "/PlayerJogColor" + sides[d]);
            jog->retarget("/Rovuve/Deck" + number(d + 1) + "/Color");
            m_jogColor.push_back(std::move(jog));
        }
    } else if (m_console) {
        for (int i = 1; i <= kPlayers; ++i)
            m_consoleColor.push_back(watch(colors + number(i)));
    }
    m_currentPlayer.store(std::max(0, ControlHelpers::listIndex(m_playerProperty.get())));
}

EmbeddedPreferencesControl::~EmbeddedPreferencesControl()
{
    for (auto* list : {&m_colorA, &m_colorB, &m_consoleColor})
        for (const auto& p : *list)
            p->removeObserver(this);
}

void EmbeddedPreferencesControl::copyColor(Property* from, Property* to)
{
    const auto source = from ? from->getTranslator<ColorTranslator>() : nullptr;
    const auto target = to ? to->getTranslator<ColorTranslator>() : nullptr;
    if (source && target && source->color() != target->color())
        target->setColor(source->color());
}

void EmbeddedPreferencesControl::stateChanged(Property* property)
{
    if (!property || !m_playerProperty || !m_coreDump)
        return;
    if (property == m_coreDump.get()) {
        const bool on = ControlHelpers::twoState(property);
        qDebug() << "Core Dump" << (on ? "enabled" : "disabled");
        m_setDumpable(on);
        return;
    }
    m_currentPlayer.store(std::max(0, ControlHelpers::listIndex(m_playerProperty.get())));
    const int current = m_currentPlayer.load();
    if (m_player) {
        for (int i = 0; i < int(std::min(m_colorA.size(), m_colorB.size())); ++i) {
            if (i != current)
                continue;
            const bool player = property == m_playerProperty.get();
            if (player || property == m_colorA[std::size_t(i)].get())
                copyColor(m_colorA[std::size_t(i)].get(), m_deckColor[0].get());
            if (player || property == m_colorB[std::size_t(i)].get())
                copyColor(m_colorB[std::size_t(i)].get(), m_deckColor[1].get());
        }
    } else if (m_console) {
        for (std::size_t k = 0; k < m_consoleColor.size(); ++k) {
            if (property == m_consoleColor[k].get() && k < m_deckColor.size())
                copyColor(property, m_deckColor[k].get());
        }
    }
}

// --- GigTimerControl ---------------------------------------------------

GigTimerControl::GigTimerControl(StateNode* parent, kiv::refptr<StateMap> map)
    : RefcountedStateNode(parent, "GigTimer", map)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_twelveHour([] { return !QLocale::system().dateTimeFormat(QLocale::ShortFormat).contains(QLatin1Char('H')); })
{
    m_startTimer = createProperty("StartTimer", State::makeAction("Idle", "Triggered"), Observe);
    m_endTimer = createProperty("EndTimer", State::makeAction("Idle", "Triggered"), Observe);
    m_resetTimer = createProperty("ResetTimer", State::makeAction("Idle", "Triggered"), Observe);
    m_timeValue = createProperty("TimeValue", State::makeStringLiteral("00:00:00"), Observe);
    m_isEditing = createProperty("IsEditing", State::makeTwoState("No", "Yes", 0), 0);
    m_isCounting = createProperty("IsCounting", State::makeTwoState("No", "Yes", 0), 0);
    m_isFlashing = createProperty("IsFlashing", State::makeTwoState("No", "Yes", 0), 0);
    m_tickTimer.setInterval(kTickMs);
    QObject::connect(&m_tickTimer, &QTimer::timeout, [this] { tick(); });
}

GigTimerControl::~GigTimerControl()
{
    m_tickTimer.stop();
}

QString GigTimerControl::formatTime(int hours, int minutes, int seconds)
{
    auto two = [](int v) { return QStringLiteral("%1").arg(std::abs(v), 2, 10, QLatin1Char('0')); };
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

void GigTimerControl::stateChanged(Property* property)
{
    if (!property || ControlHelpers::isAttributeOnlyChange(property))
        return;
    if (property == m_startTimer.get()) {
        if (ControlHelpers::twoState(property))
            start();
    } else if (property == m_endTimer.get()) {
        if (ControlHelpers::twoState(property))
            end();
    } else if (property == m_resetTimer.get()) {
        reset();
    } else if (property == m_timeValue.get()) {
        normalise();
    }
}

QStringList GigTimerControl::timeParts() const
{
    const auto t = m_timeValue->getTranslator<StringTranslator>();
    return t ? t->text().split(QLatin1Char(':'), Qt::SkipEmptyParts) : QStringList();
}

void GigTimerControl::setIdle(Property* trigger)
{
    if (ControlHelpers::twoState(trigger))
        ControlHelpers::setTwoState(trigger, false);
}

void GigTimerControl::tick()
{
    updateDisplay(m_clock());
}

void GigTimerControl::start()
{
    ControlHelpers::setTwoState(m_isCounting.get(), false);
    ControlHelpers::setTwoState(m_isFlashing.get(), false);
    m_startTime = m_clock();
    const QStringList parts = timeParts();
    if (parts.size() >= 2) {
        bool hoursOk = false, minutesOk = false;
        const int hours = parts[0].trimmed().toInt(&hoursOk, 10);
        const int minutes = parts[1].trimmed().toInt(&minutesOk, 10);
        if (hoursOk || minutesOk) {
            const int h = hoursOk ? hours : 0, m = minutesOk ? minutes : 0;
            // Seconds in the text are not part of a duration.
            if (m > 0 || h > 0) {
                m_targetTime = m_startTime + (qint64(m) * 60 + qint64(h) * 3600) * kSecondMs;
                m_tickTimer.start();
                ControlHelpers::setTwoState(m_isCounting.get(), true);
            }
        }
    }
    setIdle(m_startTimer.get());
}

void GigTimerControl::end()
{
    ControlHelpers::setTwoState(m_isCounting.get(), false);
    ControlHelpers::setTwoState(m_isFlashing.get(), false);
    m_startTime = m_clock();
    const QTime now = QDateTime::fromMSecsSinceEpoch(m_startTime).time();
    const int h = now.hour(), m = now.minute();
    const bool twelveHour = m_twelveHour();
    const QStringList parts = timeParts();
    if (parts.size() >= 2) {
        bool hourOk = false, minuteOk = false;
        int t = parts[0].trimmed().toInt(&hourOk, 10);
        int n = parts[1].trimmed().toInt(&minuteOk, 10);
        if (hourOk || minuteOk) {
            if (!hourOk)
                t = h;
            else if (t == 0 && twelveHour)
                t = 24;
            if (!minuteOk)
                n = 0;
            n -= m;
            if (n < 0)
                t -= 1;
            if (t < h || (t < 12 && h > 12))
                t += twelveHour ? 12 : 24;
            t -= h;
            if (t < 0)
                t += 12;
            if (n < 0)
                n += 60;
            // The current second carries over: the count ends at the target
            // minute plus the second it was started in.
            m_targetTime = m_startTime + qint64(t) * kHourMs + qint64(n) * kMinuteMs;
            m_tickTimer.start();
            ControlHelpers::setTwoState(m_isCounting.get(), true);
            tick();
        }
    }
    setIdle(m_endTimer.get());
}

void GigTimerControl::reset()
{
    if (ControlHelpers::twoState(m_isCounting.get()) && ControlHelpers::twoState(m_resetTimer.get())) {
        ControlHelpers::setTwoState(m_isCounting.get(), false);
        m_formatting = true;
        ControlHelpers::setText(m_timeValue.get(), QStringLiteral("00:00:00"));
        m_formatting = false;
        ControlHelpers::setTwoState(m_isFlashing.get(), false);
        setIdle(m_resetTimer.get());
    }
    m_tickTimer.stop();
}

void GigTimerControl::normalise()
{
    if (m_formatting || ControlHelpers::twoState(m_isEditing.get()) || ControlHelpers::twoState(m_isCounting.get()))
        return;
    const QStringList parts = timeParts();
    if (parts.size() < 2)
        return;
    const int hours = parts[0].trimmed().toInt(nullptr, 10);
    const int minutes = parts[1].trimmed().toInt(nullptr, 10);
    m_formatting = true;
    ControlHelpers::setText(m_timeValue.get(), formatTime(hours, minutes, 0));
    m_formatting = false;
}

void GigTimerControl::updateDisplay(qint64 nowMs)
{
    m_currentTime = nowMs;
    if (!ControlHelpers::twoState(m_isCounting.get()) || ControlHelpers::twoState(m_isEditing.get()))
        return;
    const qint64 d = std::llabs(nowMs - m_targetTime);
    if (d <= kFlashWithinMs && !ControlHelpers::twoState(m_isFlashing.get()))
        ControlHelpers::setTwoState(m_isFlashing.get(), true);
    ControlHelpers::setText(m_timeValue.get(), formatTime(int(d / kHourMs), int((d % kHourMs) / kMinuteMs),
                                                          int((d % kMinuteMs) / kSecondMs)));
}
