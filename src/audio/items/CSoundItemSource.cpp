/*
 * Supplies the neutral answers a source gives when it does not override them, plus helpers that
 * file-based sources use for time stamps, tags and display names. A source with its own
 * GetItemName also changes what the default GetDescription returns.
 */
#include "audio/items/CSoundItemSource.h"

#include "audio/files/CSoundFileMetaData.h"
#include "core/Log.h"

TCFString CSoundItemSource::GetItemName() const
{
    return TCFString();
}

void CSoundItemSource::GetDescription(TCFString& name, TCFString& detail) const
{
    name = GetItemName();
    detail = TCFString();
}

bool CSoundItemSource::ChangeSourceTitle(const TCFString&)
{
    return false;
}

bool CSoundItemSource::RequiresFSSpec(const TFSSpec&) const
{
    return false;
}

bool CSoundItemSource::GetMarkers(std::vector<QelMarkerRec>& markers) const
{
    markers.clear();
    return false;
}

uint32_t CSoundItemSource::TimeStampOf(const TFSSpec& file)
{
    return file.GetModificationDate().lowSeconds;
}

void CSoundItemSource::ReadFileTexts(const TFSSpec& file, TCFString& artist, TCFString& title,
                                     TCFString* album)
{
    // Emptied before the file is touched, so old contents of the caller's strings never survive a
    // failure.
    artist = title = TCFString();
    if (album)
        *album = TCFString();
    // Metadata only names the item: a file whose tags cannot be read is still heard.
    try {
        const CSoundFileMetaData record(file, 0);
        artist = record.artist;
        title = record.title;
        if (album)
            *album = record.album;
    } catch (...) {
        LogCaught();
        // The failure may come after some of the texts were assigned; clearing again gives the
        // caller a full set or none.
        artist = title = TCFString();
        if (album)
            *album = TCFString();
    }
}

TCFString CSoundItemSource::TitleOrFileName(const TCFString& title, const TFSSpec& file)
{
    return title.IsEmpty() ? file.GetName().RemoveSuffix() : title;
}
