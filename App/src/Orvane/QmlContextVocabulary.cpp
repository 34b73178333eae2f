#include "Orvane/QmlContextVocabulary.h"

#include <QQmlContext>

namespace QmlContextVocabulary
{
const std::vector<Entry>& focusAreas()
{
    static const std::vector<Entry> entries{
        {"FocusAreaCollectionNavigation", QStringLiteral("CollectionNavigation")},
        {"FocusAreaCollections", QStringLiteral("Collections")},
        {"FocusAreaDevices", QStringLiteral("Devices")},
        {"FocusAreaTracklist", QStringLiteral("Tracklist")},
        {"FocusAreaPrepare", QStringLiteral("Prepare")},
        {"FocusAreaFilterBoxes", QStringLiteral("FilterBoxes")},
        {"FocusAreaFilterBoxGenre", QStringLiteral("FilterBoxGenre")},
        {"FocusAreaFilterBoxArtist", QStringLiteral("FilterBoxArtist")},
        {"FocusAreaFilterBoxAlbum", QStringLiteral("FilterBoxAlbum")},
        {"FocusAreaFilterBoxBPM", QStringLiteral("FilterBoxBPM")},
        {"FocusAreaFilterBoxKey", QStringLiteral("FilterBoxKey")},
        {"FocusAreaSearchField", QStringLiteral("SearchField")},
        {"FocusAreaNone", QStringLiteral("None")},
    };
    return entries;
}

const std::vector<Entry>& collections()
{
    static const std::vector<Entry> entries{
        {"CollectionNameCrates", QStringLiteral("Crates")},
        {"CollectionNamePlaylists", QStringLiteral("Playlists")},
        {"CollectionNameITunes", QStringLiteral("iTunes")},
        {"CollectionNameSerato", QStringLiteral("Serato")},
        {"CollectionNameTraktor", QStringLiteral("Traktor")},
        {"CollectionNameRekordBox", QStringLiteral("RekordBox")},
        {"CollectionNameCraylist", QStringLiteral("Craylist")},
        {"CollectionNameFiles", QStringLiteral("Files")},
        {"CollectionNameSearch", QStringLiteral("Search")},
        {"CollectionNameHistory", QStringLiteral("History")},
        {"CollectionNameHotlist", QStringLiteral("Hotlist")},
        {"CollectionNameDevice", QStringLiteral("Devices")},
        {"CollectionNameStreaming", QStringLiteral("Streaming")},
        {"CollectionNameStreamingPlaylists", QStringLiteral("StreamingPlaylists")},
        {"CollectionNameStreamingSearch", QStringLiteral("StreamingSearch")},
        {"CollectionNameStreamingFiles", QStringLiteral("StreamingFiles")},
        {"CollectionCategoryOrvane", QStringLiteral("Orvane")},
        {"CollectionCategoryStreaming", QStringLiteral("Streaming")},
    };
    return entries;
}

const std::vector<Entry>& mimeTypes()
{
    static const std::vector<Entry> entries{
        {"MimeTypeBrowser", QStringLiteral("semicolon-separated-list/Orvane/Browser")},
        {"MimeTypeClip", QStringLiteral("Orvane/Clip")},
        {"MimeTypeDrumPad", QStringLiteral("Orvane/DrumPad")},
        {"MimeTypeLoopRegion", QStringLiteral("Orvane/LoopRegion")},
        {"MimeTypeCue", QStringLiteral("Orvane/Cue")},
        {"MimeTypeTrackDeck", QStringLiteral("Orvane/TrackDeck")},
        {"MimeTypeList", QStringLiteral("Orvane/List/")},
        {"MimeTypeListId", QStringLiteral("Orvane/List/Id")},
        {"MimeTypeListTitle", QStringLiteral("Orvane/List/Title")},
        {"MimeTypeListPath", QStringLiteral("Orvane/List/Path")},
        {"MimeTypeListType", QStringLiteral("Orvane/List/Type")},
        {"MimeTypeListIsFolder", QStringLiteral("Orvane/List/IsFolder")},
        {"MimeTypeListSource", QStringLiteral("Orvane/List/Source")},
        {"MimeTypeListDatabaseType", QStringLiteral("Orvane/List/DatabaseType")},
        {"MimeTypeSource", QStringLiteral("Orvane/Source")},
        {"MimeTypeSourceIndex", QStringLiteral("Orvane/SourceIndex")},
        {"MimeTypeSourceDevice", QStringLiteral("Orvane/SourceDevice")},
        {"MimeTypeSystemFileBrowserFolder", QStringLiteral("Orvane/SystemFileBrowserFolder")},
        {"MimeTypeSystemUriList", QStringLiteral("text/uri-list")},
        {"MimeTypeData", QStringLiteral("Orvane/Data")},
        {"MimeDataSeparator", QStringLiteral(";")},
    };
    return entries;
}

const std::vector<Entry>& contentNames()
{
    static const std::vector<Entry> entries{
        {"FileExtensionJsonDrumDeckSet", QStringLiteral(".jdrumset")},
        {"FileExtensionDrumDeckSet", QStringLiteral(".drumset")},
        {"FileExtensionJsonClipDeckSet", QStringLiteral(".jclipset")},
        {"FileExtensionClipDeckSet", QStringLiteral(".clipset")},
        {"TrackTypeRoleTrackAsString", QStringLiteral("Track")},
        {"TrackTypeRoleDrumSetAsString", QStringLiteral("Drum Set")},
        {"TrackTypeRoleClipSetAsString", QStringLiteral("Clip Set")},
        {"TrackTypeRoleUndefinedAsString", QStringLiteral("Undefined")},
        {"LayerViewModeDynamic", QStringLiteral("Dynamic")},
        {"LayerViewMode2Decks", QStringLiteral("2 Decks")},
        {"LayerViewMode4Decks", QStringLiteral("4 Decks")},
    };
    return entries;
}

void publish(QQmlContext* context)
{
    for (const auto* table : {&focusAreas(), &collections(), &mimeTypes(), &contentNames()})
        for (const Entry& entry : *table)
            context->setContextProperty(QString::fromLatin1(entry.first), entry.second);
}
} // namespace QmlContextVocabulary
