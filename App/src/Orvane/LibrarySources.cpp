#include "Orvane/LibrarySources.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Lists/ListStructureNode.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace
{
struct Kind
{
    int listType;
    const char* name;
};
constexpr Kind kKinds[] = {{librarian::LIST_TYPE_CRATE, "crate"},
                           {librarian::LIST_TYPE_PLAYLIST, "playlist"},
                           {librarian::LIST_TYPE_HISTORY, "history"}};
// A stored tree that loops is cut here rather than walked forever.
constexpr int kMaxDepth = 32;

void appendNodes(QVariantList& out, const librarian::ListStructureNode& node, const char* kind, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (const librarian::ListStructureNode* child : node.children()) {
        if (!child || !child->list())
            continue;
        const auto& list = *child->list();
        QStringList names;
        for (const std::string& name : list.pathNames())
            names << QString::fromStdString(name);
        QVariantMap entry;
        entry.insert(QStringLiteral("kind"), QString::fromLatin1(kind));
        entry.insert(QStringLiteral("title"), QString::fromStdString(list.title.value()));
        entry.insert(QStringLiteral("depth"), depth);
        entry.insert(QStringLiteral("names"), names);
        entry.insert(QStringLiteral("listId"), QVariant::fromValue<qlonglong>(list.getUniversalId()));
        out << entry;
        appendNodes(out, *child, kind, depth + 1);
    }
}
} // namespace

LibrarySources::LibrarySources(std::shared_ptr<librarian::Librarian> library, QString internalRoot, QObject* parent)
    : QObject(parent)
    , m_library(std::move(library))
    , m_internalRoot(QDir::cleanPath(std::move(internalRoot)))
{
}

QVariantList LibrarySources::drives() const
{
    QVariantList internal;
    QVariantList others;
    if (!m_library)
        return internal;
    for (const auto& device : m_library->devices()) {
        const QString root = QString::fromStdString(device->getRootPath());
        const bool isInternal = QDir::cleanPath(root) == m_internalRoot;
        QVariantMap entry;
        entry.insert(QStringLiteral("root"), root);
        entry.insert(QStringLiteral("name"), nameOf(root));
        entry.insert(QStringLiteral("internal"), isInternal);
        (isInternal ? internal : others) << entry;
    }
    return internal + others;
}

QString LibrarySources::nameOf(const QString& root) const
{
    if (QDir::cleanPath(root) == m_internalRoot)
        return tr("Internal Library");
    const QString name = QFileInfo(QDir::cleanPath(root)).fileName();
    return name.isEmpty() ? root : name;
}

QVariantList LibrarySources::listsOf(const QString& root) const
{
    QVariantList out;
    const auto device = m_library ? m_library->getDeviceForPath(root.toStdString()) : nullptr;
    if (!device)
        return out;
    // The drive's own lists only: its other databases hold other programs'
    // lists, which the pane does not show.
    const auto databases = device->getDatabases();
    if (databases.empty() || !databases.front())
        return out;
    for (const Kind& kind : kKinds) {
        librarian::ListStructureNode tree(nullptr, nullptr);
        if (m_library->getListStructureOfDatabase(kind.listType, databases.front(),
                                                  librarian::ListStructureOrder::ByTitle, &tree)
            == 0)
            appendNodes(out, tree, kind.name, 0);
    }
    return out;
}
