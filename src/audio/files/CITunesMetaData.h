#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <span>
#include <vector>

// The metadata atom of MPEG-4 and QuickTime files: a 'meta' atom holding a 'hdlr' atom and an 'ilst'
// atom of items. Built in one buffer in file order, so that it can be written as it is, or read over a
// buffer from a file. Items are only appended; readers take the first match.
class CITunesMetaData {
public:
    // An empty atom: 'meta', its handler, and an empty item list.
    CITunesMetaData();
    // The atom in `data` when it is valid metadata, copied (`copy`) or read in place; else empty.
    CITunesMetaData(const uint8_t* data, int32_t length, bool copy);

    static bool IsValidMetaData(const uint8_t* data, int32_t length);
    std::span<const uint8_t> GetMetaAtom() const;

    void AddTitle(const TCFString& text) { AddTextItem(Key("\xA9nam"), text); }
    void AddArtist(const TCFString& text)
    {
        AddTextItem(Key("\xA9"
                        "ART"),
                    text);
    }
    void AddAlbum(const TCFString& text)
    {
        AddTextItem(Key("\xA9"
                        "alb"),
                    text);
    }
    void AddComment(const TCFString& text)
    {
        AddTextItem(Key("\xA9"
                        "cmt"),
                    text);
    }
    void AddGenre(const TCFString& text) { AddTextItem(Key("\xA9gen"), text); }
    void AddDescription(const TCFString& text) { AddTextItem(Key("desc"), text); }
    void AddShowTitle(const TCFString& text) { AddTextItem(Key("tvsh"), text); }
    void AddEpisodeTitle(const TCFString& text) { AddTextItem(Key("tven"), text); }
    void AddNetworkName(const TCFString& text) { AddTextItem(Key("tvnn"), text); }
    void AddVideoKind(int32_t kind) { AddIntegerItem(Key("stik"), kind & 0xFF, 1); }
    void AddTextItem(uint32_t key, const TCFString& text);
    void AddIntegerItem(uint32_t key, int64_t value, int32_t bytes);
    void AddBinaryItem(uint32_t key, const void* data, int32_t length);
    // A key of 4 bytes is a plain item; any other is a '----' item with the key as its name space.
    void AddTextItemExtended(std::span<const uint8_t> key, std::span<const uint8_t> name,
                             const TCFString& text);
    void AddUTF8ItemExtended(std::span<const uint8_t> key, std::span<const uint8_t> name, const char* text);
    void AddIntegerItemExtended(std::span<const uint8_t> key, std::span<const uint8_t> name, int64_t value,
                                int32_t bytes);
    void AddRawItemExtended(std::span<const uint8_t> key, std::span<const uint8_t> name, uint32_t type,
                            uint16_t first, uint16_t second, const void* data, int32_t length);

    TCFString GetTitle() const;
    TCFString GetArtist() const
    {
        return GetTextItem(Key("\xA9"
                               "ART"));
    }
    TCFString GetAlbum() const
    {
        return GetTextItem(Key("\xA9"
                               "alb"));
    }
    TCFString GetComposer() const;
    TCFString GetGrouping() const { return GetTextItem(Key("\xA9grp")); }
    TCFString GetComment() const
    {
        return GetTextItem(Key("\xA9"
                               "cmt"));
    }
    TCFString GetGenre() const;
    uint32_t GetYear() const;
    bool GetTrackPosition(uint32_t& number, uint32_t& count) const
    {
        return Position(Key("trkn"), 8, number, count);
    }
    bool GetDiscPosition(uint32_t& number, uint32_t& count) const
    {
        return Position(Key("disk"), 6, number, count);
    }
    bool GetITunesCDDBID(int32_t& tracks, TCFString& mediaId, TCFString& muiId) const;
    TCFString GetTextItem(uint32_t key) const;
    TCFString GetTextItemExtended(std::span<const uint8_t> key, std::span<const uint8_t> name) const;
    bool GetIntegerItem(uint32_t key, int64_t& value) const;
    bool GetIntegerItemExtended(std::span<const uint8_t> key, std::span<const uint8_t> name,
                                int64_t& value) const;
    const uint8_t* GetBinaryItem(uint32_t key, int32_t& length) const;
    // The first 'data' child of the first matching item: its type, two 16-bit fields and bytes.
    const uint8_t* GetRawItemExtended(std::span<const uint8_t> key, std::span<const uint8_t> name,
                                      uint32_t& type, uint16_t& first, uint16_t& second,
                                      int32_t& length) const;

    // "count+media+MUI": the track count and the two identifiers of the CD-information database.
    static bool ParseITunesCDDBID(const TCFString& text, int32_t& tracks, TCFString& mediaId,
                                  TCFString& muiId);
    // UTF-16 to UTF-8 with a terminator in `out` (room `size`); surrogate pairs become one character, a
    // lone surrogate U+FFFD. The bytes written before the terminator.
    static int32_t UTF16LEToUTF8(const uint8_t* units, int32_t count, char* out, int32_t size);
    static int32_t UTF16BEToUTF8(const uint8_t* units, int32_t count, char* out, int32_t size);

    static constexpr uint32_t Key(const char* four)
    {
        return uint32_t(uint8_t(four[0])) << 24 | uint32_t(uint8_t(four[1])) << 16 |
               uint32_t(uint8_t(four[2])) << 8 | uint32_t(uint8_t(four[3]));
    }

private:
    bool Position(uint32_t key, int32_t size, uint32_t& number, uint32_t& count) const;
    const uint8_t* Data() const { return fOwned ? fBuffer.data() : fForeign; }
    int32_t Length() const { return fOwned ? int32_t(fBuffer.size()) : fForeignLength; }
    void MakeEmpty();

    std::vector<uint8_t> fBuffer;
    const uint8_t* fForeign = nullptr;
    int32_t fForeignLength = 0;
    bool fOwned = true;
};
