#include "Rovuve/Core/LocationControl.h"

#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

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
