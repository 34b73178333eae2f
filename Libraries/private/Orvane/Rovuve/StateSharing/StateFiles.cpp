#include "Rovuve/StateSharing/StateFiles.h"

#include "Rovuve/StateMap/ChildListPayload.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMapLogging.h"
#include "Rovuve/StateMap/Translator.h"
#include "Rovuve/StateMap/TranslatorFactory.h"
#include "kivUtils/ThreadAffinity.h"
#include "kivUtils/VersionCompare.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <climits>
#include <cmath>

namespace {

constexpr char kInfoKey[] = "info";
constexpr char kVersionKey[] = "version";
constexpr char kDataKey[] = "data";
constexpr char kTypeKey[] = "type";
constexpr char kChildOrderKey[] = "childorder";
constexpr char kChildrenKey[] = "children";
constexpr char kChildrenSuffix[] = "children";
constexpr char kPropertyTypeName[] = "Property";
// A stored type is read as floor(value + 0.1), so 7.95 reads as 8.
constexpr double kTypeRounding = 0.1;
constexpr int kRestoreChildren = 0x01;

// A number that an int cannot hold (1e300, NaN) names no type: converting it
// would be undefined.
bool fitsInt(double number)
{
    return number >= double(INT_MIN) && number < double(INT_MAX) + 1.0;
}

QString typeTextOf(const QJsonValue& type)
{
    if (type.isString())
        return type.toString();
    if (type.isDouble()) {
        const double rounded = std::trunc(type.toDouble() + kTypeRounding);
        return fitsInt(rounded) ? QString::number(int(rounded)) : QString();
    }
    return QString();
}

kiv::refptr<Translator> childListOf(StateMap& map, const std::string& nodePath)
{
    const kiv::refptr<Property> children = map.getProperty(nodePath + "/" + kChildrenSuffix);
    const kiv::refptr<Translator> translator = children->getTranslator();
    return translator && translator->type() == StateType::ChildList ? translator : kiv::refptr<Translator>();
}

void addChildName(const kiv::refptr<Translator>& list, const QString& name, const QString& type)
{
    const QByteArray nameBytes = name.toUtf8();
    const QByteArray typeBytes = type.toUtf8();
    list->sendRequest(ChildListPayload::makeAddRequest(nameBytes.constData(),
                                                       typeBytes.isEmpty() ? nullptr : typeBytes.constData()));
}

void removeChildName(const kiv::refptr<Translator>& list, const QString& name)
{
    const int index = ChildListPayload::indexOf(list->stateSnapshot(), name.toUtf8().constData());
    if (index >= 0)
        list->sendRequest(ChildListPayload::makeRemoveRequest(index));
}

} // namespace

bool stateTypeHasJsonForm(int type)
{
    switch (type) {
    case StateType::ChildList:
    case StateType::Ping:
    case StateType::Buffer:
    case StateType::LockFreeRingBuffer:
    case StateType::NoTranslator:
        return false;
    default:
        return type >= 0 && type <= StateType::LastValueKind;
    }
}

void StateRestoreProgress::report(const QString&, float) {}

// --- StateSerializer ----------------------------------------------------------

StateSerializer::StateSerializer(kiv::refptr<StateMap> map, StateWriteFilter* filter)
    : m_map(std::move(map))
    , m_filter(filter)
{
    kiv::assertMainThread("StateSerializer");
}

StateSerializer::~StateSerializer() = default;

bool StateSerializer::writeFile(const QString& fileName, const QStringList& paths, const QString& version)
{
    if (paths.isEmpty() || !m_map)
        return false;
    QJsonObject data;
    bool written = false;
    for (const QString& path : paths)
        written = writeEntry(data, path.toStdString(), QString());
    if (!written)
        return false;
    QJsonObject info;
    info.insert(QLatin1String(kVersionKey), version);
    QJsonObject root;
    root.insert(QLatin1String(kInfoKey), info);
    root.insert(QLatin1String(kDataKey), data);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    // Written beside the target and renamed over it: a crash or a full drive
    // leaves the previous file, never half of a new one.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStateMap).noquote() << "Cannot write state file" << fileName << ":" << file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcStateMap).noquote() << "Cannot write state file" << fileName << ":" << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool StateSerializer::writeEntry(QJsonObject& parent, const std::string& path, const QString& typeName)
{
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    QString key = QString::fromStdString(slash == std::string::npos ? trimmed : trimmed.substr(slash + 1));
    if (key.isEmpty())
        key = QStringLiteral("/");
    if (writeProperty(parent, path, key))
        return true;
    return writeNode(parent, path, typeName, key);
}

bool StateSerializer::writeProperty(QJsonObject& parent, const std::string& path, const QString& key)
{
    const size_t slash = path.rfind('/');
    const std::string propertyPath = slash == std::string::npos ? path : path.substr(0, slash);
    if (!m_map->hasProperty(propertyPath))
        return false;
    const kiv::refptr<Property> property = m_map->getProperty(propertyPath);
    State state = property->getState();
    if (m_filter)
        state = m_filter->filter(propertyPath, state);
    const kiv::refptr<Translator> translator = property->getTranslator();
    if (!translator)
        return true;
    if (!stateTypeHasJsonForm(state.type)) {
        // Live data (pings, buffers, rings) has no file form: skipped, so
        // that one such property does not cost the whole file.
        qCDebug(lcStateMap).noquote() << "Not saving" << QString::fromStdString(propertyPath) << "of type"
                                      << state.type;
        return true;
    }
    QJsonObject object;
    translator->toJson(object, state);
    object.insert(QLatin1String(kTypeKey), state.type);
    parent.insert(key, object);
    return true;
}

bool StateSerializer::writeNode(QJsonObject& parent, const std::string& path, const QString& typeName,
                                const QString& key)
{
    const std::string childrenPath = path + kChildrenSuffix;
    if (!m_map->hasProperty(childrenPath))
        return true;
    const State list = m_map->getProperty(childrenPath)->getState();
    if (list.type != StateType::ChildList)
        return false;
    QJsonObject node;
    if (!typeName.isEmpty())
        node.insert(QLatin1String(kTypeKey), typeName);
    const std::vector<ChildListPayload::Entry> entries = ChildListPayload::entries(list);
    QJsonArray order;
    for (const ChildListPayload::Entry& entry : entries)
        order.append(QString::fromUtf8(entry.name ? entry.name : ""));
    node.insert(QLatin1String(kChildOrderKey), order);
    QJsonObject children;
    for (const ChildListPayload::Entry& entry : entries) {
        const std::string name = entry.name ? entry.name : "";
        const QString childType = QString::fromUtf8(entry.type ? entry.type : "");
        if (!writeEntry(children, path + name + "/", childType))
            return false;
    }
    if (!children.isEmpty())
        node.insert(QLatin1String(kChildrenKey), children);
    parent.insert(key, node);
    return true;
}

// --- StateDeSerializer --------------------------------------------------------

StateDeSerializer::StateDeSerializer(kiv::refptr<StateMap> map, const QString& applicationVersion)
    : m_map(std::move(map))
    , m_applicationVersion(applicationVersion)
{
    kiv::assertMainThread("StateDeSerializer");
}

StateDeSerializer::~StateDeSerializer() = default;

bool StateDeSerializer::load(const QJsonObject& fileObject)
{
    if (!m_applicationVersion.isEmpty()) {
        const QJsonObject info = fileObject.value(QLatin1String(kInfoKey)).toObject();
        if (info.isEmpty())
            return false;
        m_fileVersion = info.value(QLatin1String(kVersionKey)).toString();
        if (compareVersions(m_applicationVersion, m_fileVersion) > 0)
            return false;
    }
    m_loaded = true;
    m_file = fileObject;
    m_data = fileObject.value(QLatin1String(kDataKey)).toObject();
    m_current = m_data;
    return true;
}

void StateDeSerializer::clear()
{
    m_rootPath.clear();
    m_fileVersion.clear();
    m_file = QJsonObject();
    m_currentKey.clear();
    m_current = QJsonObject();
    m_data = QJsonObject();
}

QJsonObject StateDeSerializer::findSubObject(const QJsonObject& data, const QString& path)
{
    if (data.isEmpty())
        return QJsonObject();
    QString text = path;
    if (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const int slash = text.indexOf(QLatin1Char('/'));
    QString first = slash >= 1 ? text.left(slash) : text;
    const QString rest = slash >= 1 ? text.mid(slash) : QString();
    if (first.isEmpty())
        first = path;
    if (!data.contains(first))
        return QJsonObject();
    const QJsonObject member = data.value(first).toObject();
    if (rest.isEmpty())
        return member;
    return findSubObject(member.value(QLatin1String(kChildrenKey)).toObject(), rest);
}

std::string StateDeSerializer::relativeToRoot(const std::string& path) const
{
    if (m_rootPath.empty())
        return path;
    const size_t at = path.find(m_rootPath);
    return at == std::string::npos ? path : path.substr(at + m_rootPath.size());
}

bool StateDeSerializer::lookupStoredValue(const std::string& path, const State& defaultState)
{
    if (!m_loaded)
        return false;
    const QString relative = QString::fromStdString(relativeToRoot(path));
    const QJsonObject object = m_currentKey.isEmpty()
        ? findSubObject(m_data, relative)
        : findSubObject(m_current.value(QLatin1String(kChildrenKey)).toObject(), relative);
    if (object.isEmpty() || !object.value(QLatin1String(kTypeKey)).isDouble())
        return false;
    return readPropertyAt(object, path, defaultState, false);
}

bool StateDeSerializer::restoreNode(StateNode* node, int flags, void* progress)
{
    return restoreNode(node, flags, static_cast<StateRestoreProgress*>(progress), false);
}

bool StateDeSerializer::restoreNode(StateNode* node, int flags, StateRestoreProgress* progress, bool force)
{
    if (!node || !m_map)
        return false;
    const std::string fullPath = node->getPath();
    const std::string nodePath = relativeToRoot(fullPath);
    const QJsonObject object = findSubObject(m_data, QString::fromStdString(nodePath));
    if (object.isEmpty())
        return false;
    const kiv::refptr<Translator> list = childListOf(*m_map, fullPath);
    QStringList leftover = list ? ChildListPayload::names(list->stateSnapshot()) : QStringList();
    const QJsonObject children = object.value(QLatin1String(kChildrenKey)).toObject();
    if (progress && !(progress->current < progress->total)) {
        progress->current = 0.0f;
        progress->total = float(children.size());
    }
    const QJsonArray order = object.value(QLatin1String(kChildOrderKey)).toArray();
    for (const QJsonValue& entry : order) {
        const QString name = entry.toString();
        const QJsonObject child = children.value(name).toObject();
        if (child.isEmpty())
            continue;
        const QJsonValue type = child.value(QLatin1String(kTypeKey));
        const QString typeText = typeTextOf(type);
        const std::string childName = name.toStdString();
        if (!type.isDouble()) {
            if (progress && progress->current < progress->total && progress->total > 0.0f) {
                progress->report(QCoreApplication::translate("StateDeSerializer", "Reading %1...",
                                                             "Progress in state de-serializer")
                                     .arg(name),
                                 1.0f / progress->total);
            }
            const kiv::refptr<Translator> current = childListOf(*m_map, fullPath);
            if (current && ChildListPayload::indexOf(current->stateSnapshot(), childName.c_str()) < 0)
                addChildName(current, name, typeText);
            if (flags & kRestoreChildren) {
                if (auto* childNode = dynamic_cast<StateNode*>(node->getChild(childName))) {
                    if (m_map->restorer() == this)
                        childNode->restoreState(kRestoreChildren, progress);
                    else
                        restoreNode(childNode, kRestoreChildren, progress, false);
                }
            }
            leftover.removeOne(name);
        } else {
            const std::string relative = nodePath + "/" + childName;
            const State state = m_map->getProperty(fullPath + "/" + childName)->getState();
            readPropertyAt(child, m_rootPath + relative, state, force);
            leftover.removeOne(name);
            const kiv::refptr<Translator> current = childListOf(*m_map, fullPath);
            if (current && ChildListPayload::indexOf(current->stateSnapshot(), childName.c_str()) < 0)
                addChildName(current, name, QLatin1String(kPropertyTypeName));
        }
    }
    for (const QString& name : qAsConst(leftover)) {
        const std::string childName = name.toStdString();
        if (kiv::IObject* childNode = node->getChild(childName)) {
            node->removeChild(childNode);
        } else if (const kiv::refptr<Translator> current = childListOf(*m_map, fullPath)) {
            removeChildName(current, name);
        }
    }
    return true;
}

bool StateDeSerializer::readPropertyAt(const QJsonObject& object, const std::string& path, const State& state,
                                       bool force)
{
    const kiv::refptr<Property> property = m_map->getProperty(path);
    if (!property->getTranslator())
        property->applyFilteredChange(state, true);
    return readProperty(object, path, force);
}

bool StateDeSerializer::readProperty(const QJsonObject& object, const std::string& path, bool force)
{
    const double typeNumber = std::trunc(object.value(QLatin1String(kTypeKey)).toDouble());
    if (!fitsInt(typeNumber)) {
        // An entry is looked up when its property is made and again when its
        // node restores: one line says it.
        if (m_refusedEntries.insert(path).second)
            qCWarning(lcStateMap).noquote() << "State file entry" << QString::fromStdString(path)
                                            << "has a type out of range:" << typeNumber;
        return false;
    }
    const int storedType = int(typeNumber);
    // A file may name any type; kinds without a JSON form are never read.
    if (!stateTypeHasJsonForm(storedType))
        return false;
    const kiv::refptr<Property> property = m_map->getProperty(path);
    State copy = property->getState().copyForWrite();
    if (!((storedType != StateType::NoValue && storedType == copy.type) || force))
        return false;
    const kiv::refptr<TranslatorFactory> factory = m_map->factory();
    if (copy.hasValue()) {
        if (factory)
            factory->resetNonValueFields(copy, copy.writable());
        property->applyFilteredChange(copy, true);
    }
    if (const kiv::refptr<Translator> translator = property->getTranslator()) {
        if (translator->type() != storedType)
            return false;
        translator->resetNonValueRelated();
        translator->fromJson(object);
    } else if (force && factory) {
        property->set(factory->defaultState(storedType), false);
        const kiv::refptr<Translator> created = property->getTranslator();
        if (created && created->type() == storedType)
            created->fromJson(object);
    }
    return true;
}

bool StateDeSerializer::readNode(const QJsonObject& object, const std::string& path)
{
    const kiv::refptr<Property> childrenProperty = m_map->getProperty(path + kChildrenSuffix);
    const int type = childrenProperty->stateType();
    if (type != StateType::ChildList && type != StateType::NoValue)
        return false;
    childrenProperty->applyFilteredChange(State::makeChildList(), true);
    const kiv::refptr<Translator> list = childrenProperty->getTranslator();
    const QJsonArray order = object.value(QLatin1String(kChildOrderKey)).toArray();
    const QJsonObject children = object.value(QLatin1String(kChildrenKey)).toObject();
    for (const QJsonValue& entry : order) {
        const QString name = entry.toString();
        const QJsonObject child = children.value(name).toObject();
        const QJsonValue childType = child.value(QLatin1String(kTypeKey));
        if (list)
            addChildName(list, name, typeTextOf(childType));
        if (!childType.isDouble())
            readNode(child, path + name.toStdString() + "/");
        else
            readProperty(child, path + name.toStdString(), false);
    }
    return true;
}

bool StateDeSerializer::restore(const QJsonObject& fileObject, const QString& key, const std::string& targetPath)
{
    bool result = false;
    if (load(fileObject)) {
        const QJsonObject found = findSubObject(m_data, key);
        if (found.isEmpty()) {
            m_current = m_data;
        } else {
            m_current = found;
            m_currentKey = key;
        }
        // The root of a restore is a node; a property object is outside the
        // format and is refused.
        if (!m_current.value(QLatin1String(kTypeKey)).isDouble()) {
            m_rootPath = targetPath;
            result = readNode(m_current, targetPath);
        }
    }
    clear();
    const kiv::refptr<StateMap> map = m_map;
    if (map && map->restorer() == this)
        map->releaseDeSerializer(); // destroys this object
    return result;
}

StateDeSerializer* loadStateFile(StateMap& map, const QString& applicationVersion, const QString& fileName)
{
    auto owned = std::make_unique<StateDeSerializer>(kiv::refptr<StateMap>(&map), applicationVersion);
    StateDeSerializer* deserializer = owned.get();
    map.installRestorer(std::move(owned));

    QJsonObject fileObject;
    QFile file(fileName);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcStateMap).noquote() << "Cannot read state file" << fileName << ":" << file.errorString();
        } else {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            if (error.error != QJsonParseError::NoError || !document.isObject()) {
                qCWarning(lcStateMap).noquote() << "State file" << fileName << "is not a JSON object ("
                                                << error.errorString() << "at" << error.offset
                                                << "): defaults are kept";
            } else {
                fileObject = document.object();
            }
        }
    }
    if (!deserializer->load(fileObject) && !fileObject.isEmpty()) {
        if (deserializer->fileVersion().isEmpty())
            qCWarning(lcStateMap).noquote() << "State file" << fileName
                                            << "has no \"info\" object with a version: defaults are kept";
        else
            qCWarning(lcStateMap).noquote() << "State file" << fileName << "of version" << deserializer->fileVersion()
                                            << "was written by a newer application: defaults are kept";
    }
    return deserializer;
}
