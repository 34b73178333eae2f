#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <QDir>
#include <QObject>
#include <QString>

class OrvaneScheme;

// Which skin the GUI loads: a folder holding "main.qml", its "Schemes" and
// its images. Skins are compiled in under ":/Skins/"; the option "skindir"
// names one on disk, and the environment variable ORVANE_GUI_SKINS_DIRECTORY
// a folder of skins on disk instead of the compiled-in ones. The product
// configuration's "Skin" wins over the user's choice (setting "Skin"); the
// fallback is "KIVDJ". "/GUI/Skin/Select" offers the compiled-in skins; a
// selection is stored in the settings and reported with skinChanged().
//
// Main thread; made by the GUI before any QML and kept for its life. It owns
// the skin's colour-scheme node.
class OrvaneSkin : public QObject, public StateNode
{
    Q_OBJECT

public:
    static constexpr const char* kSettingKey = "Skin";
    static constexpr const char* kFallbackSkin = "KIVDJ";
    static constexpr const char* kCompiledSkins = ":/Skins";
    static constexpr const char* kSkinsEnvironmentVariable = "ORVANE_GUI_SKINS_DIRECTORY";

    explicit OrvaneSkin(StateNode* gui);
    ~OrvaneSkin() override;

    // The folder of the skin to load. Ends the program when neither the wanted
    // skin nor the fallback exists in the chosen skins folder.
    QDir skinDirectory() const;
    // The "skindir" value cut back to its skin folder when it names a QML file
    // below "/Skins/" (not at position 0).
    static QString skinFolderOfPath(const QString& path);

    void stateChanged(Property* property) override;

    OrvaneScheme* scheme() const { return m_scheme.get(); }

signals:
    void skinChanged();

private:
    kiv::refptr<OrvaneScheme> m_scheme;
    QString m_currentSkin;
    kiv::refptr<Property> m_selection;
};

// QML's access to the default settings file (context property
// "OrvaneSettings"); every call uses a fresh QSettings, so it sees what the
// rest of the program wrote and its writes are flushed when it returns.
class OrvaneSettings : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    QVariant getValue(const QString& key, const QVariant& defaultValue) const;
    QVariant getValue(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
};

// "/GUI/Localization": turns the selected entry of a language list into the
// setting "Language" through a map of entry texts to stored values. Nothing
// assigns a language list yet, so the node stays empty until one is given.
class OrvaneLocalization : public StateNode
{
public:
    explicit OrvaneLocalization(StateNode* gui);
    ~OrvaneLocalization() override;

    void setLanguages(kiv::refptr<Property> languageList, QMap<QString, QString> languageMap);
    void stateChanged(Property* property) override;

private:
    QMap<QString, QString> m_languageMap;
    kiv::refptr<Property> m_language;
};
