#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class CBigFile;
class CID3v20;

// The reference of a track of an audio CD, as files store it: 'VAd3', 'TrID', the disc id, the track.
struct CDDBTrackSpec {
    uint32_t signature = 0;
    uint32_t kind = 0;
    uint32_t discId = 0;
    uint32_t track = 0;
};

// The descriptive data of one sound file or CD track, from whichever source the file has: ID3 tags, the
// INFO list or tag chunk of WAVE files, the tag and CD-track chunks of AIFF files, the resources of
// Sound Designer II files, Vorbis comments, ASF descriptions and MPEG-4 metadata. Also writes a record
// into AIFF files as an ID3v2 chunk.
class CSoundFileMetaData {
public:
    // Never throws: what could be read stays, the rest keeps its first value.
    CSoundFileMetaData(const TFSSpec& file, int32_t region);
    CSoundFileMetaData(uint32_t discId, int16_t track);

    // The record's fields as frames of the tag.
    void FillID3(CID3v20& tag) const;
    // Appends the source's record as an ID3v2 chunk to an AIFF file whose chunks end at its end; true
    // when the file was changed.
    static bool AddMetaInfo(const TFSSpec& destination, const TFSSpec& source, int32_t region);
    // The same with a CD track's titles, or the track's reference when there are none yet.
    static bool AddMetaInfo(const TFSSpec& destination, uint32_t discId, int16_t track);

    // The title, artist and album of Vorbis comments ("KEY=value", as Ogg and FLAC files hold them); a
    // field given more than once keeps every value, joined as the media tools join them.
    static CSoundFileMetaData OfVorbisComments(std::span<const std::string_view> comments);

    bool FillInfoFromCDTrack(const TFSSpec& file);
    bool FillInfoFromTrackSpec(const CDDBTrackSpec& spec);
    bool FillInfoFromSD2File(const TFSSpec& file, int32_t region);
    bool FillInfoFromID3v1Buffer(const uint8_t* bytes);
    bool FillInfoFromID3v2Buffer(const uint8_t* bytes, int32_t length);
    bool FillInfoFromRIFFFile(CBigFile& file);
    bool FillInfoFromFORMFile(CBigFile& file);
    bool FillInfoFromRIFFList(const uint8_t* bytes, int32_t length);
    bool FillInfoFromFlacFile(CBigFile& file);
    // An APEv2 tag at the end of the file (before an ID3v1 tag, if any), as MP3 files carry one.
    bool FillInfoFromAPETag(CBigFile& file);
    bool TakeAPEItem(std::string_view key, const uint8_t* value, uint32_t size);
    bool FillInfoFromOggVorbisFile(CBigFile& file);
    bool FillInfoFromASFFile(CBigFile& file);
    bool FillInfoFromQuickTimeContainer(CBigFile& file);
    bool FillInfoFromMetaData(const uint8_t* bytes, int32_t length);
    bool FillInfoFromUserData(const uint8_t* bytes, int32_t length);
    // The size of the ID3v2 tag at `offset`, footer included; 0 for none or one that runs past the end.
    static int64_t GetID3Size(CBigFile& file, int64_t offset);
    static TCFString GetUserDataText(const uint8_t* bytes, int32_t length);
    static const uint8_t* FindItem(const uint8_t* bytes, int32_t length, uint32_t type);
    static int64_t FindItem(CBigFile& file, int64_t start, int64_t length, uint32_t type);

    TCFString title, artist, album, composer, grouping, comment, genre, mediaId, muiId, description;
    std::vector<uint8_t> pictureData;
    int32_t pictureSize = 0;
    uint32_t pictureKind = 0;
    uint32_t year = 0;
    uint32_t bpm = 0;
    uint32_t trackNumber = 1;
    bool hasTrackNumber = false;  // whether the file tells trackNumber, rather than its first value
    uint32_t trackCount = 1;
    uint32_t discNumber = 1;
    uint32_t discCount = 1;
    bool compilation = false;

private:
    bool fFrontCover = false;  // whether the picture taken is a front cover
    CSoundFileMetaData() = default;
    void ReadFile(const TFSSpec& file, int32_t region);
    bool TakeVorbisComments(std::span<const uint8_t> block);
    // One comment's title, artist or album; `taken` the fields already given one by the same list.
    bool TakeVorbisText(std::string_view comment, std::vector<TCFString*>& taken);
    // A FLAC PICTURE block's picture: the front cover over any other, else the first. False for none.
    bool TakePictureBlock(std::span<const uint8_t> block);
    void TakePicture(const uint8_t* data, int32_t size, uint32_t kind);
    static bool AppendChunk(const TFSSpec& destination, const std::vector<uint8_t>& chunk);
};
