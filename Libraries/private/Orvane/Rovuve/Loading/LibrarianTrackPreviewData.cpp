#include "Rovuve/Loading/LibrarianTrackPreviewData.h"

#include "Rovuve/Loading/LibrarianTrackDataTrackChangeObserver.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lcTrackDataDatabase)

namespace
{
template <class Column>
QByteArray uncompressedColumn(const Column& column)
{
    const auto& blob = column.value();
    return qUncompress(QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<int>(blob.size())));
}
} // namespace

LibrarianTrackPreviewData::LibrarianTrackPreviewData(int64_t universalId,
                                                     std::shared_ptr<librarian::Librarian> librarian,
                                                     const QString& path, std::shared_ptr<kivFileFactory> fileFactory)
    : ITrackData(path, std::move(fileFactory))
    , m_librarian(std::move(librarian))
    , m_observer(std::make_shared<LibrarianTrackDataTrackChangeObserver>())
    , m_cueData(new CueData)
    , m_universalId(universalId)
{
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread()) {
        moveToThread(app->thread());
        m_cueData->moveToThread(app->thread());
    }
    load();
    if (m_librarian && m_librarian->notifier())
        m_observer->subscribe(*m_librarian->notifier());
    connect(m_observer.get(), &LibrarianTrackDataTrackChangeObserver::performanceDataChanged, this,
            &LibrarianTrackPreviewData::onPerformanceDataChanged, Qt::QueuedConnection);
}

LibrarianTrackPreviewData::~LibrarianTrackPreviewData()
{
    disconnect(m_cueData, nullptr, nullptr, nullptr);
    disconnect(this, nullptr, nullptr, nullptr);
    m_observer.reset();
    delete m_cueData;
}

bool LibrarianTrackPreviewData::load()
{
    const auto row = m_librarian ? m_librarian->getOrCreatePerformanceData(m_universalId) : nullptr;
    if (!row)
        return false;
    if (!row->highResolutionWaveFormData.isNull()) {
        m_highResolution = HighResolutionWaveform();
        readHighResolutionWaveChunk(m_highResolution, uncompressedColumn(row->highResolutionWaveFormData));
    }
    if (!row->overviewWaveFormData.isNull()) {
        m_overview = OverviewWaveform();
        readOverviewWaveChunk(m_overview, uncompressedColumn(row->overviewWaveFormData));
    }
    if (!row->quickCues.isNull() && !row->quickCues.value().empty()) {
        try {
            CueData::fromByteArray(*m_cueData, uncompressedColumn(row->quickCues));
        } catch (const std::length_error& error) {
            qCWarning(lcTrackDataDatabase) << error.what();
            CueData* old = m_cueData;
            m_cueData = new CueData;
            m_cueData->moveToThread(thread());
            old->deleteLater();
        }
    }
    // The overview's total count of entries over the whole track.
    m_lengthInSamples = static_cast<uint64_t>(static_cast<double>(static_cast<uint32_t>(m_overview.totalEntryCount)) *
                                              m_overview.samplesPerEntry);
    return true;
}

void LibrarianTrackPreviewData::onPerformanceDataChanged(int64_t universalId, bool)
{
    if (universalId == m_universalId && load())
        emit cueDataChanged();
}
