#pragma once
// What the skin's library pane lists on its left: the library's drives and,
// below each, its crates (as a tree), playlists and history lists. The
// collection controller shows the tracks of whichever the user picks; this
// object only names them.
//
// Threads: GUI thread. The lists of a drive are read from its databases when
// the pane asks (a drive holds a few hundred lists at most, read in one
// statement per level), never from a worker.
// Ownership: a child of the view; it holds the library, never a drive.
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace librarian
{
class Librarian;
}

class LibrarySources : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList drives READ drives NOTIFY changed)

public:
    LibrarySources(std::shared_ptr<librarian::Librarian> library, QString internalRoot, QObject* parent = nullptr);

    // One map per drive: "root", "name" and "internal", the internal drive first.
    QVariantList drives() const;
    // The lists of the drive at that root, in the order the pane shows them:
    // crates (depth-first, each followed by the crates below it), then
    // playlists, then history lists. Each map has "kind" ("crate",
    // "playlist", "history"), "title", "depth", "names" (the crate path from
    // the top) and "listId" (the universal id a playlist is browsed by).
    Q_INVOKABLE QVariantList listsOf(const QString& root) const;
    // A short name to show for a drive.
    Q_INVOKABLE QString nameOf(const QString& root) const;

public slots:
    // Drives came or went, or lists changed: the pane reads again.
    void refresh() { emit changed(); }

signals:
    void changed();

private:
    std::shared_ptr<librarian::Librarian> m_library;
    QString m_internalRoot;
};
