#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <vector>

// Builds an ID3v2 tag of version 2.2 in memory, frame by frame: three-letter identifiers, three-byte
// sizes. Texts are Latin-1 when they can be, else UTF-16 with a byte-order mark.
class CID3v20 {
public:
    static constexpr const char* kITunesCDDBID = "iTunes_CDDB_IDs";

    CID3v20();

    void AddTitle(const TCFString& text) { AddTextItem(Id("TT2"), text); }
    void AddArtist(const TCFString& text) { AddTextItem(Id("TP1"), text); }
    void AddAlbum(const TCFString& text) { AddTextItem(Id("TAL"), text); }
    void AddComposer(const TCFString& text) { AddTextItem(Id("TCM"), text); }
    void AddGrouping(const TCFString& text) { AddTextItem(Id("TT1"), text); }
    void AddGenre(const TCFString& text) { AddTextItem(Id("TCO"), text); }
    void AddYear(uint32_t year);
    void AddBpm(uint32_t bpm);
    void AddTrackPosition(uint32_t number, uint32_t count);
    void AddDiscPosition(uint32_t number, uint32_t count);
    void AddCompilationPart(bool part);
    void AddComment(const TCFString& description, const TCFString& text);
    void AddComment(const TCFString& text) { AddComment(TCFString(), text); }
    void AddITunesCDDBID(uint32_t trackCount, const TCFString& mediaId, const TCFString& muiId);
    // `id`: three letters and a zero byte.
    void AddTextItem(uint32_t id, const TCFString& text);
    // The tag with its size written; valid until the next frame is added.
    const uint8_t* GetTag(uint32_t& size);

    // Encodes into `out` (room `count` bytes in; the bytes used out): an encoding byte, the text and its
    // terminator.
    static void EncodeString(const TCFString& text, uint8_t* out, uint32_t& count, bool forceUTF16);

    static constexpr uint32_t Id(const char (&letters)[4])
    {
        return uint32_t(uint8_t(letters[0])) << 24 | uint32_t(uint8_t(letters[1])) << 16 |
               uint32_t(uint8_t(letters[2])) << 8;
    }

private:
    void CheckTagSize(size_t length);

    std::vector<uint8_t> fTag;
    uint32_t fUsed = 10;
};
