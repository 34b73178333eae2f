#include "Rovuve/Pads/ProfilePreferencesControl.h"

#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/Core/OrvaneTimer.h"
#include "Rovuve/Pads/PreferencesLogging.h"
#include "Rovuve/StateMap/ChildListPayload.h"
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/Translator.h"
#include "Rovuve/StateSharing/StateFiles.h"
#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

constexpr char kDataKey[] = "data";
constexpr char kTypeKey[] = "type";
constexpr char kChildOrderKey[] = "childorder";
constexpr char kChildrenKey[] = "children";
constexpr float kTrackEndWarningDefaultSeconds = 30.0f;
constexpr int kPlayers = 4;

const QString& colorA()
{
    static const QString color = QStringLiteral("#2b84ef");
    return color;
}

const QString& colorB()
{
    static const QString color = QStringLiteral("#02c63e");
    return color;
}

// The fixed number tables behind the "±" lists.
constexpr std::array<int, 7> kBpmTolerances = {0, 1, 2, 3, 5, 10, 15};
constexpr int kDefaultBpmTolerance = 3;
constexpr std::array<int, 5> kSpeedRanges = {4, 8, 10, 20, 50};
constexpr int kDefaultSpeedRange = 8;

QStringList plusMinusList(const int* numbers, std::size_t count, int wanted, int& wantedIndex)
{
    QStringList list;
    wantedIndex = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (numbers[i] == wanted)
            wantedIndex = int(i);
        list << QChar(0x00B1) + QString::number(numbers[i]);
    }
    return list;
}

State offTwoState(const char* off, const char* on)
{
    return State::makeTwoState(off, on, 0);
}

State list(const QStringList& entries, int index)
{
    return State::fromQStringListWithIndex(entries, index, index, 0);
}

QColor colorOf(const QString& name)
{
    QColor color(name);
    color.setAlpha(255);
    return color;
}

} // namespace

kiv::refptr<ProfilePreferencesControl> ProfilePreferencesControl::create(const std::string& name,
                                                                         StateNode* parent,
                                                                         kiv::refptr<StateMap> map,
                                                                         kiv::refptr<OrvaneTimer> timer)
{
    return kiv::makeRef<ProfilePreferencesControl>(parent, name, std::move(map), std::move(timer));
}

ProfilePreferencesControl::ProfilePreferencesControl(StateNode* parent, const std::string& name,
                                                     kiv::refptr<StateMap> map,
                                                     kiv::refptr<OrvaneTimer> timer)
    : RefcountedStateNode(parent, name, std::move(map))
    , m_timer(std::move(timer))
    , m_fileVersion(QCoreApplication::applicationVersion())
{
    m_incrementRepeater = std::make_unique<Orvane::Utils::TimedRepeater>(
        m_timer.get(), [this] { stepTrackEndWarningTime(1.0f); });
    m_decrementRepeater = std::make_unique<Orvane::Utils::TimedRepeater>(
        m_timer.get(), [this] { stepTrackEndWarningTime(-1.0f); });
    createProperties();
}

ProfilePreferencesControl::~ProfilePreferencesControl()
{
    m_incrementRepeater.reset();
    m_decrementRepeater.reset();
    for (const auto& p : {m_increment, m_decrement})
        if (p)
            p->removeObserver(this);
    m_properties.clear();
}

kiv::refptr<Property> ProfilePreferencesControl::add(const std::string& name, const State& state, int flags)
{
    kiv::refptr<Property> property = createProperty(name, state, flags);
    m_properties.push_back(property);
    m_names.push_back(name);
    return property;
}

void ProfilePreferencesControl::createProperties()
{
    StateMap* map = stateMap().get();
    const std::string name = getName();
    const int stored = Listed;

    m_nameProperty = add("Name", State::makeString(), stored);
    add("DefaultPlayBackPosition", list({QStringLiteral("Cue Position"), QStringLiteral("Track Start")}, 0),
        stored);
    uint8_t* payload = nullptr;
    m_trackEndWarningTime =
        add("TrackEndWarningTime",
            State::makeContinuousValue("%.0fs", 0, &payload,
                                       kTrackEndWarningDefaultSeconds / kTrackEndWarningMaximumSeconds,
                                       kTrackEndWarningDefaultSeconds / kTrackEndWarningMaximumSeconds, 0.0f,
                                       kTrackEndWarningMaximumSeconds, 1.0f),
            stored);
    m_increment = add("IncrementTrackEndWarningTime", State::makeHoldAction("Idle", "Held", 0), Observe);
    m_decrement = add("DecrementTrackEndWarningTime", State::makeHoldAction("Idle", "Held", 0), Observe);
    add("OnAirMode", offTwoState("Off", "On"), stored);

    bool lockOn = EngineConfiguration::flag(map, "DeckProtectEnabled");
    if ((EngineConfiguration::isName(map, "KS41") || EngineConfiguration::isName(map, "Unideck")) &&
        name != kApplicationName)
        lockOn = true;
    add("LockPlayingDeck", list({QStringLiteral("On"), QStringLiteral("Off")}, lockOn ? 0 : 1), stored);
    add("NeedleLock", offTwoState("Off", "On"), stored);
    add("KeyDisplayMode",
        list({QStringLiteral("Sharps"), QStringLiteral("Flats"), QStringLiteral("Open Key"),
              QStringLiteral("Camelot")},
             3),
        stored);
    add("ColorizeKey", offTwoState("Off", "On"), stored);

    QStringList quantize = {QStringLiteral("1/8"), QStringLiteral("1/4"), QStringLiteral("1/2"),
                            QStringLiteral("1"), QStringLiteral("4")};
    if (EngineConfiguration::flag(map, "QuantizeIncludesOffState") && name != kUserName)
        quantize.prepend(QStringLiteral("Off"));
    add("QuantizeToGrid", list(quantize, int(quantize.indexOf(QStringLiteral("1")))), stored);
    add("LoopOutMode", list({QStringLiteral("Off"), QStringLiteral("On")}, 0), stored);
    add("CueToLoopIn", offTwoState("Off", "On"), stored);
    add("SyncMode", list({QStringLiteral("Bar"), QStringLiteral("Beat"), QStringLiteral("Tempo")}, 1),
        stored);
    add("SyncButtonAction", list({QStringLiteral("Toggle"), QStringLiteral("Shift disable")}, 0), stored);
    add("PitchBendAction", list({QStringLiteral("Pitch Bend"), QStringLiteral("Range")}, 0), stored);
    add("AutoPlay", offTwoState("Off", "On"), 0);

    int toleranceIndex = 0;
    const QStringList tolerances =
        plusMinusList(kBpmTolerances.data(), kBpmTolerances.size(), kDefaultBpmTolerance, toleranceIndex);
    add("BpmTolerance", list(tolerances, toleranceIndex), stored | Observe);
    const QStringList compatibility = {QStringLiteral("Match"), QStringLiteral("Compatible")};
    add("KeyCompatibility", list(compatibility, int(compatibility.indexOf(QStringLiteral("Compatible")))),
        stored | Observe);
    int rangeIndex = 0;
    const QStringList ranges =
        plusMinusList(kSpeedRanges.data(), kSpeedRanges.size(), kDefaultSpeedRange, rangeIndex);
    add("DefaultSpeedRange", list(ranges, rangeIndex), stored);
    add("DefaultLoopSize",
        list({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"),
              QStringLiteral("16")},
             2),
        stored);
    add("BPMRange",
        list({QString(), QStringLiteral("58-115"), QStringLiteral("68-135"), QStringLiteral("78-155"),
              QStringLiteral("88-175"), QStringLiteral("98-195")},
             3),
        stored);

    for (int i = 1; i <= kPlayers; ++i) {
        add(QStringLiteral("PlayerColor%1A").arg(i).toStdString(), State::makeColor(colorOf(colorA())),
            stored);
        add(QStringLiteral("PlayerColor%1B").arg(i).toStdString(), State::makeColor(colorOf(colorB())),
            stored);
    }
    for (int i = 1; i <= kPlayers; ++i)
        add(QStringLiteral("PlayerColor%1").arg(i).toStdString(),
            State::makeColor(colorOf(i <= 2 ? colorA() : colorB())), stored);

    add("TimeDisplayMode", offTwoState("Dynamic", "Static"), stored | Observe);
    add("PadLock", offTwoState("Off", "On"), stored);
    add("DisplayFileName", offTwoState("Metadata", "Filename"), stored);
    add("RemoteStartStop", offTwoState("Off", "On"), stored);
    add("PausedHotCueBehaviour", offTwoState("Momentary", "Trigger"), stored);
    add("PlatterMode", offTwoState("Normal", "Instant"), stored);
    add("CollectionBrowseBehavior", list({QStringLiteral("Select"), QStringLiteral("Open")}, 1),
        stored | Observe);
    add("Product",
        list({QStringLiteral("RL2200/M | RL3300/M"), QStringLiteral("ZELTO 4"),
              QStringLiteral("ZELTO 2 | ZELTO GO")},
             0),
        stored | Observe);
}

kiv::refptr<Property> ProfilePreferencesControl::property(const std::string& name) const
{
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return m_properties[i];
    return {};
}

void ProfilePreferencesControl::stepTrackEndWarningTime(float step)
{
    const auto t = m_trackEndWarningTime->getTranslator<NormalizedFloatTranslator>();
    if (!t)
        return;
    const float value = std::clamp(t->unnormalized() + step, 0.0f, kTrackEndWarningMaximumSeconds);
    t->setUnnormalized(value);
}

void ProfilePreferencesControl::stateChanged(Property* property)
{
    if (!property || ControlHelpers::isAttributeOnlyChange(property))
        return;
    if (property == m_increment.get()) {
        if (ControlHelpers::twoState(property))
            m_incrementRepeater->start();
        else
            m_incrementRepeater->stop();
    } else if (property == m_decrement.get()) {
        if (ControlHelpers::twoState(property))
            m_decrementRepeater->start();
        else
            m_decrementRepeater->stop();
    }
}

void ProfilePreferencesControl::setName(const QString& name)
{
    ControlHelpers::setText(m_nameProperty.get(), name);
}

void ProfilePreferencesControl::resetToDefaults()
{
    setName(QString());
    static const char* const kReset[] = {"DefaultPlayBackPosition",
                                         "TrackEndWarningTime",
                                         "OnAirMode",
                                         "LockPlayingDeck",
                                         "NeedleLock",
                                         "KeyDisplayMode",
                                         "QuantizeToGrid",
                                         "LoopOutMode",
                                         "CueToLoopIn",
                                         "SyncMode",
                                         "SyncButtonAction",
                                         "PitchBendAction",
                                         "AutoPlay",
                                         "BpmTolerance",
                                         "KeyCompatibility",
                                         "DefaultSpeedRange",
                                         "DefaultLoopSize",
                                         "BPMRange",
                                         "TimeDisplayMode",
                                         "PadLock",
                                         "PausedHotCueBehaviour",
                                         "PlatterMode",
                                         "CollectionBrowseBehavior",
                                         "DisplayFileName"};
    for (const char* name : kReset) {
        const kiv::refptr<Property> p = property(name);
        if (const auto t = p ? p->getTranslator<ExternalControllerTranslator>() : nullptr)
            t->setValueToDefault();
    }
    auto setColor = [this](const QString& name, const QString& color) {
        const kiv::refptr<Property> p = property(name.toStdString());
        if (const auto t = p ? p->getTranslator<ColorTranslator>() : nullptr)
            t->setColor(colorOf(color));
    };
    for (int i = 1; i <= kPlayers; ++i) {
        setColor(QStringLiteral("PlayerColor%1A").arg(i), colorA());
        setColor(QStringLiteral("PlayerColor%1B").arg(i), colorB());
    }
    for (int i = 1; i <= kPlayers; ++i)
        setColor(QStringLiteral("PlayerColor%1").arg(i), i <= 2 ? colorA() : colorB());
}

void ProfilePreferencesControl::copyTo(ProfilePreferencesControl& target) const
{
    if (&target == this)
        return;
    for (const kiv::refptr<Property>& from : listedProperties()) {
        const std::string path = from->path();
        const std::string name = path.substr(path.rfind('/') + 1);
        const kiv::refptr<Property> to = target.property(name);
        const kiv::refptr<Translator> source = from->getTranslator();
        const kiv::refptr<Translator> destination = to ? to->getTranslator() : nullptr;
        if (!source || !destination || source->type() != destination->type())
            continue;
        // The file form carries exactly what a saved profile would, so a copy
        // and a save followed by a load agree.
        QJsonObject value;
        source->toJson(value, from->getState());
        destination->fromJson(value);
    }
}

bool ProfilePreferencesControl::saveToFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    ProfilePreferencesControl* user = m_userSet ? m_userSet : this;
    if (user != this)
        copyTo(*user);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcPreferences).noquote() << "Cannot create the profile folder" << folder << ": profile"
                                           << QFileInfo(path).fileName() << "is not saved";
        return false;
    }
    StateSerializer writer(stateMap());
    if (!writer.writeFile(path, {QString::fromStdString(user->getPath() + "/")}, m_fileVersion)) {
        qCWarning(lcPreferences).noquote() << "Profile" << path << "is not saved";
        return false;
    }
    return true;
}

bool ProfilePreferencesControl::loadFromFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPreferences).noquote() << "Cannot read profile file" << path << ":" << file.errorString()
                                           << ": the profile is unchanged";
        return false;
    }
    return loadFromBytes(file.readAll(), path);
}

bool ProfilePreferencesControl::checkProfile(const QJsonObject& root, QJsonObject& user,
                                             QString& problem) const
{
    const QJsonValue data = root.value(QLatin1String(kDataKey));
    const QJsonValue entry = data.toObject().value(QLatin1String(kUserName));
    const QJsonObject found = entry.toObject();
    if (!data.isObject() || !entry.isObject() || found.contains(QLatin1String(kTypeKey)) ||
        !found.value(QLatin1String(kChildOrderKey)).isArray()) {
        problem =
            QStringLiteral("it holds no profile (no \"data\" entry \"User\" with its list of preferences)");
        return false;
    }
    const QJsonObject children = found.value(QLatin1String(kChildrenKey)).toObject();
    QJsonArray order;
    QJsonObject kept;
    for (const QJsonValue& value : found.value(QLatin1String(kChildOrderKey)).toArray()) {
        const QString name = value.toString();
        if (!children.contains(name))
            continue;
        const QJsonObject child = children.value(name).toObject();
        const QJsonValue type = child.value(QLatin1String(kTypeKey));
        if (!type.isDouble()) {
            problem = QStringLiteral("its entry \"%1\" is not a preference").arg(name);
            return false;
        }
        const kiv::refptr<Property> p = property(name.toStdString());
        // Preferences this version does not know (a profile of a newer one)
        // are left out rather than made.
        if (!p ||
            std::find(listedProperties().begin(), listedProperties().end(), p) == listedProperties().end())
            continue;
        const double number = type.toDouble();
        if (number != double(p->getState().type)) {
            problem = QStringLiteral("its entry \"%1\" has type %2 where this unit keeps type %3")
                          .arg(name)
                          .arg(number)
                          .arg(p->getState().type);
            return false;
        }
        order.append(name);
        kept.insert(name, child);
    }
    user = QJsonObject();
    user.insert(QLatin1String(kChildOrderKey), order);
    user.insert(QLatin1String(kChildrenKey), kept);
    return true;
}

bool ProfilePreferencesControl::loadFromBytes(const QByteArray& bytes, const QString& source)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcPreferences).noquote()
            << "Profile file" << source << "is not a JSON object (" << error.errorString() << "at"
            << error.offset << "): the profile is unchanged";
        return false;
    }
    const QJsonObject root = document.object();
    {
        StateDeSerializer probe(stateMap(), m_fileVersion);
        if (!probe.load(root)) {
            if (probe.fileVersion().isEmpty())
                qCWarning(lcPreferences).noquote()
                    << "Profile file" << source
                    << "has no \"info\" object with a version: the profile is unchanged";
            else
                qCWarning(lcPreferences).noquote()
                    << "Profile file" << source << "of version" << probe.fileVersion()
                    << "was written by a newer application: the profile is unchanged";
            return false;
        }
    }
    QJsonObject user;
    QString problem;
    if (!checkProfile(root, user, problem)) {
        qCWarning(lcPreferences).noquote()
            << "Profile file" << source << "is not a profile:" << problem << ": the profile is unchanged";
        return false;
    }

    const QStringList remembered =
        childrenProperty() ? ChildListPayload::names(childrenProperty()->getState()) : QStringList();
    QJsonObject data;
    data.insert(QLatin1String(kUserName), user);
    QJsonObject checked = root;
    checked.insert(QLatin1String(kDataKey), data);
    StateDeSerializer reader(stateMap(), m_fileVersion);
    const bool restored = reader.restore(checked, QLatin1String(kUserName), getPath() + "/");
    renotifyAll();
    // The restore rebuilt the child list from the file: names the file left
    // out go back in.
    if (childrenProperty()) {
        const QStringList now = ChildListPayload::names(childrenProperty()->getState());
        for (const QString& name : remembered)
            if (!now.contains(name))
                addToChildList(name.toStdString(), nullptr);
    }
    return restored;
}
