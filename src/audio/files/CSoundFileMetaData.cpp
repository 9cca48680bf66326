/*
 * Fills a record with the titles, numbers and picture that a sound file carries, and writes such a
 * record into an AIFF file as an ID3 chunk. ReadFile tries the resource fork first and then picks
 * one parser by the file's first bytes. The parsers share the record's fields, so their order
 * matters: the ID3, APE and AIFF text paths fill only what is still empty, while the other formats
 * overwrite. Whatever is thrown while reading ends in the constructors, which keep the fields read
 * so far. For writing, AddMetaInfo reads a record, FillID3 turns it into a tag, and AppendChunk
 * puts the finished chunk at the file's end.
 */
#include "audio/files/CSoundFileMetaData.h"

#include "audio/files/CID3v20.h"
#include "audio/files/CITunesMetaData.h"
#include "audio/files/SoundMode.h"
#include "audio/files/TMP3_TagInformation.h"
#include "audio/sources/UTitlePool.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "core/types/CBigFile.h"
#include "core/types/CResFile.h"
#include "core/types/UHFS.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

// The most bytes, 16 MiB, taken for one tag, Ogg packet or picture. These sizes come from the file
// itself, so the cap bounds what is allocated for them and keeps the casts to int32_t exact.
constexpr int64_t kMostTag = 0x1000000;
// The longest AIFF text chunk taken.
constexpr int64_t kMostText = 0x10000;

// ReadFile compares these with the first 16 bytes to choose the ASF parser, which checks them
// again.
constexpr uint8_t kASFHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                    0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// Marks the header object that gives title, artist and description; without it the ASF parser
// returns false.
constexpr uint8_t kASFContent[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// Marks the header object with named values, the source of album, composer and genre.
constexpr uint8_t kASFExtended[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                      0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
// Has to follow the 8-byte header of a "uuid" atom before a title is looked for in it.
constexpr uint8_t kPSPMetaDataUUID[16] = {0x55, 0x53, 0x4D, 0x54, 0x21, 0xD2, 0x4F, 0xCE,
                                          0xBB, 0x88, 0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};

// Four bytes have to be readable at p. Each byte is widened before its shift, since a byte from
// 0x80 up moved 24 places would not fit an int. Read this way the letters "FORM" give 0x464F524D,
// which can be compared with a TypeCode.
uint32_t Big32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// The byte order of RIFF sizes, APE tags, Vorbis comments, Ogg pages and ASF; chunk ids are still
// read with Big32, even in a RIFF file.
uint32_t Little32(const uint8_t* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
uint16_t Little16(const uint8_t* p)
{
    return uint16_t(p[1] << 8 | p[0]);
}
uint64_t Little64(const uint8_t* p)
{
    return uint64_t(Little32(p + 4)) << 32 | Little32(p);
}

// The first bytes of the file, at most `most`.
std::vector<uint8_t> Prefix(CBigFile& file, int64_t most)
{
    // A file shorter than `most` gives a shorter vector, and an empty file an empty one without a
    // read, so the caller has to check the size before it indexes.
    const int64_t count = std::min(file.GetLength(), most);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(count, 0)));
    if (count > 0)
        file.Read(bytes.data(), int32_t(count), 0);
    return bytes;
}

// What ffprobe puts between the values of a field given more than once.
constexpr char kRepeatedFieldSeparator[] = ";";
// A QuickTime text's language below this is a Macintosh language number, from it ISO 639 letters.
constexpr int32_t kFirstPackedLanguage = 0x400;

// An APEv2 tag's footer (or header): "APETAGEX", version, size of the items and footer, item count,
// flags and eight reserved bytes, little-endian.
constexpr char kAPEMagic[] = "APETAGEX";
constexpr int64_t kAPEFooterBytes = 32;
// An ID3v1 tag has this fixed size and is the last thing in its file, so it is looked for at this
// distance from the end.
constexpr int64_t kID3v1Bytes = 128;
// An APE tag that claims more than 1 MiB is refused before anything is allocated for it.
constexpr int64_t kMostAPETag = 1 << 20;

TCFString UTF8(const uint8_t* bytes, int64_t count)
{
    return TCFString(std::string(reinterpret_cast<const char*>(bytes), size_t(std::max<int64_t>(count, 0))),
                     kCFStringEncodingUTF8);
}

// The count is in bytes and is halved to UTF-16 units, so an odd last byte is dropped. The buffer
// starts zeroed and the converter is given one byte less than it holds, which leaves room for the
// NUL that ends the text.
TCFString UTF16LE(const uint8_t* bytes, int64_t count)
{
    std::vector<char> text(4096);
    CITunesMetaData::UTF16LEToUTF8(bytes, int32_t(count / 2), text.data(), 4095);
    return TCFString(text.data(), kCFStringEncodingUTF8);
}

// An INFO text: Shift-JIS when its first byte says so, else Mac Roman.
TCFString InfoText(const uint8_t* bytes, int64_t count)
{
    // The size of an INFO entry may count a closing NUL and padding, so the text ends at the first
    // zero byte, or at the full count when there is none.
    const auto* zero = static_cast<const uint8_t*>(std::memchr(bytes, 0, size_t(count)));
    const int64_t length = zero ? zero - bytes : count;
    if (length <= 0)
        return {};
    // Writers today store UTF-8, which is what a text of only valid UTF-8 sequences is taken as.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder converts when its result becomes a QString, so the type must be written out
    // here: hasError below tells about this text only after the conversion has run. Plain ASCII
    // passes too, so the encodings below see only texts that are not valid UTF-8.
    const QString asUTF8 = utf8(QByteArrayView(reinterpret_cast<const char*>(bytes), length));
    if (!utf8.hasError())
        return TCFString(asUTF8);
    // Bytes from 0x80 to 0x9F can't begin a UTF-8 sequence but, nearly all, begin a two-byte
    // Shift-JIS character. A text starting 0x83 0x65 therefore fails as UTF-8 and is tried here.
    if (bytes[0] >= 0x80 && bytes[0] <= 0x9F) {
        QStringDecoder decoder("Shift_JIS");
        // Whether Qt knows Shift-JIS depends on how it was built; without it, or when the bytes
        // don't decode, the text falls through to Mac Roman, which has a character for every byte.
        if (decoder.isValid()) {
            const QString text = decoder(QByteArrayView(reinterpret_cast<const char*>(bytes), length));
            if (!decoder.hasError())
                return TCFString(text);
        }
    }
    return TCFString::WithBytes(bytes, length, kCFStringEncodingMacRoman, false);
}

// A file of at least 128 bytes that begins with `magic`, and for "FORM" is an AIFF or AIFF-C file.
bool StartsAs(CBigFile& file, const char* magic)
{
    uint8_t head[12];
    // The length test comes first so that the read of twelve bytes stays inside the file.
    if (file.GetLength() < 128)
        return false;
    file.Read(head, 12, 0);
    if (std::memcmp(head, magic, 4) != 0)
        return false;
    // The form type at offset 8 is compared for "FORM" alone; a RIFF file passes whatever its type
    // is.
    return std::strcmp(magic, "FORM") != 0 || std::memcmp(head + 8, "AIFF", 4) == 0 ||
           std::memcmp(head + 8, "AIFC", 4) == 0;
}

// Makes the first source win: a later tag can add a field that is missing but can't replace one,
// and an empty text changes nothing.
void TakeIfEmpty(TCFString& field, const TCFString& text)
{
    if (field.IsEmpty() && !text.IsEmpty())
        field = text;
}

// The number a text begins with ("7", "07/12", "1998-05-02"), 0 for none.
uint32_t LeadingNumber(std::string_view text)
{
    uint32_t number = 0;
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    // The limit on `number` stops the loop before it could overflow: below 100000000, ten times
    // the value plus 9 is at most 999999999. So "1998-05-02" gives 1998, and "12345678901" gives
    // 123456789.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && number < 100000000; ++at)
        number = number * 10 + uint32_t(text[at] - '0');
    return number;
}

// The kind of a picture by its first bytes, 0 for a kind no picture reader takes.
uint32_t PictureKind(std::span<const uint8_t> data)
{
    // Each test checks the size before it looks at bytes, as the span may be empty.
    if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG", 4) == 0)
        return kTagPicturePNG;
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return kTagPictureJPG;
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M')
        return kTagPictureBMP;
    return 0;
}

// The picture type of a front cover in a FLAC PICTURE block (and in the ID3v2 frame it copies).
constexpr uint32_t kFrontCover = 3;
// The block types of FLAC, found in the low seven bits of a block header's first byte.
constexpr int kFlacStreamInfo = 0;
constexpr int kFlacVorbisComment = 4;
constexpr int kFlacPicture = 6;

// A text ends at its first NUL character, as every format that holds one stores it: behind it lie padding
// or further values, and a text of NULs that read as a title would be written as none. A text of spaces
// alone is none either: the tag written from it would read back empty.
void TextAsStored(TCFString& field)
{
    // indexOf gives -1 when there is no NUL, so 0 is a real hit and leaves an empty text. "Song"
    // followed by two NULs becomes "Song".
    if (const qsizetype nul = field.Ref().indexOf(QChar(0)); nul >= 0)
        field = TCFString(field.Ref().left(nul));
    // Only a text that is nothing but white space is dropped; spaces around other characters stay
    // as they are.
    if (!field.IsEmpty() && field.Ref().trimmed().isEmpty())
        field = TCFString();
}

}  // namespace

// ---- Reading

CSoundFileMetaData::CSoundFileMetaData(const TFSSpec& file, int32_t region)
{
    // Nothing that ReadFile throws leaves the constructor, so the caller gets a record in any case
    // and has to look at the fields to learn what was found.
    try {
        ReadFile(file, region);
    } catch (...) {
        LogCaught();
        // What was read stays.
    }
    // Stands after the catch so that texts from a read that broke off are cut as well.
    for (TCFString* field : {&title, &artist, &album, &composer, &grouping, &comment, &genre})
        TextAsStored(*field);
}

// A disc id or track of 0 leaves the record as it was initialised. The two codes are passed so
// that this path goes through the same check as a reference read from a file; a track of -1 turns
// into a huge unsigned number there and is refused as being above 99.
CSoundFileMetaData::CSoundFileMetaData(uint32_t discId, int16_t track)
{
    if (discId == 0 || track == 0)
        return;
    try {
        FillInfoFromTrackSpec({TypeCode("VAd3"), TypeCode("TrID"), discId, uint32_t(track)});
    } catch (...) {
        LogCaught();
    }
}

// Chooses one source for the whole record. The CD and resource-fork sources end the search when
// they succeed; otherwise the first bytes decide. Files under 128 bytes are left alone, which lets
// the code below read the first and last 128 bytes without further tests.
void CSoundFileMetaData::ReadFile(const TFSSpec& spec, int32_t region)
{
    CBigFile file(spec, true);
    file.Open(kFileReadPermission);
    const int64_t length = file.GetLength();
    if (length < 128)
        return;
    if (FillInfoFromCDTrack(spec) || FillInfoFromSD2File(spec, region))
        return;
    uint8_t head[128];
    file.Read(head, 128, 0);
    // A QuickTime atom begins with its size, so its type is at offset 4 and not at the start of
    // the file like the other magics.
    const uint32_t kind = Big32(head + 4);
    if (std::memcmp(head, "ID3", 3) == 0) {
        // Tags one after another: each field from the first that has it.
        for (int64_t at = 0; length - at >= 16;) {
            // Gives 0 where no further tag begins or where one would run past the end, and that
            // ends the loop. After a tag of 1034 bytes at 0, the next is looked for at 1034.
            const int64_t size = GetID3Size(file, at);
            if (size == 0 || size > kMostTag)
                break;
            std::vector<uint8_t> tag(static_cast<size_t>(size));
            file.Read(tag.data(), int32_t(size), at);
            FillInfoFromID3v2Buffer(tag.data(), int32_t(size));
            at += size;
        }
        // What the tag at the front lacks, one at the end may hold.
        FillInfoFromAPETag(file);
        // ID3v1 comes last because its fields are short and of fixed width, 30 bytes for a title;
        // a longer text from the tags before it must already be in place to be kept.
        uint8_t last[128];
        // Ten bytes are a tag header and 128 an ID3v1 tag; in a shorter file the two would
        // overlap.
        if (length >= 128 + 10) {
            file.Read(last, 128, length - 128);
            FillInfoFromID3v1Buffer(last);
        }
    } else if (std::memcmp(head, "FORM", 4) == 0) {
        FillInfoFromFORMFile(file);
    } else if (std::memcmp(head, "RIFF", 4) == 0) {
        FillInfoFromRIFFFile(file);
    } else if (std::memcmp(head, kASFHeader, 16) == 0) {
        FillInfoFromASFFile(file);
    } else if (std::memcmp(head, "fLaC", 4) == 0) {
        FillInfoFromFlacFile(file);
    } else if (std::memcmp(head, "OggS", 4) == 0) {
        FillInfoFromOggVorbisFile(file);
    } else if (kind == TypeCode("moov") || kind == TypeCode("ftyp") || kind == TypeCode("mdat") ||
               kind == TypeCode("free") || kind == TypeCode("skip") || kind == TypeCode("wide")) {
        // A QuickTime file may begin with any of these atoms, so the parser searches the top level
        // for "moov" itself.
        FillInfoFromQuickTimeContainer(file);
    } else {
        // Nothing is known about the start of such a file, for instance an MP3 without a front
        // tag, so only the tags at its end are tried.
        FillInfoFromAPETag(file);
        uint8_t last[128];
        file.Read(last, 128, length - 128);
        FillInfoFromID3v1Buffer(last);
    }
}

// Finds the footer, steps back over the items by the size it gives, and hands each text item to
// TakeAPEItem. The result is true when at least one item was recognised.
bool CSoundFileMetaData::FillInfoFromAPETag(CBigFile& file)
{
    // The tag ends the file, or comes just before an ID3v1 tag.
    const int64_t length = file.GetLength();
    // In a file of 5000 bytes the footer would be at 4968. With an ID3v1 tag, whose mark is then
    // at 4872, it moves back to 4840.
    int64_t footer = length - kAPEFooterBytes;
    if (length >= kID3v1Bytes + kAPEFooterBytes) {
        uint8_t mark[3];
        file.Read(mark, 3, length - kID3v1Bytes);
        if (std::memcmp(mark, "TAG", 3) == 0)
            footer -= kID3v1Bytes;
    }
    if (footer < 0)
        return false;
    uint8_t tail[kAPEFooterBytes];
    file.Read(tail, int32_t(kAPEFooterBytes), footer);
    if (std::memcmp(tail, kAPEMagic, 8) != 0)
        return false;
    // The size covers the items and the footer but not a header. With the footer at 4840 and a
    // size of 232, there are 200 bytes of items starting at 4640.
    const int64_t size = Little32(tail + 12);
    const uint32_t count = Little32(tail + 16);
    // The last test keeps the items from starting before the file does, so the read offset below
    // can't be negative.
    if (size < kAPEFooterBytes || size > kMostAPETag || size > footer + kAPEFooterBytes)
        return false;
    std::vector<uint8_t> items(size_t(size - kAPEFooterBytes));
    if (!items.empty())
        file.Read(items.data(), int32_t(items.size()), footer + kAPEFooterBytes - size);
    // In the update below the call stands left of `|| any`, so that every text item is still taken
    // after the first success.
    bool any = false;
    size_t at = 0;
    // An item is a value size, flags, a key ended by a NUL, and the value. The count comes from
    // the file, so the loop also ends where the bytes do.
    for (uint32_t n = 0; n < count && at + 8 < items.size(); ++n) {
        const uint32_t valueSize = Little32(items.data() + at);
        const uint32_t flags = Little32(items.data() + at + 4);
        const auto* key = reinterpret_cast<const char*>(items.data() + at + 8);
        // Without the NUL there is no telling where the value begins, nor the next item, so the
        // walk ends.
        const auto* keyEnd = static_cast<const char*>(std::memchr(key, 0, items.size() - at - 8));
        if (!keyEnd)
            break;
        // The NUL lies inside the items, so this is at most items.size() and the subtraction in
        // the next test can't wrap.
        const size_t value = size_t(keyEnd - reinterpret_cast<const char*>(items.data())) + 1;
        if (valueSize > items.size() - value)
            break;
        // Only text items (flag bits 1-2 zero); binary ones such as covers are passed over.
        if ((flags >> 1 & 3) == 0)
            any = TakeAPEItem(std::string_view(key, size_t(keyEnd - key)), items.data() + value, valueSize) ||
                  any;
        // Runs for binary items too, so that the text items behind a cover are reached.
        at = value + valueSize;
    }
    return any;
}

// Returns whether the key is one the record uses. For the six text fields that is true even when
// an earlier tag had filled the field and the new value is dropped.
bool CSoundFileMetaData::TakeAPEItem(std::string_view key, const uint8_t* value, uint32_t size)
{
    const auto is = [&](const char* name) {
        // The lengths must agree first, or a longer key that merely begins with the name would
        // match.
        return key.size() == std::strlen(name) && strncasecmp(key.data(), name, key.size()) == 0;
    };
    // Several values of an item are separated by zero bytes; they are joined as Vorbis comments are.
    std::string text(reinterpret_cast<const char*>(value), size);
    // The bytes "A", NUL, "B" become "A;B". Left in, the NUL would make TextAsStored cut off every
    // value after the first.
    std::replace(text.begin(), text.end(), '\0', kRepeatedFieldSeparator[0]);
    const TCFString words(text, kCFStringEncodingUTF8);
    for (auto [name, field] :
         {std::pair{"Title", &title}, std::pair{"Artist", &artist}, std::pair{"Album", &album},
          std::pair{"Composer", &composer}, std::pair{"Comment", &comment}, std::pair{"Genre", &genre}})
        if (is(name)) {
            TakeIfEmpty(*field, words);
            return true;
        }
    // A number found earlier is kept. "07/12" gives track 7; the total behind the slash is not
    // taken from an APE tag.
    if (is("Track") && trackNumber == 0) {
        trackNumber = LeadingNumber(text);
        hasTrackNumber = trackNumber > 0;
        return hasTrackNumber;
    }
    if (is("Year") && year == 0) {
        year = LeadingNumber(text);
        return year > 0;
    }
    return false;
}

// The size of the ID3v2 tag at the offset with its header and footer, or 0 when there is none or
// it would run past the end of the file.
int64_t CSoundFileMetaData::GetID3Size(CBigFile& file, int64_t offset)
{
    const int64_t length = file.GetLength();
    if (offset < 0 || offset + 16 > length)
        return 0;
    uint8_t header[16];
    file.Read(header, 16, offset);
    if (std::memcmp(header, "ID3", 3) != 0)
        return 0;
    // Each size byte carries seven bits. The bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, and with the
    // ten-byte header the tag takes 267 bytes, or 277 when flag 0x10 announces a footer, which the
    // stored size leaves out.
    const int64_t size = 10 +
                         (int64_t(header[6] & 0x7F) << 21 | int64_t(header[7] & 0x7F) << 14 |
                          int64_t(header[8] & 0x7F) << 7 | (header[9] & 0x7F)) +
                         ((header[5] & 0x10) ? 10 : 0);
    return offset + size > length ? 0 : size;
}

// Copies the bytes, so the caller's buffer may go afterwards. When memory runs out the size and
// kind stay and only the bytes are missing, so a user of the picture must check pictureData and
// not rely on pictureSize.
void CSoundFileMetaData::TakePicture(const uint8_t* data, int32_t size, uint32_t kind)
{
    pictureSize = size;
    pictureKind = kind;
    try {
        pictureData.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        pictureData.clear();
    }
}

// Serves the tags at the front of a file as well as those inside RIFF and AIFF chunks. It fills
// only what the record lacks, so calling it for several tags keeps the values of the first. True
// means that the bytes begin as a tag, even when no field came from it.
bool CSoundFileMetaData::FillInfoFromID3v2Buffer(const uint8_t* bytes, int32_t length)
{
    if (!bytes || length < 10 || std::memcmp(bytes, "ID3", 3) != 0)
        return false;
    const TMP3_ID3v2Tag tag(bytes, length);
    TakeIfEmpty(title, tag.GetTitle());
    TakeIfEmpty(artist, tag.GetArtist());
    TakeIfEmpty(album, tag.GetAlbum());
    TakeIfEmpty(composer, tag.GetComposer());
    TakeIfEmpty(grouping, tag.GetGrouping());
    TakeIfEmpty(comment, tag.GetComment());
    TakeIfEmpty(genre, tag.GetGenre());
    uint32_t size = 0, kind = 0;
    if (const uint8_t* picture = tag.GetImageData(size, kind); picture && pictureSize == 0)
        TakePicture(picture, int32_t(size), kind);
    if (tag.HasYear() && year == 0)
        year = tag.GetYear();
    if (tag.HasBpm() && bpm == 0)
        bpm = tag.GetBpm();
    // Number and total are taken together, so a track from one tag isn't paired with the total of
    // another.
    if (tag.HasTrack() && !hasTrackNumber) {
        tag.GetTrack(trackNumber, trackCount);
        hasTrackNumber = true;
    }
    // 1 of 1 is what a record holds while nothing better is known, so only that pair is replaced.
    if (tag.HasDisc() && discNumber == 1 && discCount == 1)
        tag.GetDisc(discNumber, discCount);
    if (tag.HasCompilationPart() && !compilation)
        compilation = tag.GetCompilationPart();
    return true;
}

// Expects the whole 128-byte tag at `bytes`; only the mark is checked here. Like the ID3v2 reader,
// it leaves filled fields alone.
bool CSoundFileMetaData::FillInfoFromID3v1Buffer(const uint8_t* bytes)
{
    if (!bytes || std::memcmp(bytes, "TAG", 3) != 0)
        return false;
    const TMP3_ID3v1Tag tag(bytes);
    TakeIfEmpty(title, tag.GetTitle());
    TakeIfEmpty(artist, tag.GetArtist());
    TakeIfEmpty(album, tag.GetAlbum());
    TakeIfEmpty(comment, tag.GetComment());
    TakeIfEmpty(genre, tag.GetGenre());
    if (tag.HasYear() && year == 0)
        year = tag.GetYear();
    // Track 0 means that the tag has no track number.
    if (tag.GetTrack() != 0 && !hasTrackNumber) {
        trackNumber = tag.GetTrack();
        hasTrackNumber = true;
    }
    return true;
}

// Walks the chunks and stops at the first "ID3 " chunk or INFO list that gives something, so
// whichever comes first in the file wins.
bool CSoundFileMetaData::FillInfoFromRIFFFile(CBigFile& file)
{
    const int64_t length = file.GetLength();
    if (!StartsAs(file, "RIFF"))
        return false;
    // The first chunk follows the magic, the size and the form type, four bytes each.
    for (int64_t at = 12; at + 8 <= length;) {
        uint8_t header[8];
        file.Read(header, 8, at);
        const uint32_t id = Big32(header);
        const int64_t size = Little32(header + 4);
        // A chunk that claims to go past the end of the file ends the walk, so the reads below
        // stay inside it.
        if (id == 0 || at + 8 + size > length)
            break;
        bool taken = false;
        // A chunk shorter than a tag header holds no tag.
        if (id == TypeCode("ID3 ") && size >= 10 && size <= kMostTag) {
            std::vector<uint8_t> tag(static_cast<size_t>(size));
            file.Read(tag.data(), int32_t(size), at + 8);
            taken = FillInfoFromID3v2Buffer(tag.data(), int32_t(size));
        } else if (id == TypeCode("LIST") && size >= 13 && size <= kMostTag) {
            uint8_t type[4];
            file.Read(type, 4, at + 8);
            if (std::memcmp(type, "INFO", 4) == 0) {
                // The chunk's size includes the four type bytes just read, so the entries take
                // four less. The least size of 13 accepted above is the type, one entry header of
                // 8 bytes and one byte of text.
                std::vector<uint8_t> list(static_cast<size_t>(size - 4));
                file.Read(list.data(), int32_t(size - 4), at + 12);
                taken = FillInfoFromRIFFList(list.data(), int32_t(list.size()));
            }
        }
        if (taken)
            return true;
        // Chunks begin at even offsets: a size of 13 is followed by a pad byte and moves on by 22,
        // a size of 12 by 20.
        at += 8 + ((size + 1) & ~int64_t(1));
    }
    return false;
}

// INFO texts and numbers replace what the record holds, so of two equal entries the later wins. A
// tag inside an "IID3" entry goes through the ID3 readers and so fills only gaps.
bool CSoundFileMetaData::FillInfoFromRIFFList(const uint8_t* bytes, int32_t length)
{
    bool any = false;
    for (int64_t at = 0; at + 8 <= length;) {
        const uint32_t id = Big32(bytes + at);
        const int64_t size = Little32(bytes + at + 4);
        if (at + 8 + size > length)
            break;
        const uint8_t* data = bytes + at + 8;
        TCFString* field = id == TypeCode("INAM")   ? &title
                           : id == TypeCode("IART") ? &artist
                           : id == TypeCode("IPRD") ? &album
                           : id == TypeCode("IMUS") ? &composer
                                                    : nullptr;
        if (field) {
            const TCFString text = InfoText(data, size);
            if (!text.IsEmpty()) {
                *field = text;
                any = true;
            }
        } else if (id == TypeCode("ITRK") || id == TypeCode("IPRT") || id == TypeCode("ICRD")) {
            // The entry need not end in a NUL, so the text is passed with its length and the
            // digits can't be read past it.
            const uint32_t number =
                LeadingNumber(std::string_view(reinterpret_cast<const char*>(data), size_t(size)));
            if (number > 0) {
                (id == TypeCode("ICRD") ? year : trackNumber) = number;
                // A date went to the year and must not make the record claim a track number.
                hasTrackNumber = hasTrackNumber || id != TypeCode("ICRD");
                any = true;
            }
        } else if (id == TypeCode("IID3")) {
            // The entry may hold either kind of tag. An ID3v1 tag is accepted only at exactly 128
            // bytes, the size its reader expects.
            if (size >= 10 && std::memcmp(data, "ID3", 3) == 0)
                any = FillInfoFromID3v2Buffer(data, int32_t(size)) || any;
            else if (size == 128 && std::memcmp(data, "TAG", 3) == 0)
                any = FillInfoFromID3v1Buffer(data) || any;
        }
        at += 8 + ((size + 1) & ~int64_t(1));
    }
    return any;
}

// An "ID3 " chunk ends the walk at once; the text chunks fill gaps as they are met. The result
// speaks of the tag or the disc reference alone: a file with nothing but text chunks fills fields
// and still gives false.
bool CSoundFileMetaData::FillInfoFromFORMFile(CBigFile& file)
{
    const int64_t length = file.GetLength();
    if (!StartsAs(file, "FORM"))
        return false;
    // Held until the walk is over, so that an "ID3 " chunk further on wins over it.
    std::optional<CDDBTrackSpec> track;
    for (int64_t at = 12; at + 8 <= length;) {
        uint8_t header[8];
        file.Read(header, 8, at);
        const uint32_t id = Big32(header);
        // Big-endian here, where RIFF's sizes are little-endian; the even-offset rule is the same.
        const int64_t size = Big32(header + 4);
        if (id == 0 || at + 8 + size > length)
            break;
        // A chunk shorter than a tag header holds no tag.
        if (id == TypeCode("ID3 ") && size >= 10 && size <= kMostTag) {
            std::vector<uint8_t> tag(static_cast<size_t>(size));
            file.Read(tag.data(), int32_t(size), at + 8);
            // The chunk may be padded past the tag.
            const int32_t tagSize = TMP3_ID3v2Tag::CheckStartOfTag(tag.data());
            if (tagSize > 0 && tagSize <= size && FillInfoFromID3v2Buffer(tag.data(), tagSize))
                return true;
        } else if ((id == TypeCode("NAME") || id == TypeCode("AUTH") || id == TypeCode("ANNO")) && size > 0 &&
                   size <= kMostText) {
            // The text chunks of AIFF: the name, the author and an annotation, in plain characters.
            std::vector<uint8_t> text(static_cast<size_t>(size));
            file.Read(text.data(), int32_t(size), at + 8);
            // A name stored as "Song", a space and a NUL is taken as "Song".
            while (!text.empty() && (text.back() == 0 || text.back() == ' '))
                text.pop_back();
            const TCFString value = TMP3_TagInformation::FetchString(text.data(), int32_t(text.size()), true);
            TakeIfEmpty(id == TypeCode("NAME") ? title : id == TypeCode("AUTH") ? artist : comment, value);
        } else if (id == TypeCode("APPL") && size == 16) {
            // Four big-endian words: two codes, the disc id and the track, just as AddMetaInfo
            // writes them for a track without titles.
            uint8_t spec[16];
            file.Read(spec, 16, at + 8);
            if (Big32(spec) == TypeCode("VAd3") && Big32(spec + 4) == TypeCode("TrID"))
                track = CDDBTrackSpec{Big32(spec), Big32(spec + 4), Big32(spec + 8), Big32(spec + 12)};
        }
        at += 8 + ((size + 1) & ~int64_t(1));
    }
    return track && FillInfoFromTrackSpec(*track);
}

bool CSoundFileMetaData::FillInfoFromCDTrack(const TFSSpec& file)
{
    // The disc id of an audio CD's volume comes with the CD volumes themselves, which this system does not
    // mount as files: a file is never a CD track here.
    const uint16_t fileSystem = UHFS::GetFSID(file.GetVolume());
    (void)fileSystem;
    return false;
}

// Replaces the record's fields with the titles known for the disc. When the disc has none, it
// still returns true and has set the track number alone.
bool CSoundFileMetaData::FillInfoFromTrackSpec(const CDDBTrackSpec& spec)
{
    if (spec.signature != TypeCode("VAd3") || spec.kind != TypeCode("TrID") || spec.discId == 0 ||
        spec.track < 1 || spec.track > 99)
        return false;
    // Set before the titles are looked up, so that the early returns below keep it.
    trackNumber = spec.track;
    hasTrackNumber = true;
    if (!UTitlePool::HasCustomTitles(spec.discId))
        return true;
    const CTitles& titles = UTitlePool::GetTitles(spec.discId);
    // Fits, as the track was checked to be from 1 to 99.
    const auto k = int16_t(spec.track);
    // A track past the disc's has no title: the record keeps just the track number.
    if (titles.GetTrackTitle(k).IsEmpty())
        return false;
    // What a track has of its own comes before the disc's, as on a disc whose tracks are by
    // different artists.
    const auto either = [](const TCFString& own, const TCFString& disc) {
        return own.IsEmpty() ? disc : own;
    };
    const int32_t count = std::max(titles.GetDiscTotalInSet(), 1);
    const int32_t number = titles.GetDiscNumberInSet();
    title = titles.GetTrackTitle(k);
    album = titles.GetDiscTitle();
    artist = either(titles.GetTrackArtist(k), titles.GetDiscArtist());
    composer = either(titles.GetTrackComposer(k), titles.GetDiscComposer());
    mediaId = titles.GetCDDBMediaID();
    muiId = titles.GetCDDBMuiID();
    trackCount = uint32_t(std::max<int16_t>(titles.GetNumTracks(), 0));
    // A disc number outside the set becomes 1, so disc 3 of 2 is recorded as 1 of 2.
    discNumber = uint32_t(number < 1 || number > count ? 1 : number);
    discCount = uint32_t(count);
    year = titles.GetTrackYear(k) != 0 ? titles.GetTrackYear(k) : titles.GetDiscYear();
    return true;
}

// Reads names from the resource fork. A region of 0 or less means the whole file; from 1 on it
// numbers the regions. Without an artist in the second Unicode list nothing is stored and the
// result is false, which lets ReadFile go on with the other formats.
bool CSoundFileMetaData::FillInfoFromSD2File(const TFSSpec& file, int32_t region)
{
    uint64_t fork = 0;
    const std::string path = file.GetPOSIXPath();
    if (platform::GetResourceForkLength(path, fork) != kNoErr || fork < 128)
        return false;
    const int16_t refNum = UResFiles::Open(path, kFileReadPermission);
    // Declared before `current`, so on every way out the fork is closed only after that object's
    // destructor has run.
    ScopeExit closer([refNum] { UResFiles::Close(refNum); });
    StCurResFile current(refNum);
    TCFString name;
    if (region <= 0) {
        // A Pascal string: the first byte is its length. It is limited to the bytes that follow,
        // so a length of 200 in an 11-byte resource takes 10.
        if (const auto text = UResFiles::Get1Resource(platform::MakeResType("TAat"), 0);
            text && !text->empty())
            name = TCFString::WithBytes(text->data() + 1,
                                        std::min<int64_t>((*text)[0], int64_t(text->size()) - 1),
                                        kCFStringEncodingMacRoman, false);
    } else if (const auto regions = UResFiles::Get1Resource(platform::MakeResType("ddRL"), 1000)) {
        // Within the resource, the name's length byte and every character included.
        const size_t at = 42 + size_t(region - 1) * 56;
        // The region records are 56 bytes each behind 18 other bytes. The name of region 1 is at
        // 42 and that of region 2 at 98, and region 2 counts only when the resource has at least
        // 18 + 2 * 56 = 130 bytes.
        if (regions->size() >= 18 && (regions->size() - 18) / 56 >= size_t(region) && at < regions->size()) {
            const size_t count = std::min<size_t>((*regions)[at], regions->size() - at - 1);
            name = TCFString::WithBytes(regions->data() + at + 1, int64_t(count), kCFStringEncodingMacRoman,
                                        false);
        }
    }
    // Unicode names, when the file has them: string n + 1 of each list.
    const auto unicode = [&](int16_t id) {
        const auto list = UResFiles::Get1Resource(platform::MakeResType("Uni#"), id);
        if (!list || list->size() < 2)
            return TCFString();
        // The first two bytes are passed over. Then each string is a 16-bit count of UTF-16 units
        // and the units themselves, so a string is reached only by stepping over those before it.
        size_t at = 2;
        for (int32_t n = 0; at + 2 <= list->size(); ++n) {
            const size_t units = size_t((*list)[at] << 8 | (*list)[at + 1]);
            at += 2;
            if (at + 2 * units > list->size())
                break;
            // The string at index 0 is the whole file's and that at index 1 is region 1's, so the
            // region serves as the index directly.
            if (n == std::max(region, 0))
                return TCFString::WithBytes(list->data() + at, int64_t(2 * units), kCFStringEncodingUTF16BE,
                                            false);
            at += 2 * units;
        }
        return TCFString();
    };
    // The Mac Roman name stays only when the Unicode list has none.
    if (const TCFString unicodeName = unicode(1); !unicodeName.IsEmpty())
        name = unicodeName;
    const TCFString by = unicode(2);
    if (by.IsEmpty())
        return false;
    title = name;
    artist = by;
    return true;
}

// Expects the block to begin at the vendor text's length; the Ogg callers cut off their magic
// first. After the vendor text come a count and that many comments, each with its length in front.
bool CSoundFileMetaData::TakeVorbisComments(std::span<const uint8_t> block)
{
    bool any = false;
    std::vector<TCFString*> taken;  // the fields this block has given a value
    size_t at = 0;
    if (block.size() < 8)
        return false;
    const uint32_t vendor = Little32(block.data());
    // The block has at least 8 bytes here, so the subtraction can't wrap. The second test refuses
    // lengths that would be negative as int32_t.
    if (vendor > block.size() - 4 || int32_t(vendor) < 0)
        return false;
    at = 4 + vendor;
    if (at + 4 > block.size())
        return false;
    const uint32_t count = Little32(block.data() + at);
    at += 4;
    for (uint32_t n = 0; n < count && at + 4 <= block.size(); ++n) {
        const uint32_t length = Little32(block.data() + at);
        at += 4;
        // `at` is at most the block's size here, so the room left is computed without wrapping; a
        // comment longer than that ends the walk.
        if (int32_t(length) < 0 || length > block.size() - at)
            break;
        const auto* text = reinterpret_cast<const char*>(block.data() + at);
        any = TakeVorbisText(std::string_view(text, length), taken) || any;
        // Numbers: the first of a field's values that has one.
        for (auto [key, field] :
             {std::pair{"TRACKNUMBER=", &trackNumber}, std::pair{"TRACKTOTAL=", &trackCount},
              std::pair{"TOTALTRACKS=", &trackCount}, std::pair{"DATE=", &year}, std::pair{"YEAR=", &year}}) {
            // The key includes its "=", and the comment has to be longer than the key, so an empty
            // value leaves the number alone.
            const size_t k = std::strlen(key);
            if (length > k && strncasecmp(text, key, k) == 0)
                if (const uint32_t number = LeadingNumber(std::string_view(text + k, length - k));
                    number > 0) {
                    *field = number;
                    hasTrackNumber = hasTrackNumber || field == &trackNumber;
                    any = true;
                }
        }
        // A picture: a FLAC PICTURE block in base64.
        constexpr const char* kPictureKey = "METADATA_BLOCK_PICTURE=";
        const size_t k = std::strlen(kPictureKey);
        if (length > k && strncasecmp(text, kPictureKey, k) == 0) {
            // `decoded` owns the bytes the span below points to. TakePicture copies them, so they
            // may go at the end of this block.
            const QByteArray decoded = QByteArray::fromBase64(QByteArray(text + k, qsizetype(length - k)));
            any = TakePictureBlock(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(decoded.data()),
                                                            size_t(decoded.size()))) ||
                  any;
        }
        at += length;
    }
    return any;
}

// The first value of a field in a block replaces what the record held before, and later ones are
// added: "ARTIST=A" and "ARTIST=B" give "A;B". `taken` remembers which fields have had a value; it
// points into this record and must not be used with another.
bool CSoundFileMetaData::TakeVorbisText(std::string_view comment, std::vector<TCFString*>& taken)
{
    for (auto [key, field] :
         {std::pair{"TITLE=", &title}, std::pair{"ARTIST=", &artist}, std::pair{"ALBUM=", &album}}) {
        const size_t k = std::strlen(key);
        // The "=" belongs to the key, so "TITLESORT=x" is not taken for a title.
        if (comment.size() <= k || strncasecmp(comment.data(), key, k) != 0)
            continue;
        // A field given more than once (two artists) keeps every value.
        const TCFString value =
            UTF8(reinterpret_cast<const uint8_t*>(comment.data()) + k, int64_t(comment.size() - k));
        const bool again = std::find(taken.begin(), taken.end(), field) != taken.end();
        *field = again ? *field + TCFString(kRepeatedFieldSeparator) + value : value;
        if (!again)
            taken.push_back(field);
        return true;
    }
    return false;
}

// Applies the same joining rule to comments that have already been split. Only title, artist and
// album come out of it; numbers and pictures are not looked at.
CSoundFileMetaData CSoundFileMetaData::OfVorbisComments(std::span<const std::string_view> comments)
{
    CSoundFileMetaData record;
    // One list for all the comments, or repeated fields would replace each other instead of being
    // joined.
    std::vector<TCFString*> taken;
    for (const std::string_view comment : comments)
        record.TakeVorbisText(comment, taken);
    return record;
}

// Reads the fields in their stored order, each length just before its bytes. It returns true only
// when the picture was stored.
bool CSoundFileMetaData::TakePictureBlock(std::span<const uint8_t> block)
{
    try {
        platform::BigEndianReader in(block);
        const uint32_t type = in.U32();
        in.Skip(in.U32());  // the MIME type: the bytes tell the kind
        in.Skip(in.U32());  // the description
        in.Skip(4 * 4);     // width, height, depth and colours
        const std::span<const uint8_t> data = in.Bytes(in.U32());
        // Decided by the picture's own first bytes; 0 refuses it. A back cover met first is stored
        // and then replaced by a front cover, while a second front cover is passed over.
        const uint32_t kind = PictureKind(data);
        // The front cover before any other; else the first.
        if (kind == 0 || data.size() > size_t(kMostTag) ||
            (pictureSize != 0 && (type != kFrontCover || fFrontCover)))
            return false;
        TakePicture(data.data(), int32_t(data.size()), kind);
        fFrontCover = type == kFrontCover;
        return true;
    } catch (const LException&) {
        return false;  // a block that ends before its fields do holds no picture
    }
}

// Walks the metadata blocks up to the one marked as last, and goes on after a success, since
// comments and pictures are in separate blocks.
bool CSoundFileMetaData::FillInfoFromFlacFile(CBigFile& file)
{
    if (!file.IsOpen())
        return false;
    const int64_t fileLength = file.GetLength();
    uint8_t magic[4] = {};
    // The comma puts the read behind the length test: a file that is too short is refused without
    // being read.
    if (fileLength < 128 || (file.Read(magic, 4, 0), std::memcmp(magic, "fLaC", 4) != 0))
        return false;
    bool any = false;
    // Each block is read whole, as far as the file holds it; a picture is often larger than the rest.
    for (int64_t at = 4; at + 4 <= fileLength;) {
        uint8_t header[4];
        file.Read(header, 4, at);
        // One byte holds both the mark of the last block, in its top bit, and the type.
        const bool last = header[0] & 0x80;
        const int type = header[0] & 0x7F;
        // 24 bits, so at most 16777215, which fits the int32_t of the read and stays below
        // kMostTag.
        const int64_t length = int64_t(header[1]) << 16 | int64_t(header[2]) << 8 | header[3];
        // The stream info has to be the first block; anything else at offset 4 means that this is
        // no FLAC file to go on with.
        if (at + 4 + length > fileLength || (at == 4 && type != kFlacStreamInfo))
            break;
        if (type == kFlacVorbisComment || type == kFlacPicture) {
            std::vector<uint8_t> block(static_cast<size_t>(length));
            file.Read(block.data(), int32_t(length), at + 4);
            // The length test matches the eight bytes that the two counts of a comment block need
            // at least.
            any =
                (type == kFlacPicture ? TakePictureBlock(block) : length > 7 && TakeVorbisComments(block)) ||
                any;
        }
        if (last)
            break;
        at += 4 + length;
    }
    return any;
}

bool CSoundFileMetaData::FillInfoFromOggVorbisFile(CBigFile& file)
{
    if (!file.IsOpen() || file.GetLength() < 256)
        return false;
    // The first two packets of the first stream: the identification and the comments, which go on over
    // as many pages as a picture among them takes.
    std::vector<uint8_t> packets[2];
    // Counts the finished packets and so is also the index of the one being gathered.
    size_t packet = 0;
    uint32_t serial = 0;
    for (int64_t at = 0; packet < 2 && at + 27 <= file.GetLength();) {
        // A page header has 27 bytes and then one length byte for each segment, at most 255 of
        // them.
        uint8_t header[27 + 255];
        file.Read(header, 27, at);
        if (std::memcmp(header, "OggS", 4) != 0 || header[4] != 0)
            return false;
        // The stream of the first page is the one followed. Pages of other streams are stepped
        // over segment by segment, but their bytes are not gathered.
        const uint32_t pageSerial = Little32(header + 14);
        if (at == 0)
            serial = pageSerial;
        const size_t segments = header[26];
        if (at + 27 + int64_t(segments) > file.GetLength())
            return false;
        file.Read(header + 27, int32_t(segments), at + 27);
        int64_t data = at + 27 + int64_t(segments);
        for (size_t s = 0; s < segments && packet < 2; ++s) {
            // A packet of 600 bytes is cut into 255, 255 and 90. One of 510 needs 255, 255 and 0,
            // so a segment of 0 also ends its packet.
            const size_t lace = header[27 + s];
            if (pageSerial == serial) {
                // Checked for each segment, as a packet going on over many pages would otherwise
                // grow without limit.
                if (data + int64_t(lace) > file.GetLength() ||
                    packets[packet].size() + lace > size_t(kMostTag))
                    return false;
                const size_t had = packets[packet].size();
                packets[packet].resize(had + lace);
                if (lace > 0)
                    file.Read(packets[packet].data() + had, int32_t(lace), data);
                if (lace < 255)
                    ++packet;  // a lace shorter than 255 ends its packet
            }
            data += int64_t(lace);
        }
        // The start of the next page. When the second packet ended within this page the value is
        // not used, because the outer loop ends too.
        at = data;
    }
    const auto is = [](const std::vector<uint8_t>& bytes, uint8_t type) {
        return bytes.size() > 7 && bytes[0] == type && std::memcmp(bytes.data() + 1, "vorbis", 6) == 0;
    };
    const auto starts = [](const std::vector<uint8_t>& bytes, const char* magic) {
        return bytes.size() > 8 && std::memcmp(bytes.data(), magic, 8) == 0;
    };
    // The file ended before both packets were complete.
    if (packet < 2)
        return false;
    // Opus keeps the same comments after a magic of its own, without Vorbis's framing bit.
    if (starts(packets[0], "OpusHead") && starts(packets[1], "OpusTags"))
        return TakeVorbisComments(std::span<const uint8_t>(packets[1]).subspan(8));
    if (!is(packets[0], 1) || !is(packets[1], 3))
        return false;
    // The type byte and "vorbis" take seven bytes; the vendor length follows them.
    return TakeVorbisComments(std::span<const uint8_t>(packets[1]).subspan(7));
}

bool CSoundFileMetaData::FillInfoFromASFFile(CBigFile& file)
{
    if (!file.IsOpen())
        return false;
    // Only the first MiB is looked at, so a header that claims to be larger is refused below.
    const std::vector<uint8_t> bytes = Prefix(file, 1 << 20);
    if (bytes.size() < 4096 || std::memcmp(bytes.data(), kASFHeader, 16) != 0)
        return false;
    const uint64_t headerSize = Little64(bytes.data() + 16);
    if (headerSize < 30 || headerSize > bytes.size())
        return false;
    const uint32_t objects = Little32(bytes.data() + 24);
    // Only the places are noted in the walk, because the two objects may come in either order.
    std::optional<size_t> content, extended;
    // The header's id, size, object count and two more bytes take 16 + 8 + 4 + 2 = 30, and the
    // first object follows.
    size_t at = 30;
    for (uint32_t n = 0; n < objects && at + 24 < headerSize; ++n) {
        const uint64_t size = Little64(bytes.data() + at + 16);
        // The least size keeps the walk moving, and the tests against the header's size keep each
        // object inside the bytes that were read.
        if (size < 30 || size > headerSize || at + size > headerSize)
            break;
        if (std::memcmp(bytes.data() + at, kASFContent, 16) == 0)
            content = at;
        else if (std::memcmp(bytes.data() + at, kASFExtended, 16) == 0)
            extended = at;
        at += size_t(size);
    }
    if (!content)
        return false;
    const uint8_t* object = bytes.data() + *content;
    const uint64_t objectSize = Little64(object + 16);
    if (objectSize < 34)
        return false;
    // Five byte counts at offsets 24 to 32, followed at 34 by the five texts without anything
    // between them.
    uint16_t lengths[5];
    uint64_t sum = 0;
    for (int i = 0; i < 5; ++i)
        sum += lengths[i] = Little16(object + 24 + 2 * i);
    // This one test covers all five texts, so `take` can step through them without checking again.
    if (34 + sum > objectSize)
        return false;
    bool any = false;
    const uint8_t* text = object + 34;
    // `text` moves on by the length even when nothing is stored, so the calls must follow the
    // order of the texts; a call left out would shift every text behind it.
    const auto take = [&](TCFString& field, int index) {
        if (lengths[index] > 0) {
            field = UTF16LE(text, lengths[index]);
            any = any || !field.IsEmpty();
        }
        text += lengths[index];
    };
    take(title, 0);
    take(artist, 1);
    text += lengths[2];  // the rights notice
    lengths[2] = 0;
    take(description, 3);
    if (extended) {
        const uint8_t* more = bytes.data() + *extended;
        const uint64_t size = Little64(more + 16);
        if (size >= 34) {
            const uint16_t count = Little16(more + 24);
            // The count is at 24 and the entries begin at 26: a name length, the name, two bytes
            // not looked at, a value length and the value.
            size_t p = 26;
            for (uint16_t n = 0; n < count && size - p > 8; ++n) {
                const uint16_t nameLength = Little16(more + p);
                if (nameLength == 0 || p + 2 + nameLength + 4 > size)
                    break;
                const TCFString name = UTF16LE(more + p + 2, nameLength);
                const size_t valueAt = p + 2 + nameLength;
                const uint16_t valueLength = Little16(more + valueAt + 2);
                if (valueLength == 0 || valueAt + 4 + valueLength > size)
                    break;
                const TCFString value = UTF16LE(more + valueAt + 4, valueLength);
                // Lower-cased so that the names match in any spelling of their capitals.
                const std::string key = name.Ref().toLower().toStdString();
                TCFString* field = key == "wm/albumtitle" ? &album
                                   : key == "wm/composer" ? &composer
                                   : key == "wm/genre"    ? &genre
                                                          : nullptr;
                if (field) {
                    *field = value;
                    any = any || !value.IsEmpty();
                }
                p = valueAt + 4 + valueLength;
            }
        }
    }
    return any;
}

// Returns the first item of that type, pointing at its size field, or null. Each item starts with
// a 32-bit size that includes the 8 header bytes; a smaller size, such as a closing zero, ends the
// search, since stepping on by it would not reach a next item.
const uint8_t* CSoundFileMetaData::FindItem(const uint8_t* bytes, int32_t length, uint32_t type)
{
    for (int64_t at = 0; at + 8 <= length;) {
        const int64_t size = Big32(bytes + at);
        if (size < 8 || at + size > length)
            return nullptr;
        if (Big32(bytes + at + 4) == type)
            return bytes + at;
        at += size;
    }
    return nullptr;
}

// The same search in the file itself, giving an offset or -1. Unlike the one above it also knows
// the two special sizes: 1 for a 64-bit size behind the type, and 0 for an atom that goes on to
// the end of the range.
int64_t CSoundFileMetaData::FindItem(CBigFile& file, int64_t start, int64_t length, uint32_t type)
{
    const int64_t end = std::min(start + length, file.GetLength());
    for (int64_t at = start; at + 8 <= end;) {
        uint8_t header[16];
        file.Read(header, 8, at);
        int64_t size = Big32(header);
        int64_t headerSize = 8;
        if (size == 1) {
            if (at + 16 > end)
                return -1;
            file.Read(header + 8, 8, at + 8);
            // A value of 2^63 or more turns negative here and is refused by the test against
            // headerSize.
            size = int64_t(uint64_t(Big32(header + 8)) << 32 | Big32(header + 12));
            headerSize = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < headerSize || at + size > end)
            return -1;
        if (Big32(header + 4) == type)
            return at;
        at += size;
    }
    return -1;
}

// An item may hold the same text in several languages, each with a 16-bit size and language in
// front. The first non-empty text with a packed language is returned at once; a text under a
// Macintosh number is only remembered, and used when no other turns up.
TCFString CSoundFileMetaData::GetUserDataText(const uint8_t* bytes, int32_t length)
{
    const uint8_t* plain = nullptr;
    int32_t plainLength = 0;
    for (int32_t at = 0; length - at > 4;) {
        const int32_t size = bytes[at] << 8 | bytes[at + 1];
        const int32_t language = bytes[at + 2] << 8 | bytes[at + 3];
        if (at + 4 + size > length)
            break;
        // A language packed as ISO 639 letters marks text in UTF-8, or UTF-16 after its byte order mark;
        // the older Macintosh language numbers, text in the Mac's own encoding.
        if (language >= kFirstPackedLanguage) {
            const uint8_t* text = bytes + at + 4;
            // The two mark bytes are left out and the rest is cut to whole units: a size of 7
            // gives 4 bytes of text.
            if (size >= 2 && text[0] == 0xFE && text[1] == 0xFF)
                return TCFString::WithBytes(text + 2, (size - 2) / 2 * 2, kCFStringEncodingUTF16BE, false);
            if (size > 0)
                return UTF8(text, size);
        } else if (!plain && size > 0) {
            plain = bytes + at + 4;
            plainLength = size;
        }
        at += 4 + size;
    }
    if (!plain)
        return {};
    // UTF-8 is tried first even under a Macintosh language number; Mac Roman is used when that
    // comes out empty.
    const TCFString text = UTF8(plain, plainLength);
    return text.IsEmpty() ? TCFString::WithBytes(plain, plainLength, kCFStringEncodingMacRoman, false) : text;
}

bool CSoundFileMetaData::FillInfoFromUserData(const uint8_t* bytes, int32_t length)
{
    const auto text = [&](uint32_t type, TCFString& field) {
        const uint8_t* item = FindItem(bytes, length, type);
        // An item of 12 bytes is a header, a size and a language without text, so only larger ones
        // count. A missing item leaves its field as it was.
        if (item && Big32(item) > 12)
            field = GetUserDataText(item + 8, int32_t(Big32(item) - 8));
    };
    text(TypeCode("name"), title);
    // "name" wins; the other title item is read only when that gave nothing.
    if (title.IsEmpty())
        text(TypeCode("\xA9nam"), title);
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break the "A" would become part of \xA9. The same goes for the items beginning with "a" and
    // "c" below, but not for "nam" and "gen".
    text(TypeCode("\xA9"
                  "ART"),
         artist);
    text(TypeCode("\xA9"
                  "alb"),
         album);
    text(TypeCode("\xA9"
                  "com"),
         composer);
    text(TypeCode("\xA9"
                  "cmt"),
         comment);
    text(TypeCode("\xA9gen"), genre);
    return !title.IsEmpty() || !artist.IsEmpty() || !album.IsEmpty() || !composer.IsEmpty() ||
           !comment.IsEmpty() || !genre.IsEmpty();
}

// Expects the bytes to begin with the "meta" atom. Once that is found valid, all the fields are
// replaced, also by empty values.
bool CSoundFileMetaData::FillInfoFromMetaData(const uint8_t* bytes, int32_t length)
{
    if (length < 12 || Big32(bytes + 4) != TypeCode("meta") || Big32(bytes) <= 11 ||
        Big32(bytes) > uint32_t(length))
        return false;
    const CITunesMetaData meta(bytes, length, false);
    if (!CITunesMetaData::IsValidMetaData(bytes, length))
        return false;
    title = meta.GetTitle();
    artist = meta.GetArtist();
    album = meta.GetAlbum();
    composer = meta.GetComposer();
    grouping = meta.GetGrouping();
    comment = meta.GetComment();
    genre = meta.GetGenre();
    year = meta.GetYear();
    int64_t value = 0;
    bpm = meta.GetIntegerItem(TypeCode("tmpo"), value) ? uint32_t(value) : 0;
    // A position counts only with both its number and its total. Otherwise the record holds 1 of
    // 1, and hasTrackNumber is left alone so that the 1 isn't taken for a number from the file.
    if (!meta.GetTrackPosition(trackNumber, trackCount) || trackNumber == 0 || trackCount == 0)
        trackNumber = trackCount = 1;
    else
        hasTrackNumber = true;
    if (!meta.GetDiscPosition(discNumber, discCount) || discNumber == 0 || discCount == 0)
        discNumber = discCount = 1;
    compilation = meta.GetIntegerItem(TypeCode("cpil"), value) && value != 0;
    int32_t tracks = 0;
    meta.GetITunesCDDBID(tracks, mediaId, muiId);
    int32_t size = 0;
    // More than 16 bytes are asked for, so the tests of the first bytes stay inside the cover.
    if (const uint8_t* cover = meta.GetBinaryItem(TypeCode("covr"), size); cover && size > 16) {
        const uint32_t kind = std::memcmp(cover + 1, "PNG", 3) == 0  ? kTagPicturePNG
                              : cover[0] == 0xFF && cover[1] == 0xD8 ? kTagPictureJPG
                              : cover[0] == 0x42 && cover[1] == 0x4D ? kTagPictureBMP
                                                                     : 0;
        if (kind)
            TakePicture(cover, size, kind);
    }
    return true;
}

// Looks in "moov" for user data, which either begins with a "meta" atom or is a list of text
// items. The "uuid" atom is tried only when that gave nothing, and can give a title alone.
bool CSoundFileMetaData::FillInfoFromQuickTimeContainer(CBigFile& file)
{
    const int64_t moov = FindItem(file, 0, file.GetLength(), TypeCode("moov"));
    if (moov < 0)
        return false;
    uint8_t header[8];
    file.Read(header, 8, moov);
    const int64_t size = Big32(header);
    const int64_t udta = FindItem(file, moov + 8, size - 8, TypeCode("udta"));
    if (udta >= 0) {
        file.Read(header, 8, udta);
        const int64_t udtaSize = Big32(header);
        // The least useful size is 21: the atom's header of 8 bytes and one item of 13, which is
        // its header, a size, a language and one byte of text.
        if (udtaSize >= 21 && udtaSize <= kMostTag + 8) {
            std::vector<uint8_t> contents(static_cast<size_t>(udtaSize - 8));
            file.Read(contents.data(), int32_t(contents.size()), udta + 8);
            const int32_t length = int32_t(contents.size());
            // The "meta" atom has to fit into the user data as a whole; otherwise the bytes are
            // read as a plain list of items.
            const bool meta = length >= 8 && Big32(contents.data() + 4) == TypeCode("meta") &&
                              Big32(contents.data()) <= kMostTag && int64_t(Big32(contents.data())) <= length;
            if (meta ? FillInfoFromMetaData(contents.data(), length)
                     : FillInfoFromUserData(contents.data(), length))
                return true;
        }
    }
    const int64_t uuid = FindItem(file, moov + 8, size - 8, TypeCode("uuid"));
    if (uuid < 0)
        return false;
    file.Read(header, 8, uuid);
    const int64_t uuidSize = Big32(header);
    // The fixed fields end at offset 34, so with 35 bytes the reads of the id, the code and the
    // count are inside the atom.
    if (uuidSize < 35 || uuidSize > 0x100000)
        return false;
    std::vector<uint8_t> atom(static_cast<size_t>(uuidSize));
    file.Read(atom.data(), int32_t(uuidSize), uuid);
    if (std::memcmp(atom.data() + 8, kPSPMetaDataUUID, 16) != 0 ||
        Big32(atom.data() + 28) != TypeCode("MTDT"))
        return false;
    const int32_t count = atom[32] << 8 | atom[33];
    size_t at = 34;
    for (int32_t n = 0; n < count && at + 12 <= atom.size(); ++n) {
        // An entry's own size includes its ten leading bytes. A size below 12 ends the walk, which
        // also keeps the subtraction below from wrapping.
        const size_t entry = size_t(atom[at] << 8 | atom[at + 1]);
        if (entry < 12 || at + entry > atom.size())
            break;
        if (Big32(atom.data() + at + 2) == 1) {
            // Behind the ten leading bytes two more are left out of the count, so an entry of 32
            // bytes has 10 units. A zero unit ends the text earlier.
            size_t units = std::min<size_t>((entry - 12) / 2, 1024);
            for (size_t u = 0; u < units; ++u)
                if (atom[at + 10 + 2 * u] == 0 && atom[at + 11 + 2 * u] == 0) {
                    units = u;
                    break;
                }
            title = TCFString::WithBytes(atom.data() + at + 10, int64_t(2 * units), kCFStringEncodingUTF16BE,
                                         false);
            // The first entry of this kind decides, even when its text is empty.
            return !title.IsEmpty();
        }
        at += entry;
    }
    return false;
}

// ---- Writing

void CSoundFileMetaData::FillID3(CID3v20& tag) const
{
    // The title and the two positions are added in any case; the other fields only when they hold
    // something, so that the tag has no empty entries for them.
    tag.AddTitle(title);
    if (!artist.IsEmpty())
        tag.AddArtist(artist);
    if (!album.IsEmpty())
        tag.AddAlbum(album);
    if (!composer.IsEmpty())
        tag.AddComposer(composer);
    if (!grouping.IsEmpty())
        tag.AddGrouping(grouping);
    if (!comment.IsEmpty())
        tag.AddComment(comment);
    if (!genre.IsEmpty())
        tag.AddGenre(genre);
    // The two ids are written only as a pair.
    if (!mediaId.IsEmpty() && !muiId.IsEmpty())
        tag.AddITunesCDDBID(trackCount, mediaId, muiId);
    if (year != 0)
        tag.AddYear(year);
    if (bpm != 0)
        tag.AddBpm(bpm);
    tag.AddTrackPosition(trackNumber, trackCount);
    tag.AddDiscPosition(discNumber, discCount);
    if (compilation)
        tag.AddCompilationPart(true);
}

// The chunk must come complete, with its header and pad byte. The file is left unchanged and the
// result is false when it is no AIFF file or its chunks don't end exactly at its end.
bool CSoundFileMetaData::AppendChunk(const TFSSpec& destination, const std::vector<uint8_t>& chunk)
{
    CBigFile file(destination, true);
    file.Open(kFileReadWritePermission);
    const int64_t length = file.GetLength();
    if (!StartsAs(file, "FORM"))
        return false;
    // The chunks must end exactly at the end of the file, or the new one would land inside another.
    int64_t at = 12;
    while (at < length) {
        if (at + 8 > length)
            return false;
        uint8_t header[8];
        file.Read(header, 8, at);
        // The same even-offset step as in reading. A last chunk of odd size without its pad byte
        // ends one past the file's length, and the file is refused.
        at += 8 + ((int64_t(Big32(header + 4)) + 1) & ~int64_t(1));
    }
    // The size in the file's header has 32 bits, so the grown file must not go beyond them.
    if (at != length || length + int64_t(chunk.size()) > UINT32_MAX)
        return false;
    // The chunk is written before the header's size, so if this write fails the header still gives
    // the old size.
    file.Write(chunk.data(), int32_t(chunk.size()), length);
    // The stored size leaves out the first 8 bytes: a file of 1000 bytes with a chunk of 50 added
    // gets 1042.
    const uint32_t form = uint32_t(length + int64_t(chunk.size()) - 8);
    const uint8_t size[4] = {uint8_t(form >> 24), uint8_t(form >> 16), uint8_t(form >> 8), uint8_t(form)};
    file.Write(size, 4, 4);
    file.Close();
    return true;
}

namespace {

// Wraps the record's tag in the chunk that FillInfoFromFORMFile looks for.
std::vector<uint8_t> ID3Chunk(const CSoundFileMetaData& record)
{
    CID3v20 tag;
    record.FillID3(tag);
    uint32_t size = 0;
    const uint8_t* bytes = tag.GetTag(size);
    const uint8_t header[8] = {
        'I', 'D', '3', ' ', uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    std::vector<uint8_t> chunk;
    // Eight bytes of header and one for a possible pad byte.
    chunk.reserve(size_t(size) + 9);
    chunk.insert(chunk.end(), header, header + 8);
    chunk.insert(chunk.end(), bytes, bytes + size);
    // AppendChunk refuses a file whose chunks don't end on its length, so the pad byte is needed
    // for another chunk to be added later. The size in the header doesn't count it.
    if (size % 2)
        chunk.push_back(0);
    return chunk;
}

}  // namespace

// Copies what the source's tags say into the destination. Without a title nothing is written and
// the result is false; errors are logged and give false as well.
bool CSoundFileMetaData::AddMetaInfo(const TFSSpec& destination, const TFSSpec& source, int32_t region)
{
    try {
        const CSoundFileMetaData record(source, region);
        if (record.title.IsEmpty())
            return false;
        return AppendChunk(destination, ID3Chunk(record));
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

// Writes the track's titles when they are known, otherwise just a reference to the disc and track.
// Tracks outside 1 to 99 are refused here because the reader of the reference would refuse them
// too.
bool CSoundFileMetaData::AddMetaInfo(const TFSSpec& destination, uint32_t discId, int16_t track)
{
    if (discId == 0 || track < 1 || track > 99)
        return false;
    try {
        const CSoundFileMetaData record(discId, track);
        if (!record.title.IsEmpty())
            return AppendChunk(destination, ID3Chunk(record));
        // The track's reference, so that its titles can be found once they are known.
        const uint32_t fields[4] = {TypeCode("VAd3"), TypeCode("TrID"), discId, uint32_t(track)};
        // A header of 8 bytes, with the size 16 in its last byte, and four words of 4 bytes make
        // 24. The reader accepts the chunk only at exactly that size.
        std::vector<uint8_t> chunk;
        chunk.reserve(24);
        for (const uint8_t byte : {'A', 'P', 'P', 'L', '\0', '\0', '\0', '\x10'})
            chunk.push_back(byte);
        // The highest byte goes first, the order in which Big32 reads the words back.
        for (const uint32_t field : fields)
            for (const int shift : {24, 16, 8, 0})
                chunk.push_back(uint8_t(field >> shift));
        return AppendChunk(destination, chunk);
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}
