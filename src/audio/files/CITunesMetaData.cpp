/*
 * Reads and extends an iTunes-style 'meta' atom held as one flat block, either a private copy or
 * the caller's own memory. Lookups start at ItemList, which checks the outer atom and finds
 * 'ilst'; GetRawItemExtended then walks the items, and the typed getters interpret the payload it
 * points to. Adding works the other way: the typed Add methods turn a value into bytes, and
 * AddRawItemExtended appends them and corrects the two enclosing sizes. Atom sizes are big-endian
 * and count their own eight-byte header.
 */
#include "audio/files/CITunesMetaData.h"

#include "audio/files/TMP3_TagInformation.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kMeta = CITunesMetaData::Key("meta");
constexpr uint32_t kIlst = CITunesMetaData::Key("ilst");
constexpr uint32_t kData = CITunesMetaData::Key("data");
constexpr uint32_t kMean = CITunesMetaData::Key("mean");
constexpr uint32_t kName = CITunesMetaData::Key("name");
constexpr uint32_t kFree = CITunesMetaData::Key("----");
// Cap on the whole atom, 256 MiB, which keeps the sizes and offsets taken from it within int32_t.
constexpr int32_t kMostMeta = 0x10000000;
constexpr int32_t kTextBytes = 4096;

uint32_t Big32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PutBig32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// The child of `type` among the atoms from `start` to `end`, each at least `least` bytes; -1 for none.
int64_t FindChild(const uint8_t* data, int64_t start, int64_t end, uint32_t type, int64_t least = 8)
{
    for (int64_t at = start; at + 8 <= end;) {
        const int64_t size = Big32(data + at);
        // A size below `least` ends the search: a zero size would otherwise keep `at` in place for
        // ever, and a size past `end` would lead reads out of the block. The offset returned
        // counts from `data`, not from `start`.
        if (size < least || at + size > end)
            return -1;
        if (Big32(data + at + 4) == type)
            return at;
        at += size;
    }
    return -1;
}

// The offset of 'ilst' in a checked 'meta' atom; -1 when the atom is not one.
int64_t ItemList(const uint8_t* data, int64_t length, int32_t smallest)
{
    if (!data || length < 8)
        return -1;
    const int64_t size = Big32(data);
    // Children start at 12, after size, type and a four-byte field that must be zero. The test for
    // 12 bytes stands before the read at offset 8, so a truncated atom is refused without reading
    // beyond it. Bytes after `size` are allowed and ignored.
    if (size < smallest || size > kMostMeta || size > length || Big32(data + 4) != kMeta || length < 12 ||
        Big32(data + 8) != 0)
        return -1;
    return FindChild(data, 12, size, kIlst);
}

std::span<const uint8_t> Bytes(const char* text)
{
    return {reinterpret_cast<const uint8_t*>(text), std::strlen(text)};
}

// Puts the key in the byte order it has in the atom, so four-letter keys and longer ones can go
// through the same span parameters. The span points into `storage`, which has to live as long as
// the span is used.
std::span<const uint8_t> KeyBytes(const uint32_t& key, uint8_t (&storage)[4])
{
    PutBig32(storage, key);
    return {storage, 4};
}

// A four-byte key equal to the item's type matches at once when no name is asked for. Otherwise a
// '----' item is identified by its 'mean' child and, when a name is given, by its 'name' child
// too.
bool Matches(const uint8_t* data, int64_t item, int64_t size, std::span<const uint8_t> key,
             std::span<const uint8_t> name)
{
    if (size < 8)
        return false;
    const uint32_t type = Big32(data + item + 4);
    const bool plain = key.size() == 4 && type == Big32(key.data());
    if (plain && name.empty())
        return true;
    if (type != kFree && !plain)
        return false;
    bool keyMatched = plain;
    bool nameMatched = name.empty();
    for (int64_t at = item + 8; at + 12 <= item + size;) {
        const int64_t child = Big32(data + at);
        if (child < 12 || at + child > item + size)
            break;
        const uint32_t kind = Big32(data + at + 4);
        const auto same = [&](std::span<const uint8_t> want) {
            // Such a child is an eight-byte header, four more bytes, then the text:
            // "com.apple.iTunes" has 16 bytes, so its 'mean' must be 28 long. Comparing the length
            // first keeps memcmp inside the child and rules out mere prefixes.
            return child == 12 + int64_t(want.size()) &&
                   std::memcmp(data + at + 12, want.data(), want.size()) == 0;
        };
        if (kind == kMean) {
            if (!same(key))
                return false;
            keyMatched = true;
        } else if (kind == kName && !name.empty()) {
            if (!same(name))
                return false;
            nameMatched = true;
        }
        at += child;
    }
    // The loop refuses a child with the wrong text, but only these flags notice one that is
    // absent.
    return keyMatched && nameMatched;
}

// UTF-8 of one code point, when it fits with a terminator.
bool PutUTF8(uint32_t code, char* out, int32_t& at, int32_t size)
{
    char bytes[4];
    int n = 0;
    if (code < 0x80) {
        bytes[n++] = char(code);
    } else if (code < 0x800) {
        bytes[n++] = char(0xC0 | code >> 6);
        bytes[n++] = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes[n++] = char(0xE0 | code >> 12);
        bytes[n++] = char(0x80 | ((code >> 6) & 0x3F));
        bytes[n++] = char(0x80 | (code & 0x3F));
    } else {
        bytes[n++] = char(0xF0 | code >> 18);
        bytes[n++] = char(0x80 | ((code >> 12) & 0x3F));
        bytes[n++] = char(0x80 | ((code >> 6) & 0x3F));
        bytes[n++] = char(0x80 | (code & 0x3F));
    }
    // A character goes in whole or not at all, and one byte stays free for the caller's closing
    // zero.
    if (at + n + 1 > size)
        return false;
    std::memcpy(out + at, bytes, size_t(n));
    at += n;
    return true;
}

// `count` is in 16-bit units, `size` in bytes including the terminator; the result leaves the
// terminator out. Text that does not fit is cut between characters.
int32_t UTF16ToUTF8(const uint8_t* units, int32_t count, char* out, int32_t size, bool bigEndian)
{
    if (size <= 0)
        return 0;
    const auto unit = [&](int32_t i) {
        return bigEndian ? uint32_t(units[2 * i] << 8 | units[2 * i + 1])
                         : uint32_t(units[2 * i + 1] << 8 | units[2 * i]);
    };
    int32_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) < 0xE000) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of `i`
            // passes over the second half.
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;  // a half of a pair is no character
        }
        if (!PutUTF8(code, out, at, size))
            break;
    }
    out[at] = 0;
    return at;
}

}  // namespace

int32_t CITunesMetaData::UTF16LEToUTF8(const uint8_t* units, int32_t count, char* out, int32_t size)
{
    return UTF16ToUTF8(units, count, out, size, false);
}

int32_t CITunesMetaData::UTF16BEToUTF8(const uint8_t* units, int32_t count, char* out, int32_t size)
{
    return UTF16ToUTF8(units, count, out, size, true);
}

void CITunesMetaData::MakeEmpty()
{
    static const uint8_t kEmpty[54] = {0,   0,   0,   54,  'm', 'e', 't', 'a', 0,   0,   0,   0,  0, 0,
                                       0,   34,  'h', 'd', 'l', 'r', 0,   0,   0,   0,   0,   0,  0, 0,
                                       'm', 'd', 'i', 'r', 'a', 'p', 'p', 'l', 0,   0,   0,   0,  0, 0,
                                       0,   0,   0,   0,   0,   0,   0,   8,   'i', 'l', 's', 't'};
    fBuffer.assign(std::begin(kEmpty), std::end(kEmpty));
    fOwned = true;
}

CITunesMetaData::CITunesMetaData()
{
    MakeEmpty();
}

// Data that fails the check gives an empty, writable atom rather than an error. Otherwise the
// atom's own size decides how much is kept, so bytes that follow it are dropped. Without `copy`
// the caller's pointer is stored: that memory has to stay in place while the object is read, and
// adding an item throws.
CITunesMetaData::CITunesMetaData(const uint8_t* data, int32_t length, bool copy)
{
    if (!IsValidMetaData(data, length)) {
        MakeEmpty();
        return;
    }
    if (copy) {
        fBuffer.assign(data, data + Big32(data));
        fOwned = true;
    } else {
        fForeign = data;
        fForeignLength = int32_t(Big32(data));
        fOwned = false;
    }
}

// Covers the outer atom and the presence of an 'ilst' that fits in it; the items inside are
// checked only as GetRawItemExtended walks over them.
bool CITunesMetaData::IsValidMetaData(const uint8_t* data, int32_t length)
{
    return ItemList(data, length, 52) >= 0;
}

std::span<const uint8_t> CITunesMetaData::GetMetaAtom() const
{
    return {Data(), size_t(Length())};
}

// Appends one item: header, optional 'mean' and 'name' children, then 'data'. Earlier items with
// the same key stay, and since a lookup stops at the first match, adding a key again does not
// change what is read. `key`, `name` and `data` must not point into this object's own buffer,
// because the resize may move it.
void CITunesMetaData::AddRawItemExtended(std::span<const uint8_t> key, std::span<const uint8_t> name,
                                         uint32_t type, uint16_t first, uint16_t second, const void* data,
                                         int32_t length)
{
    if (!fOwned)
        LException::Throw(kErrParam);
    const int64_t ilst = ItemList(fBuffer.data(), int64_t(fBuffer.size()), 52);
    const int64_t meta = Big32(fBuffer.data());
    // The item is written at the very end, so it belongs to 'ilst' only if 'ilst' ends where
    // 'meta' ends and 'meta' fills the buffer. An atom with another child after 'ilst' can be read
    // but not extended.
    if (ilst < 0 || ilst + Big32(fBuffer.data() + ilst) != meta || meta != int64_t(fBuffer.size()) ||
        length < 0)
        LException::Throw(kErrBadFileFormat);
    const int64_t header = key.size() == 4 ? 8 : 8 + 12 + int64_t(key.size());
    const int64_t namePart = name.empty() ? 0 : 12 + int64_t(name.size());
    // With a four-byte key, no name and 5 bytes of data the item takes 8 + 0 + 16 + 5 = 29 bytes,
    // so a 54-byte atom grows to 83. A 16-byte key makes the header 36 instead of 8.
    const int64_t item = header + namePart + 16 + length;
    if (meta + item > kMostMeta)
        LException::Throw(kErrParam);
    try {
        fBuffer.resize(size_t(meta + item), 0);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
    uint8_t* at = fBuffer.data() + meta;
    PutBig32(at, uint32_t(item));
    if (key.size() == 4) {
        std::memcpy(at + 4, key.data(), 4);
        at += 8;
    } else {
        PutBig32(at + 4, kFree);
        PutBig32(at + 8, uint32_t(12 + key.size()));
        PutBig32(at + 12, kMean);
        PutBig32(at + 16, 0);
        std::memcpy(at + 20, key.data(), key.size());
        at += header;
    }
    if (!name.empty()) {
        PutBig32(at, uint32_t(12 + name.size()));
        PutBig32(at + 4, kName);
        PutBig32(at + 8, 0);
        std::memcpy(at + 12, name.data(), name.size());
        at += namePart;
    }
    PutBig32(at, uint32_t(16 + length));
    PutBig32(at + 4, kData);
    PutBig32(at + 8, type);
    at[12] = uint8_t(first >> 8), at[13] = uint8_t(first), at[14] = uint8_t(second >> 8),
    at[15] = uint8_t(second);
    if (length > 0)
        std::memcpy(at + 16, data, size_t(length));
    // Both enclosing sizes grow by the same amount, which keeps 'ilst' ending with 'meta' for the
    // next addition. `ilst` is an offset, so it still holds after the resize.
    PutBig32(fBuffer.data(), uint32_t(meta + item));
    PutBig32(fBuffer.data() + ilst, uint32_t(Big32(fBuffer.data() + ilst) + item));
}

void CITunesMetaData::AddTextItemExtended(std::span<const uint8_t> key, std::span<const uint8_t> name,
                                          const TCFString& text)
{
    QByteArray utf8 = text.Ref().toUtf8();
    if (utf8.size() > kTextBytes - 1)
        utf8.truncate(kTextBytes - 1);
    // Type 1 is what GetTextItemExtended reads as UTF-8. Empty text adds nothing, and a lookup
    // then gives the same empty string as for any absent item.
    if (!utf8.isEmpty())
        AddRawItemExtended(key, name, 1, 0, 0, utf8.constData(), int32_t(utf8.size()));
}

void CITunesMetaData::AddUTF8ItemExtended(std::span<const uint8_t> key, std::span<const uint8_t> name,
                                          const char* text)
{
    const size_t length = text ? std::min<size_t>(std::strlen(text), kTextBytes - 1) : 0;
    if (length > 0)
        AddRawItemExtended(key, name, 1, 0, 0, text, int32_t(length));
}

// Stores the low `bytes` bytes, highest first: 300 in two bytes is 01 2C. A width outside 1 to 8
// adds nothing. Type 21 is read back as signed, so the width has to leave room for the sign: 200
// in one byte returns as -56.
void CITunesMetaData::AddIntegerItemExtended(std::span<const uint8_t> key, std::span<const uint8_t> name,
                                             int64_t value, int32_t bytes)
{
    if (bytes < 1 || bytes > 8)
        return;
    uint8_t data[8];
    for (int32_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(uint64_t(value) >> (8 * (bytes - 1 - i)));
    AddRawItemExtended(key, name, 21, 0, 0, data, bytes);
}

void CITunesMetaData::AddTextItem(uint32_t key, const TCFString& text)
{
    uint8_t storage[4];
    AddTextItemExtended(KeyBytes(key, storage), {}, text);
}

void CITunesMetaData::AddIntegerItem(uint32_t key, int64_t value, int32_t bytes)
{
    uint8_t storage[4];
    AddIntegerItemExtended(KeyBytes(key, storage), {}, value, bytes);
}

void CITunesMetaData::AddBinaryItem(uint32_t key, const void* data, int32_t length)
{
    uint8_t storage[4];
    AddRawItemExtended(KeyBytes(key, storage), {}, 0, 0, 0, data, length);
}

// Returns a pointer into the atom, not a copy, so adding an item can invalidate it. Null means no
// match or a malformed atom, with the outputs zero; an item with an empty payload gives a non-null
// pointer and length 0. The search ends at the first match, even if that item has no usable
// 'data'.
const uint8_t* CITunesMetaData::GetRawItemExtended(std::span<const uint8_t> key,
                                                   std::span<const uint8_t> name, uint32_t& type,
                                                   uint16_t& first, uint16_t& second, int32_t& length) const
{
    type = 0, first = 0, second = 0, length = 0;
    const uint8_t* data = Data();
    const int64_t ilst = ItemList(data, Length(), 52);
    if (ilst < 0)
        return nullptr;
    const int64_t end = ilst + Big32(data + ilst);
    for (int64_t item = ilst + 8; item + 8 <= end;) {
        const int64_t size = Big32(data + item);
        if (size < 8 || item + size > end)
            return nullptr;
        if (Matches(data, item, size, key, name)) {
            const int64_t child = FindChild(data, item + 8, item + size, kData, 12);
            // FindChild was asked for only 12 bytes, but the fields read below reach to 16, and a
            // smaller child would make the length negative.
            if (child < 0 || Big32(data + child) < 16)
                return nullptr;
            type = Big32(data + child + 8);
            first = uint16_t(data[child + 12] << 8 | data[child + 13]);
            second = uint16_t(data[child + 14] << 8 | data[child + 15]);
            length = int32_t(Big32(data + child) - 16);
            return data + child + 16;
        }
        item += size;
    }
    return nullptr;
}

TCFString CITunesMetaData::GetTextItemExtended(std::span<const uint8_t> key,
                                               std::span<const uint8_t> name) const
{
    uint32_t type = 0;
    uint16_t first = 0, second = 0;
    int32_t length = 0;
    const uint8_t* data = GetRawItemExtended(key, name, type, first, second, length);
    if (!data)
        return {};
    // Types other than 1 and 2 give an empty string even though the item exists.
    if (type == 1)
        return TCFString(
            std::string(reinterpret_cast<const char*>(data), size_t(std::min(length, kTextBytes - 1))),
            kCFStringEncodingUTF8);
    if (type == 2) {
        std::vector<char> text(kTextBytes);
        // Halving turns bytes into 16-bit units and leaves out an odd last byte.
        UTF16BEToUTF8(data, length / 2, text.data(), kTextBytes);
        return TCFString(text.data(), kCFStringEncodingUTF8);
    }
    return {};
}

TCFString CITunesMetaData::GetTextItem(uint32_t key) const
{
    uint8_t storage[4];
    return GetTextItemExtended(KeyBytes(key, storage), {});
}

bool CITunesMetaData::GetIntegerItemExtended(std::span<const uint8_t> key, std::span<const uint8_t> name,
                                             int64_t& value) const
{
    value = 0;
    uint32_t type = 0;
    uint16_t first = 0, second = 0;
    int32_t length = 0;
    const uint8_t* data = GetRawItemExtended(key, name, type, first, second, length);
    if (!data || (type != 21 && type != 22) || length < 1 || length > 8)
        return false;
    // Starting from all ones extends the sign of a negative type 21 value: FF FE becomes -2, while
    // type 22 gives 65534. The length test above guarantees that data[0] exists.
    uint64_t bits = (type == 21 && (data[0] & 0x80)) ? ~uint64_t(0) : 0;
    for (int32_t i = 0; i < length; ++i)
        bits = bits << 8 | data[i];
    value = int64_t(bits);
    return true;
}

bool CITunesMetaData::GetIntegerItem(uint32_t key, int64_t& value) const
{
    uint8_t storage[4];
    return GetIntegerItemExtended(KeyBytes(key, storage), {}, value);
}

// The stored type is dropped, so callers judge the payload by its length, as GetGenre and Position
// do.
const uint8_t* CITunesMetaData::GetBinaryItem(uint32_t key, int32_t& length) const
{
    uint8_t storage[4];
    uint32_t type = 0;
    uint16_t first = 0, second = 0;
    return GetRawItemExtended(KeyBytes(key, storage), {}, type, first, second, length);
}

TCFString CITunesMetaData::GetTitle() const
{
    const TCFString title = GetTextItem(Key("\xA9nam"));
    return title.IsEmpty() ? GetTextItem(Key("name")) : title;
}

TCFString CITunesMetaData::GetComposer() const
{
    const TCFString composer = GetTextItem(Key("\xA9wrt"));
    // The literal is split because c is a hexadecimal digit and would otherwise be taken into the
    // \xA9 escape; the key in GetYear is split for the same reason.
    return composer.IsEmpty() ? GetTextItem(Key("\xA9"
                                                "com"))
                              : composer;
}

TCFString CITunesMetaData::GetGenre() const
{
    const TCFString genre = GetTextItem(Key("\xA9gen"));
    if (!genre.IsEmpty())
        return genre;
    int32_t length = 0;
    const uint8_t* data = GetBinaryItem(Key("gnre"), length);
    if (!data || length != 2)
        return {};
    // The number of an ID3v1 genre, counted from 1: its name, as players show it.
    const int number = data[0] << 8 | data[1];
    // GenreString is given a number counted from 0, so a stored 17 asks for 16. Numbers outside 1
    // to 128 come back as digits, such as "200".
    if (number >= 1 && number <= 128)
        return TMP3_TagInformation::GenreString(number - 1);
    return TCFString::CFPrintf("%d", number);
}

uint32_t CITunesMetaData::GetYear() const
{
    const std::string text = GetTextItem(Key("\xA9"
                                             "day"))
                                 .Ref()
                                 .toStdString();
    char* end = nullptr;
    // Only the leading number counts: "2004-05-01" gives 2004. When no number is found `end` stays
    // at the start and the result is 0, the same as for an absent item.
    const unsigned long year = std::strtoul(text.c_str(), &end, 10);
    return end == text.c_str() || year > UINT32_MAX ? 0 : uint32_t(year);
}

// `size` is the exact payload length required and has to be at least 6, as bytes 2 to 5 are read:
// 00 03 00 0C there means 3 of 12. On failure both outputs are zero.
bool CITunesMetaData::Position(uint32_t key, int32_t size, uint32_t& number, uint32_t& count) const
{
    number = count = 0;
    int32_t length = 0;
    const uint8_t* data = GetBinaryItem(key, length);
    if (!data || length != size)
        return false;
    number = uint32_t(data[2] << 8 | data[3]);
    count = uint32_t(data[4] << 8 | data[5]);
    return true;
}

// Takes apart the kind of text that CID3v20::AddITunesCDDBID joins with '+': "12+AB+CD" gives 12,
// "AB" and "CD". The outputs are cleared first, so both ids are empty when the result is false.
bool CITunesMetaData::ParseITunesCDDBID(const TCFString& text, int32_t& tracks, TCFString& mediaId,
                                        TCFString& muiId)
{
    tracks = 0;
    mediaId = muiId = TCFString();
    QByteArray utf8 = text.Ref().toUtf8().left(255);
    // Plus signs become spaces so that simplified() can merge runs of separators. An empty field
    // therefore vanishes: "12++CD" leaves two fields and fails. Fields after the third are
    // ignored.
    utf8.replace('+', ' ');
    // Three fields, each bounded by the text itself.
    const QList<QByteArray> fields = utf8.simplified().split(' ');
    if (fields.size() < 3)
        return false;
    bool number = false;
    tracks = fields[0].toInt(&number);
    if (!number)
        return false;
    mediaId = TCFString(fields[1].toStdString(), kCFStringEncodingUTF8);
    muiId = TCFString(fields[2].toStdString(), kCFStringEncodingUTF8);
    return true;
}

bool CITunesMetaData::GetITunesCDDBID(int32_t& tracks, TCFString& mediaId, TCFString& muiId) const
{
    // An absent item gives an empty text, which has fewer than three fields, so the parse clears
    // the outputs and returns false.
    const TCFString text = GetTextItemExtended(Bytes("com.apple.iTunes"), Bytes("iTunes_CDDB_IDs"));
    return ParseITunesCDDBID(text, tracks, mediaId, muiId);
}
