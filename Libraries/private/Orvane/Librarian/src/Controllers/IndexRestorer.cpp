#include "Librarian/src/Controllers/IndexRestorer.h"

#include "Librarian/src/Controllers/CollectionControllers.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIndexRestorer, "kiv.orvane.controller.indexrestorer", QtWarningMsg)

IndexRestorer::IndexRestorer(const Owner& owner, QObject* parent)
    : QObject(parent)
    , m_owner(owner)
{
}

IndexRestorer::~IndexRestorer() = default;

void IndexRestorer::checkController()
{
    AbstractCollectionController* current = m_owner.currentCollectionController();
    if (current == m_owner.prepareListController())
        restoreIndex();
    else if (current == m_owner.streamingCollectionController())
        m_lastKey.clear();
}

void IndexRestorer::restoreIndex()
{
    const QString key = m_owner.selectedListPath();
    AbstractCollectionController* controller = m_owner.currentCollectionController();
    if (controller && !key.isEmpty() && key != m_lastKey) {
        const int row = m_savedIndices.value(key, 0);
        qCInfo(lcIndexRestorer) << "Restoring index:" << row << "with key:" << key << "of:" << controller;
        controller->setSelectedIndex(row);
    }
    m_lastKey = key;
}
