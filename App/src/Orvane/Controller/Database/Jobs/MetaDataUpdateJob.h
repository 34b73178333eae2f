#pragma once

#include "Orvane/Controller/Database/Jobs/Job.h"

#include "kivUtils/Refcounted.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <variant>

class kivFile;
class kivFileFactory;

// Writes one edited field, either into the library rows of tracks (by
// universal id; the field is a browser column code such as 257 title) or
// into the tags of files (by path; the field is a tag code such as 2
// title). A track that is a packed copy is marked as having changed
// metadata, so that its source learns of the edit at the next sync.
//
// Ends Failed (with a report for the user) when a target failed; the other
// targets are still written. A file whose tags cannot be written keeps its
// old bytes.
class MetaDataUpdateJob : public LibrarianJob
{
public:
    using Target = std::variant<QString, qint64>;

    MetaDataUpdateJob(std::shared_ptr<kivFileFactory> fileFactory, std::shared_ptr<librarian::Librarian> library,
                      QList<Target> targets, int metaDataField, QVariant value);
    ~MetaDataUpdateJob() override;

protected:
    void run(ThreadWeaver::JobPointer self) override;

private:
    bool updateTrack(qint64 trackId);
    // Writes the tags into a complete copy that then replaces the file; the
    // file is never changed in place.
    bool updateFile(const QString& path);
    bool writeTags(const QString& path);
    bool writeTagsTo(const kiv::refptr<kivFile>& file);

    std::shared_ptr<kivFileFactory> m_files;
    QList<Target> m_targets;
    int m_field;
    QVariant m_value;
};
