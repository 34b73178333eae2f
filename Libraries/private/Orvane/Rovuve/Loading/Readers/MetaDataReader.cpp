#include "Rovuve/Loading/Readers/MetaDataReader.h"

#include "Rovuve/Loading/Readers/kivFileIOStream.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace {

QString q(const TagLib::String& s)
{
    return QString::fromStdWString(s.toWString());
}

QString number(long long v)
{
    return v == 0 ? QString() : QString::number(v);
}

QString firstFrameText(const TagLib::ID3v2::Tag& tag, const char* id)
{
    const auto& frames = tag.frameListMap()[id];
    return frames.isEmpty() ? QString() : q(frames.front()->toString());
}

void setIfFound(QString& field, const QString& value)
{
    if (!value.isEmpty())
        field = value;
}

void id3v2Rules(TagLib::ID3v2::Tag& tag, TrackTagInfo& info, int artwork)
{
    setIfFound(info.bpm, firstFrameText(tag, "TBPM"));
    setIfFound(info.key, firstFrameText(tag, "TKEY"));
    setIfFound(info.label, firstFrameText(tag, "TPUB"));
    setIfFound(info.composer, firstFrameText(tag, "TCOM"));
    setIfFound(info.remixer, firstFrameText(tag, "TPE4"));
    for (TagLib::ID3v2::Frame* f : tag.frameListMap()["GEOB"]) {
        auto* geob = dynamic_cast<TagLib::ID3v2::GeneralEncapsulatedObjectFrame*>(f);
        if (!geob || geob->mimeType() != "application/octet-stream")
            continue;
        const TagLib::ByteVector object = geob->object();
        // The DJ program writes "Serato Markers2"; the case does not matter.
        const TagLib::String description = geob->description().upper();
        if (description == "SERATO BEATGRID" && !info.seratoData.hasBeatGrid())
            info.seratoData.decode(3, object.data(), static_cast<int>(object.size()));
        else if (description == "SERATO MARKERS2" && !info.seratoData.hasMarkers())
            info.seratoData.decode(0, object.data(), static_cast<int>(object.size()));
    }
    const auto& comments = tag.frameListMap()["COMM"];
    if (comments.size() > 1) {
        for (TagLib::ID3v2::Frame* f : comments)
            info.comment += "; " + q(f->toString());
    }
    const auto& pictures = tag.frameListMap()["APIC"];
    if (artwork == MetaDataReader::kWithArtwork && !pictures.isEmpty()) {
        if (auto* pic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(pictures.front()))
            info.artwork = MetaDataReader::extractAlbumArt(pic->picture());
    }
    for (TagLib::ID3v2::Frame* f : tag.frameListMap()["TXXX"]) {
        auto* txxx = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(f);
        if (txxx && txxx->description() == "GLOWMARK_ID" && txxx->fieldList().size() >= 2)
            info.lightingId = q(txxx->fieldList()[1]);
    }
}

QString firstValue(const TagLib::PropertyMap& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() || it->second.isEmpty() ? QString() : q(it->second.front());
}

void xiphRules(TagLib::Ogg::XiphComment& comment, TrackTagInfo& info)
{
    const TagLib::PropertyMap map = comment.properties();
    setIfFound(info.bpm, firstValue(map, "BPM"));
    setIfFound(info.key, firstValue(map, "KEY"));
    const QString publisher = firstValue(map, "PUBLISHER");
    setIfFound(info.label, publisher.isEmpty() ? firstValue(map, "ORGANIZATION") : publisher);
    setIfFound(info.composer, firstValue(map, "COMPOSER"));
    setIfFound(info.remixer, firstValue(map, "MIXARTIST"));
    setIfFound(info.lightingId, firstValue(map, "GLOWMARK_ID"));
    for (const auto& [key, values] : comment.fieldListMap()) {
        const int kind = key == "SERATO_MARKERS_V2" ? 2 : key == "SERATO_MARKERS2" ? 1 : -1;
        if (kind < 0)
            continue;
        const QByteArray text = q(values.toString(" ")).toUtf8();
        info.seratoData.decode(kind, text.constData(), text.size());
        break;
    }
}

void mp4Rules(TagLib::MP4::Tag& tag, TrackTagInfo& info, int artwork)
{
    const TagLib::PropertyMap map = tag.properties();
    setIfFound(info.bpm, firstValue(map, "BPM"));
    setIfFound(info.key, firstValue(map, "InitialKey"));
    setIfFound(info.label, firstValue(map, "Publisher"));
    setIfFound(info.composer, firstValue(map, "Composer"));
    const bool keyWasEmpty = info.key.isEmpty();
    bool keyTaken = false;
    for (const auto& [key, item] : tag.itemMap()) {
        const TagLib::StringList strings = item.toStringList();
        if (key == "----:COM.SERATO.DJ:BEATGRID" || key == "----:COM.SERATO.DJ:MARKERSV2") {
            const QByteArray text = q(strings.toString(" ")).toUtf8();
            info.seratoData.decode(key == "----:COM.SERATO.DJ:BEATGRID" ? 4 : 1, text.constData(), text.size());
        } else if (keyWasEmpty && !keyTaken
                   && (key == "WM/INITIALKEY" || key == "----:COM.APPLE.ITUNES:INITIALKEY"
                       || key == "----:COM.APPLE.ITUNES:INITIAL KEY")) {
            if (!strings.isEmpty()) {
                info.key = q(strings.front());
                keyTaken = true;
            }
        } else if (key == "----:COM.GLOWMARK.GLOWMARK:GLOWMARK_ID" && !strings.isEmpty()) {
            info.lightingId = q(strings.front());
        }
    }
    if (artwork == MetaDataReader::kWithArtwork && tag.contains("covr")) {
        const TagLib::MP4::CoverArtList covers = tag.item("covr").toCoverArtList();
        if (!covers.isEmpty())
            info.artwork = MetaDataReader::extractAlbumArt(covers.front().data());
    }
}

} // namespace

void SeratoTagData::decode(int kind, const char* bytes, int size)
{
    if (!bytes || size < 0)
        return;
    payloads.push_back({kind, QByteArray(bytes, size)});
}

bool SeratoTagData::hasBeatGrid() const
{
    for (const Payload& p : payloads)
        if (p.kind == 3 || p.kind == 4)
            return true;
    return false;
}

bool SeratoTagData::hasMarkers() const
{
    for (const Payload& p : payloads)
        if (p.kind == 0 || p.kind == 1 || p.kind == 2)
            return true;
    return false;
}

bool MetaDataReader::readTags(const kiv::refptr<kivFile>& file, TrackTagInfo& info, int artwork)
{
    if (!file || !file->isReadable())
        return false;
    info.fileSize = QString::number(file->size());
    static TagLibDebugListener listener;
    const QString path = QString::fromUtf8(file->fileName());
    info.fileName = path.mid(path.lastIndexOf('/') + 1);
    const int dot = info.fileName.lastIndexOf('.');
    info.fileType = (dot < 0 ? info.fileName : info.fileName.mid(dot + 1)).toUpper();

    kivFileIOStream stream(file);
    std::unique_ptr<TagLib::FileRef> ref;
    for (auto style : {TagLib::AudioProperties::Fast, TagLib::AudioProperties::Average,
                       TagLib::AudioProperties::Accurate}) {
        file->seek(0);
        ref = std::make_unique<TagLib::FileRef>(&stream, true, style);
        if (!ref->isNull())
            break;
    }
    if (ref->isNull())
        return false;
    if (TagLib::Tag* tag = ref->tag()) {
        info.artist = q(tag->artist());
        info.title = q(tag->title());
        info.album = q(tag->album());
        info.trackNumber = number(tag->track());
        info.genre = q(tag->genre());
        info.year = number(tag->year());
        info.comment = q(tag->comment());
    }
    TagLib::File* f = ref->file();
    // A WAV file's tag is its ID3v2 chunk; most programs write the RIFF INFO
    // list instead, which fills what the ID3v2 chunk leaves empty.
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(f); wav && wav->hasInfoTag()) {
        TagLib::RIFF::Info::Tag* riff = wav->InfoTag();
        setIfFound(info.artist, info.artist.isEmpty() ? q(riff->artist()) : QString());
        setIfFound(info.title, info.title.isEmpty() ? q(riff->title()) : QString());
        setIfFound(info.album, info.album.isEmpty() ? q(riff->album()) : QString());
        setIfFound(info.genre, info.genre.isEmpty() ? q(riff->genre()) : QString());
        setIfFound(info.comment, info.comment.isEmpty() ? q(riff->comment()) : QString());
        setIfFound(info.year, info.year.isEmpty() ? number(riff->year()) : QString());
        setIfFound(info.trackNumber, info.trackNumber.isEmpty() ? number(riff->track()) : QString());
    }
    if (TagLib::AudioProperties* p = ref->audioProperties()) {
        info.length = number(p->lengthInSeconds());
        info.bitrate = number(p->bitrate());
        info.sampleRate = number(p->sampleRate());
        info.channels = number(p->channels());
        if (auto* mp4 = dynamic_cast<TagLib::MP4::Properties*>(p))
            info.codec = mp4->codec() == TagLib::MP4::Properties::AAC    ? "AAC"
                         : mp4->codec() == TagLib::MP4::Properties::ALAC ? "ALAC"
                                                                         : info.codec;
        if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::Properties*>(p))
            info.bitDepth = number(wav->bitsPerSample());
        if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::Properties*>(p)) {
            info.bitDepth = number(aiff->bitsPerSample());
            if (!aiff->compressionType().isEmpty())
                info.codec = "AIFFC";
        }
        if (auto* mpeg = dynamic_cast<TagLib::MPEG::Properties*>(p))
            info.codec = QString::number(mpeg->layer());
    }
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(f)) {
        if (aiff->hasID3v2Tag())
            id3v2Rules(*aiff->tag(), info, artwork);
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(f)) {
        if (wav->hasID3v2Tag())
            id3v2Rules(*wav->ID3v2Tag(), info, artwork);
    } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(f)) {
        if (mpeg->hasID3v2Tag())
            id3v2Rules(*mpeg->ID3v2Tag(), info, artwork);
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(f)) {
        if (artwork == kWithArtwork && !flac->pictureList().isEmpty())
            info.artwork = extractAlbumArt(flac->pictureList().front()->data());
        if (flac->hasID3v2Tag())
            id3v2Rules(*flac->ID3v2Tag(), info, artwork);
        if (flac->hasXiphComment())
            xiphRules(*flac->xiphComment(), info);
    } else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(f)) {
        if (TagLib::Ogg::XiphComment* comment = vorbis->tag()) {
            if (artwork == kWithArtwork && !comment->pictureList().isEmpty())
                info.artwork = extractAlbumArt(comment->pictureList().front()->data());
            xiphRules(*comment, info);
        }
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(f)) {
        if (TagLib::MP4::Tag* tag = mp4->tag())
            mp4Rules(*tag, info, artwork);
    }
    return true;
}

QByteArray MetaDataReader::extractAlbumArt(const TagLib::ByteVector& data)
{
    if (data.size() > static_cast<unsigned>(kMaxArtworkBytes)) {
        qWarning() << "static QByteArray MetaDataReader::extractAlbumArt(const TagLib::ByteVector&)"
                   << "album artwork is too large";
        return {};
    }
    QByteArray bytes = QByteArray::fromRawData(data.data(), static_cast<int>(data.size()));
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    const QSize declared = reader.size();
    if (!declared.isValid())
        return {};
    if (qint64(declared.width()) * declared.height() > kMaxArtworkPixels) {
        qWarning() << "static QByteArray MetaDataReader::extractAlbumArt(const TagLib::ByteVector&)"
                   << "album artwork is too large" << declared;
        return {};
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    const QImage scaled = image.height() > image.width() ? image.scaledToHeight(kArtworkSide, Qt::FastTransformation)
                                                         : image.scaledToWidth(kArtworkSide, Qt::FastTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, "jpg");
    return out;
}
