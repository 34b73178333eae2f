#include "Orvane/Controller/Database/Jobs/MetaDataUpdateJob.h"

#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include "Files/kivFile.h"
#include "Librarian/Librarian.h"
#include "Librarian/src/Track.h"
#include "Rovuve/Loading/Readers/kivFileIOStream.h"

#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/textidentificationframe.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace
{
enum class Conversion
{
    Text,
    Int,
    Int64
};

struct TrackField
{
    int code;
    const char* attribute; // a category attribute, or null for a column
    Conversion conversion;
};

constexpr TrackField kTrackFields[] = {
    {257, "title", Conversion::Text},    {258, "artist", Conversion::Text},  {259, "album", Conversion::Text},
    {261, "key", Conversion::Int},       {262, "rating", Conversion::Int},   {263, "comment", Conversion::Text},
    {266, nullptr, Conversion::Int},     {267, "genre", Conversion::Text},   {268, nullptr, Conversion::Int},
    {269, "label", Conversion::Text},    {270, "composer", Conversion::Text}, {271, "remixer", Conversion::Text},
    {292, nullptr, Conversion::Int64},
};

const TrackField* trackField(int code)
{
    for (const TrackField& field : kTrackFields)
        if (field.code == code)
            return &field;
    return nullptr;
}

const char* frameOf(int code)
{
    switch (code) {
    case 5:
        return "TBPM";
    case 6:
        return "TKEY";
    case 14:
        return "TPUB";
    case 15:
        return "TCOM";
    case 16:
        return "TPE4";
    default:
        return nullptr;
    }
}

TagLib::String tagText(const QVariant& value)
{
    return TagLib::String(value.toString().toUtf8().constData(), TagLib::String::UTF8);
}

bool unsignedOf(const QVariant& value, unsigned& out)
{
    bool ok = false;
    out = value.isValid() && !value.isNull() ? value.toUInt(&ok) : 0;
    return ok;
}
} // namespace

MetaDataUpdateJob::MetaDataUpdateJob(std::shared_ptr<kivFileFactory> fileFactory,
                                     std::shared_ptr<librarian::Librarian> library, QList<Target> targets,
                                     int metaDataField, QVariant value)
    : LibrarianJob(library)
    , m_files(fileFactory ? std::move(fileFactory) : std::make_shared<kivFileFactory>())
    , m_targets(std::move(targets))
    , m_field(metaDataField)
    , m_value(std::move(value))
{
}

MetaDataUpdateJob::~MetaDataUpdateJob() = default;

bool MetaDataUpdateJob::updateTrack(qint64 trackId)
{
    auto track = librarian()->getTrack(trackId);
    if (track && track->row().isExternalTrack.value())
        track = librarian()->getOriginTrack(track);
    if (!track) {
        qCWarning(lcJobsDatabase()) << "Failed to retrieve referenced track for universal id:" << trackId;
        return false;
    }
    const TrackField* field = trackField(m_field);
    if (!field || !m_value.isValid())
        return false;
    librarian::TrackRow row = track->row();
    bool ok = false;
    switch (field->conversion) {
    case Conversion::Text:
        ok = m_value.canConvert<QString>();
        if (ok)
            row.setText(field->attribute, m_value.toString().toStdString());
        break;
    case Conversion::Int: {
        const int number = m_value.isNull() ? 0 : m_value.toInt(&ok);
        if (!ok)
            break;
        if (field->attribute)
            row.category(field->attribute).set(number);
        else if (m_field == 266)
            row.playOrder.set(number);
        else
            row.year.set(number);
        break;
    }
    case Conversion::Int64: {
        const qlonglong number = m_value.isNull() ? 0 : m_value.toLongLong(&ok);
        if (ok)
            row.fileBytes.set(number);
        break;
    }
    }
    if (!ok)
        return false;
    const auto& packed = row.category("isPacked");
    const auto& marked = row.category("hasMetadataOfPackedTrackChanged");
    const auto flag = [](const librarian::CategoryValue& value) {
        const bool* on = std::get_if<bool>(&value.value());
        return !value.isNull() && on && *on;
    };
    if (flag(packed) && !flag(marked))
        row.category("hasMetadataOfPackedTrackChanged").set(true);
    track->setRow(row);
    const int rc = track->update(true);
    if (rc != 0)
        qCWarning(lcJobsDatabase()) << "Failed updating meta data for universal id:" << trackId << ", error code"
                                    << rc;
    return rc == 0;
}

namespace
{
// Copies the file byte for byte into `copy`, flushed to the drive.
bool copyInto(const QString& path, QTemporaryFile& copy)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunkBytes = 1 << 20;
    QByteArray chunk;
    while (!source.atEnd()) {
        chunk = source.read(kChunkBytes);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            return false;
        if (copy.write(chunk) != chunk.size())
            return false;
    }
    return copy.flush() && ::fsync(copy.handle()) == 0;
}
} // namespace

bool MetaDataUpdateJob::writeTags(const QString& path)
{
    kiv::refptr<kivFile> file = m_files->createFile(path.toUtf8().constData(), kivFileFactory::kAllowWrapper);
    if (!file || !file->open(kivFile::kRead | kivFile::kWrite | kivFile::kNoTruncate))
        return false;
    const bool saved = writeTagsTo(file);
    file->close();
    return saved;
}

bool MetaDataUpdateJob::writeTagsTo(const kiv::refptr<kivFile>& file)
{
    kivFileIOStream stream(file);
    TagLib::FileRef reference(&stream);
    if (reference.isNull() || !reference.tag())
        return false;
    TagLib::Tag* tag = reference.tag();
    TagLib::ID3v2::Tag* id3 = nullptr;
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(reference.file());
    if (mpeg)
        id3 = mpeg->ID3v2Tag(true);
    else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(reference.file()))
        id3 = flac->ID3v2Tag(true);

    bool written = true;
    unsigned number = 0;
    switch (m_field) {
    case 1:
        tag->setArtist(tagText(m_value));
        break;
    case 2:
        tag->setTitle(tagText(m_value));
        break;
    case 3:
        tag->setAlbum(tagText(m_value));
        break;
    case 4:
        written = unsignedOf(m_value, number);
        if (written)
            tag->setTrack(number);
        break;
    case 8:
        tag->setGenre(tagText(m_value));
        break;
    case 10:
        tag->setComment(tagText(m_value));
        break;
    case 13:
        written = unsignedOf(m_value, number);
        if (written)
            tag->setYear(number);
        break;
    default:
        if (const char* frame = frameOf(m_field); frame && id3) {
            const TagLib::ByteVector id(frame);
            const TagLib::ID3v2::FrameList frames = id3->frameListMap()[id];
            if (!frames.isEmpty()) {
                frames.front()->setText(tagText(m_value));
            } else {
                auto* made = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
                made->setText(tagText(m_value));
                id3->addFrame(made);
            }
        } else {
            written = false;
        }
        break;
    }
    if (!written)
        return false;
    return mpeg ? mpeg->save(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2) : reference.save();
}

bool MetaDataUpdateJob::updateFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    // TagLib rewrites a file in place, moving the audio behind a grown tag: a
    // write that fails half-way (a full drive, a pulled stick) would leave a
    // damaged track. The tags go into a copy beside the file, which replaces
    // it in one rename only once it is complete.
    QTemporaryFile copy(info.absolutePath() + QStringLiteral("/.orvane-tags-XXXXXX.") + info.suffix());
    copy.setAutoRemove(true);
    if (!copy.open() || !copyInto(path, copy)) {
        qCWarning(lcJobsDatabase()) << "Unable to copy file for writing tags:" << path;
        return false;
    }
    copy.setPermissions(QFile(path).permissions());
    const QString copyPath = copy.fileName();
    copy.close();
    if (!writeTags(copyPath)) {
        qCWarning(lcJobsDatabase()) << "Unable to write tags:" << path;
        return false;
    }
    {
        QFile written(copyPath);
        if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0) {
            qCWarning(lcJobsDatabase()) << "Unable to write tags:" << path;
            return false;
        }
    }
    if (::rename(QFile::encodeName(copyPath).constData(), QFile::encodeName(path).constData()) != 0) {
        qCWarning(lcJobsDatabase()) << "Unable to replace file with its retagged copy:" << path;
        return false;
    }
    copy.setAutoRemove(false);
    return true;
}

void MetaDataUpdateJob::run(ThreadWeaver::JobPointer self)
{
    registerAllDrives();
    reportProgress(self, 0.0f);
    int failedFiles = 0;
    const int count = m_targets.size();
    for (int k = 0; k < count; ++k) {
        if (isAbortRequested()) {
            setStatus(Status_Aborted);
            return;
        }
        const Target& target = m_targets.at(k);
        if (const qint64* id = std::get_if<qint64>(&target)) {
            if (updateTrack(*id)) {
                setStatus(Status_Success);
            } else {
                setJobError(QStringLiteral("Metadata update"), QStringLiteral("Failed"));
                setStatus(Status_Failed);
            }
        } else if (!updateFile(std::get<QString>(target))) {
            ++failedFiles;
        }
        reportProgressMessage(self, QStringLiteral("%1 remaining").arg(count - k));
        reportProgress(self, float(k + 1) / float(count));
    }
    reportProgress(self, 1.0f);
    if (failedFiles > 0) {
        qCWarning(lcJobsDatabase()) << QStringLiteral("Metadata update, failed for %1 tracks, succeeded for %2 tracks")
                                           .arg(failedFiles)
                                           .arg(count - failedFiles);
        setStatus(Status_Failed);
    } else if (status() != Status_Failed) {
        setStatus(Status_Success);
    }
}
