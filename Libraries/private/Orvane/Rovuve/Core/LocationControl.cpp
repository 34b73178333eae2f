#include "Rovuve/Core/LocationControl.h"

#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace {
Q_LOGGING_CATEGORY(lcLocations, "orvane.locations")
constexpr int kLevelsUp = 4;
constexpr const char* kAdditionalFiles = "Apps/Orvane/AdditionalFiles/";
} // namespace

LocationControl::LocationControl(StateNode* parent, kiv::refptr<StateMap> map, const QString& musicFolder)
    : RefcountedStateNode(parent, "Locations", std::move(map))
{
    m_musicPath = createProperty("MusicPath", State::makeStringLiteral(musicFolder.toUtf8().constData()), Observe);
    m_musicFolderFound = createProperty("MusicFolderFound", State::makeTwoState("No", "Yes", 0), 0);
    stateChanged(m_musicPath.get());
}

LocationControl::~LocationControl() = default;

void LocationControl::stateChanged(Property* property)
{
    if (!property || ControlHelpers::isAttributeOnlyChange(property) || property != m_musicPath.get())
        return;
    const auto text = property->getTranslator<StringTranslator>();
    const bool exists = text && !text->text().isEmpty() && QFileInfo::exists(text->text());
    ControlHelpers::setTwoState(m_musicFolderFound.get(), exists);
}

QString LocationControl::locationPath(bool create, const QDir& base, const QString& name) const
{
    if (create) {
        QDir dir(m_dataPath);
        if (!name.isEmpty() && !dir.exists(name) && !dir.mkpath(name))
            qCCritical(lcLocations, "Could not create %s/%s!", qPrintable(dir.path()), qPrintable(name));
        dir.cd(name);
        return dir.path();
    }
    if (base.exists(name))
        return base.filePath(name);
    QDir up(base);
    for (int i = 0; i < kLevelsUp; ++i)
        up.cdUp();
    QString folder = m_userFileFolder;
    if (folder.isEmpty() && QCoreApplication::instance())
        folder = QCoreApplication::instance()->property("UserFileFolder").toString();
    const QDir additional(up.filePath(folder + QLatin1String(kAdditionalFiles)));
    if (additional.exists() && additional.exists(name)) {
        const QString replacement = additional.filePath(name);
        qCInfo(lcLocations) << "Remapped:" << base.filePath(name) << "to" << replacement;
        return replacement;
    }
    return base.filePath(name);
}

kiv::refptr<Property> LocationControl::location(const std::string& name) const
{
    const auto it = m_locations.find(name);
    return it == m_locations.end() ? kiv::refptr<Property>() : it->second;
}

void LocationControl::setupLocations(const QString& contentRoot)
{
    m_contentRoot = contentRoot;
    const QDir content(contentRoot);
    const bool kivDj = EngineConfiguration::isName(stateMap().get(), "KIVDJ");
    const int saved = Listed;
    const int observedSaved = Observe | Listed;
    auto make = [this](const char* name, const State& state, int flags) {
        m_locations[name] = createProperty(name, state, flags);
    };
    auto empty = [] { return State::makeStringLiteral(""); };
    for (const char* name : {"UserAssignmentPath", "DatabasePath", "AssignmentPath", "ConstantsPath"})
        make(name, empty(), saved);
    // The music folder and its check belong to the control from its start.
    m_locations["MusicPath"] = m_musicPath;
    m_locations["MusicFolderFound"] = m_musicFolderFound;
    if (const auto music = m_musicPath->getTranslator<StringTranslator>(); music && music->text().isEmpty()) {
        const QString standard = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        if (!standard.isEmpty())
            music->setString(standard);
    }
    make("VstHost32Executable", empty(), observedSaved);
    make("VstHost64Executable", empty(), observedSaved);
    if (kivDj) {
        for (const char* name : {"ImportedAudioPath", "SamplerSetsPath", "SampleMetaDataPath", "RenderedDrumLoopsPath",
                                 "DrumDecksPath", "TransitionsPath", "EffectsPath", "RenderedLoopsLocation",
                                 "SessionRecordingPath", "RiserPresetPath"})
            make(name, empty(), saved);
    }
    make("UserProfilesLocation", empty(), saved);
    make("FirmwarePath", empty(), saved);

    enum Kind { User, Content };
    struct Folder
    {
        const char* property;
        const char* folder;
        Kind kind;
        bool onlyWhenEmpty;
        bool kivDjOnly;
    };
    static const Folder folders[] = {
        {"TransitionsPath", "Transitions", Content, false, true},
        {"UserAssignmentPath", "UserAssignmentFiles", User, false, true},
        {"RenderedDrumLoopsPath", "RenderedDrumLoops", User, false, true},
        {"DrumDecksPath", "DrumDecks", User, false, true},
        {"ImportedAudioPath", "ImportedAudio", User, false, true},
        {"SamplerSetsPath", "SamplerSets", User, false, true},
        {"SampleMetaDataPath", "SampleMetaData", User, false, true},
        {"EffectsPath", "Effects", User, true, true},
        {"RenderedLoopsLocation", "Loops", User, true, true},
        {"SessionRecordingPath", "Sessions", User, true, true},
        {"RiserPresetPath", "RiserPresets", Content, true, true},
        {"FirmwarePath", "Firmware", Content, false, false},
        {"AssignmentPath", "AssignmentFiles", Content, false, false},
        {"UserProfilesLocation", "UserProfiles", User, true, false},
    };
    for (const Folder& f : folders) {
        if (f.kivDjOnly && !kivDj)
            continue;
        const kiv::refptr<Property> property = location(f.property);
        const auto text = property ? property->getTranslator<StringTranslator>() : kiv::refptr<StringTranslator>();
        if (!text || (f.onlyWhenEmpty && !text->text().isEmpty()))
            continue;
        const QString name = QString::fromLatin1(f.folder);
        text->setString(f.kind == User ? locationPath(true, QDir(), name) : locationPath(false, content, name));
    }
}
