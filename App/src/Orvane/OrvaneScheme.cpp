#include "Orvane/OrvaneScheme.h"

#include "Orvane/OrvaneLogging.h"
#include "Orvane/StateTextFile.h"
#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTextStream>

namespace
{
const QString kSchemeSuffix = QStringLiteral(".scheme");
const char* const kTempChildrenPath = "/Temp/SchemeChildren";
const QColor kLightGrey(0xd3, 0xd3, 0xd3);
const QColor kDarkGrey(0x40, 0x40, 0x40);
constexpr int kPadPaletteColours = 8;
constexpr int kDrumPadColours = 8;
constexpr int kClipColours = 4;

QString stringOf(const kiv::refptr<Property>& property)
{
    if (const auto translator = property ? property->getTranslator<StringTranslator>() : nullptr)
        return translator->text();
    return QString();
}

void setStringOf(const kiv::refptr<Property>& property, const QString& text)
{
    if (const auto translator = property ? property->getTranslator<StringTranslator>() : nullptr)
        translator->setString(text);
}

// A scheme name is a plain file name: no folders, no way up.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..");
}
} // namespace

OrvaneScheme::OrvaneScheme(StateNode* skinNode, kiv::refptr<StateMap> map, const QString& skinFolder)
    : StateNode(skinNode, "Scheme", map)
    , m_schemeFolderBase(skinFolder)
{
    createSchemeProperties();
    rescan(QString());
}

OrvaneScheme::~OrvaneScheme() = default;

void OrvaneScheme::createSchemeProperties()
{
    m_select = createProperty("Select", State::fromQStringList({}, 0), Observe);
    m_save = createProperty("Save", State::makeString(), Observe | Listed);
    m_new = createProperty("New", State::makeString(), Observe | Listed);
    m_duplicate = createProperty("Duplicate", State::makeString(), Observe | Listed);
    m_delete = createProperty("Delete", State::makeAction("", ""), Observe | Listed);
    m_applyChange = createProperty("ApplyChange", State::makeAction("", ""), Observe | Listed);
    m_colorList = createProperty("ColorList", State::fromQStringList({}, 0), 0);

    const kiv::refptr<StateMap> map = stateMap();
    if (!map)
        return;
    auto colour = [&](const QString& path, const QColor& value) {
        const kiv::refptr<Property> property = map->getProperty(path.toStdString());
        if (property && property->translatorType() == -1)
            property->set(State::makeColor(value), true);
    };
    for (int i = 1; i <= kPadPaletteColours; ++i)
        colour(QStringLiteral("/Scheme/ActionPanel/PadPalette/Color%1").arg(i), kLightGrey);
    for (int i = 1; i <= kDrumPadColours; ++i)
        colour(QStringLiteral("/Scheme/Decks/DrumDeck/PadArea/Pad/Color%1").arg(i), kLightGrey);
    for (int i = 1; i <= kClipColours; ++i)
        colour(QStringLiteral("/Scheme/Decks/ClipDeck/ClipArea/Clip/Color%1").arg(i), kLightGrey);
    colour(QStringLiteral("/Scheme/Decks/DrumDeck/PadArea/Pad/Muted"), kDarkGrey);
    colour(QStringLiteral("/Scheme/Decks/DrumDeck/PadArea/Pad/Pattern"), kDarkGrey);
    colour(QStringLiteral("/Scheme/Decks/DrumDeck/PadArea/Pad/PatternActive"), kLightGrey);
}

QString OrvaneScheme::schemesFolder() const
{
    return m_schemeFolderBase + QStringLiteral("/Schemes");
}

void OrvaneScheme::rescan(const QString& folder)
{
    if (!folder.isEmpty())
        m_schemeFolderBase = folder;
    if (m_schemeFolderBase.isEmpty())
        return;
    const QDir dir(schemesFolder());
    m_schemeNames.clear();
    for (const QString& file :
         dir.entryList({QStringLiteral("*.scheme")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        m_schemeNames << file.left(file.size() - kSchemeSuffix.size());

    const QString name = QSettings().value(kSettingKey, QString::fromLatin1(kDefaultScheme)).toString();
    int index = m_schemeNames.indexOf(name);
    if (index < 0)
        index = m_schemeNames.indexOf(QString::fromLatin1(kDefaultScheme));
    if (!m_schemeNames.isEmpty() && index >= 0 && m_select)
        m_select->set(State::fromQStringListWithIndex(m_schemeNames, index, index, 0), true);
}

QString OrvaneScheme::selectedName() const
{
    if (const auto list = m_select ? m_select->getTranslator<StringListTranslator>() : nullptr)
        return list->string();
    return QString();
}

void OrvaneScheme::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_select.get())
        onSelectChanged();
    else if (property == m_save.get())
        onSaveChanged();
    else if (property == m_new.get())
        onNewChanged();
    else if (property == m_duplicate.get())
        onDuplicateChanged();
    else if (property == m_delete.get())
        onDeleteChanged();
    else if (property == m_applyChange.get())
        onApplyChangeChanged();
}

void OrvaneScheme::onSelectChanged()
{
    const QString name = selectedName();
    QSettings().setValue(kSettingKey, name);
    const bool editable = name != QLatin1String(kDefaultScheme);
    for (const kiv::refptr<Property>& action : {m_delete, m_applyChange}) {
        if (const auto translator = action ? action->getTranslator<TwoStateTranslator>() : nullptr) {
            if (translator->editable() != editable)
                translator->setEditable(editable);
        }
    }
    if (m_schemeNames.isEmpty()) {
        qCWarning(lcOrvaneGui()) << "Could not find any scheme file";
        return;
    }
    const QString setting = QSettings().value(kSettingKey).toString();
    QString path = QStringLiteral("%1/%2.scheme").arg(schemesFolder(), setting);
    if (!isPlainName(setting) || !QFileInfo::exists(path))
        path = QStringLiteral(":/Default.scheme");
    if (!loadSchemeFile(path, QString(), m_colorList.get(), QStringLiteral("#[0-9a-fA-F]{6,8}"))) {
        qCWarning(lcOrvaneGui()) << "Scheme file could not be loaded from:" << path;
        return;
    }
    const kiv::refptr<StateMap> map = stateMap();
    if (!map)
        return;
    const kiv::refptr<Property> children = map->getProperty(kTempChildrenPath);
    if (loadSchemeFile(path, QString(), children.get(), QStringLiteral(".*"))) {
        QStringList names;
        if (const auto list = children->getTranslator<StringListTranslator>())
            names = list->entries();
        map->getProperty("/Scheme/children")->set(State::fromChildNames(names), true);
    }
}

bool OrvaneScheme::loadSchemeFile(const QString& path, const QString& prefix, Property* listProperty,
                                  const QString& filter)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const kiv::refptr<StateMap> map = stateMap();
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(filter));
    QStringList keys;
    QTextStream stream(&file);
    QString line;
    while (stream.readLineInto(&line)) {
        QString key;
        QString value;
        if (!splitPropertyLine(line, &key, &value))
            continue;
        const QString propertyPath = prefix + key;
        if (!propertyPath.startsWith(QLatin1String(kSchemePropertyPrefix))) {
            qCWarning(lcOrvaneGui()) << "Scheme line outside /Scheme/ skipped:" << propertyPath;
            continue;
        }
        if (!map)
            continue;
        const kiv::refptr<Property> property = map->getProperty(propertyPath.toStdString());
        if (!property)
            continue;
        if (property->translatorType() != StateType::Color)
            property->set(State::makeColorFromString(QString()), true);
        if (const auto colour = property->getTranslator<ColorTranslator>())
            colour->setString(value);
        if (!filter.isEmpty() && pattern.match(value).hasMatch())
            keys << key;
    }
    if (listProperty)
        listProperty->set(State::fromQStringListWithIndex(keys, -1, -1, 0), true);
    return true;
}

bool OrvaneScheme::isInsideSchemesFolder(const QString& path) const
{
    const QString folder = QFileInfo(schemesFolder()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    const QFileInfo target(path);
    const QString parent = target.absoluteDir().canonicalPath();
    // Only files directly in the folder; an existing link there is not written through.
    return parent == folder && isPlainName(target.fileName()) && !target.isSymLink();
}

bool OrvaneScheme::writeScheme(const QString& path)
{
    if (!isInsideSchemesFolder(path)) {
        qCWarning(lcOrvaneGui()) << "Scheme not written outside the skin's Schemes folder:" << path;
        return false;
    }
    return writeStateTextToFile(path, stateMap().get(), QString::fromLatin1(kSchemePropertyPrefix));
}

void OrvaneScheme::onSaveChanged()
{
    const QString target = stringOf(m_save);
    if (target.isEmpty())
        return;
    // A bare name is saved into the Schemes folder; a path must point there.
    const QString path = target.contains(QLatin1Char('/')) ? target : schemesFolder() + QLatin1Char('/') + target;
    writeScheme(path);
    rescan(QString());
}

void OrvaneScheme::onNewChanged()
{
    const QString name = stringOf(m_new);
    if (name.isEmpty() || name == QLatin1String(kDefaultScheme))
        return;
    const auto list = m_select ? m_select->getTranslator<StringListTranslator>() : nullptr;
    if (!list)
        return;
    const int defaultIndex = list->entries().indexOf(QString::fromLatin1(kDefaultScheme));
    if (defaultIndex < 0)
        return;
    list->setIndex(defaultIndex);
    setStringOf(m_duplicate, name);
    setStringOf(m_new, QString());
}

void OrvaneScheme::onDuplicateChanged()
{
    const QString name = stringOf(m_duplicate);
    if (name.isEmpty() || name == QLatin1String(kDefaultScheme))
        return;
    const bool hasSuffix = name.endsWith(kSchemeSuffix);
    const QString fileName = hasSuffix ? name : name + kSchemeSuffix;
    const QString baseName = hasSuffix ? name.left(name.size() - kSchemeSuffix.size()) : name;
    if (isPlainName(fileName) && isPlainName(baseName)) {
        if (writeScheme(schemesFolder() + QLatin1Char('/') + fileName)) {
            QSettings().setValue(kSettingKey, baseName);
            rescan(QString());
        }
    } else {
        qCWarning(lcOrvaneGui()) << "Scheme name refused:" << name;
    }
    setStringOf(m_duplicate, QString());
}

QString OrvaneScheme::takeActionOnSelected(const kiv::refptr<Property>& action) const
{
    const auto trigger = action ? action->getTranslator<TwoStateTranslator>() : nullptr;
    if (!trigger || !trigger->state() || !trigger->editable())
        return QString();
    trigger->sendFalse();
    const QString name = selectedName();
    if (name == QLatin1String(kDefaultScheme) || !isPlainName(name))
        return QString();
    return name;
}

void OrvaneScheme::onDeleteChanged()
{
    const QString name = takeActionOnSelected(m_delete);
    if (name.isEmpty())
        return;
    const QString path = QStringLiteral("%1/%2.scheme").arg(schemesFolder(), name);
    if (QFileInfo::exists(path) && isInsideSchemesFolder(path) && QFile::remove(path))
        rescan(QString());
}

void OrvaneScheme::onApplyChangeChanged()
{
    const QString name = takeActionOnSelected(m_applyChange);
    if (name.isEmpty())
        return;
    writeScheme(QStringLiteral("%1/%2.scheme").arg(schemesFolder(), name));
}
