#pragma once
// Selects again the row that was selected in a list when the browser comes
// back to it. The browser's root controller keeps one restorer, saves each
// list's row in it under the list's key (its selected list path) and calls
// checkController when the shown collection changes; the restorer then puts
// the saved row back, once per arrival at a key. Streaming collections keep
// no rows of their own: showing one forgets the last key, so the next return
// to any list restores again.
//
// Threads: main thread, like the controllers it looks at.
// Ownership: a plain QObject of the root controller, which outlives it and
// which it only reads (Owner).
#include <QMap>
#include <QObject>
#include <QString>

class AbstractCollectionController;

class IndexRestorer : public QObject
{
    Q_OBJECT

public:
    // What the restorer reads of the browser's root controller.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual AbstractCollectionController* currentCollectionController() const = 0;
        virtual AbstractCollectionController* prepareListController() const = 0;
        // The streaming providers' collection controller, none without them.
        virtual AbstractCollectionController* streamingCollectionController() const = 0;
        // The key of the list shown: its selected list path.
        virtual QString selectedListPath() const = 0;
    };

    explicit IndexRestorer(const Owner& owner, QObject* parent = nullptr);
    ~IndexRestorer() override;

    // The rows to select, by list key; the root controller writes them.
    QMap<QString, int>& savedIndices() { return m_savedIndices; }
    const QString& lastKey() const { return m_lastKey; }

public slots:
    // Looks at the owner's current collection controller: the prepare list
    // restores its row; a streaming collection forgets the last key.
    void checkController();
    // Selects the saved row (row 0 when none is saved) of the list shown,
    // unless it was restored for this key already.
    void restoreIndex();

private:
    const Owner& m_owner;
    QString m_lastKey;
    QMap<QString, int> m_savedIndices;
};
