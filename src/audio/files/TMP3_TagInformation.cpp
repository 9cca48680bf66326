/*
 * Turns the bytes of ID3 tags into text fields, a cover picture and a duration hint. The version 1
 * constructor reads fixed offsets, while the version 2 constructor runs ParseTag, which checks the
 * header, undoes unsynchronisation and hands the readable frames to ProcessFrame one at a time.
 * Both decode text through FetchString. Numbers such as year and track of a version 2 tag stay
 * text until a getter parses them. Genre numbers become names through one static list, shared by
 * both tag versions and loaded at its first use.
 */
#include "audio/files/TMP3_TagInformation.h"

#include "platform/Resources.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr int16_t kGenreListId = 28322;

// Packs the letters in the order in which Big32 reads a frame's identifier, so both compare as
// plain integers: "TIT2" gives 0x54495432. The array bound counts the terminator, so a literal of
// another length does not compile.
uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// A version 2.2 identifier: three letters and a zero byte.
uint32_t Code3(const char (&c)[4])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8;
}

// Seven bits from each byte, so the result stays below 2^28 and fits an int32_t: 00 00 02 01 gives
// 257. Top bits are dropped silently; a caller that must reject them tests them itself.
uint32_t Synchsafe(const uint8_t* p)
{
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 |
           (p[3] & 0x7F);
}

uint32_t Big32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A cover's PNG with only the chunks that make its pixels. Text and profile chunks can be compressed
// many times over or claim sizes far past the tag, and nothing here shows them; a chunk that runs past
// the bytes ends the picture there.
QByteArray PixelChunksOfPNG(const uint8_t* picture, int32_t count)
{
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr const char* kKept[] = {"IHDR", "PLTE", "IDAT", "tRNS", "gAMA",
                                            "cHRM", "sRGB", "sBIT", "bKGD", "pHYs"};
    QByteArray kept;
    // An empty result makes the later decode fail, so bytes without the signature give no image.
    if (count < 8 || std::memcmp(picture, kSignature, 8) != 0)
        return kept;
    kept.append(reinterpret_cast<const char*>(picture), 8);
    int64_t at = 8;
    // A chunk takes 12 bytes beside its data: length, type and checksum, four each.
    while (at + 12 <= count) {
        const uint32_t length = Big32(picture + at);
        // With count 100 and a chunk at 8, a length of 80 just fits and 81 stops the walk. The sum
        // is made in 64 bits, so a huge length cannot wrap around.
        if (length > uint32_t(count) || at + 12 + int64_t(length) > count)
            break;
        const char* const type = reinterpret_cast<const char*>(picture + at + 4);
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        // A kept chunk is copied whole, so its own checksum still holds.
        if (std::any_of(std::begin(kKept), std::end(kKept),
                        [type](const char* name) { return std::memcmp(type, name, 4) == 0; }))
            kept.append(reinterpret_cast<const char*>(picture + at), int(12 + length));
        at += 12 + int64_t(length);
    }
    // The closing chunk is written here in each case, so a picture cut short still ends properly.
    static constexpr uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    kept.append(reinterpret_cast<const char*>(kEnd), 12);
    return kept;
}

// A text as a Latin-1 C string that fits `room` bytes with its terminator; empty when it does not fit.
std::string Latin1(const TCFString& text, size_t room)
{
    const QByteArray bytes = text.Ref().toLatin1();
    // A room of 15 takes at most 14 characters. Longer text is dropped whole, not cut, so callers
    // never parse half a number.
    if (size_t(bytes.size()) + 1 > room)
        return {};
    return bytes.toStdString();
}

// Reads the leading digits: "1999-05" gives 1999. Text without a number, or with 15 characters or
// more, gives 0.
uint32_t Unsigned(const TCFString& text)
{
    const std::string digits = Latin1(text, 15);
    unsigned value = 0;
    return digits.empty() || std::sscanf(digits.c_str(), "%u", &value) != 1 ? 0 : value;
}

void NumberAndCount(const TCFString& text, uint32_t& number, uint32_t& count)
{
    // Defaults come first because each is replaced only if its part was read: "3/12" gives 3 and
    // 12, "3" gives 3 and 1. For an empty text sscanf returns a negative value, which passes
    // neither test.
    number = 1;
    count = 1;
    const std::string digits = Latin1(text, 256);
    unsigned n = 0, c = 0;
    const int read = std::sscanf(digits.c_str(), "%u/%u", &n, &c);
    if (read >= 1)
        number = n;
    if (read == 2)
        count = c;
}

// Reads two bytes, so the caller must have checked that they exist.
bool IsUTF16Mark(const uint8_t* p)
{
    return (p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF);
}

TCFString Make(const uint8_t* bytes, int64_t count, CFStringEncoding encoding, bool external)
{
    if (count <= 0)
        return {};
    return TCFString::WithBytes(bytes, count, encoding, external);
}

}  // namespace

// ---- String lists

TMP3_StringList::TMP3_StringList(int16_t resourceId, bool loadNow) : fResourceId(resourceId)
{
    if (loadNow)
        Load();
}

void TMP3_StringList::Load()
{
    if (fLoaded)
        return;
    // The resource counts from 1 and the vector from 0, so entry 1 lands at index 0. The first
    // missing entry ends the list.
    for (int32_t index = 1;; ++index) {
        const std::optional<QString> text = platform::GetIndexedString(fResourceId, index);
        if (!text)
            break;
        fStrings.push_back(text->toLatin1().toStdString());
    }
    // A load that finds nothing leaves the flag false, so the next call tries again.
    fLoaded = !fStrings.empty();
}

// The pointer leads into fStrings, so it is good only as long as the list lives and its strings
// stay unchanged.
const char* TMP3_StringList::GetString(int32_t index, bool mayLoad)
{
    if (!fLoaded) {
        if (!mayLoad)
            return "";
        Load();
    }
    return index >= 0 && index < Count() ? fStrings[size_t(index)].c_str() : "";
}

// Built with loadNow false, so no resource is read during static initialisation.
TMP3_StringList TMP3_TagInformation::sV1GenreStringList(kGenreListId, false);

// ---- Texts

TCFString TMP3_TagInformation::GenreString(int32_t number)
{
    // Count does not load by itself, so without this call the first lookup would find an empty
    // list and answer "(n)".
    sV1GenreStringList.Load();
    if (number < 0 || number >= sV1GenreStringList.Count())
        return TCFString::CFPrintf("(%d)", number);
    return TCFString(sV1GenreStringList.GetString(number, true), kCFStringEncodingISOLatin1);
}

// Settles encoding and start of the text first, then cuts at the terminator, then trims. The order
// matters, since trimming looks only at the end and would otherwise see padding or a second value.
TCFString TMP3_TagInformation::FetchString(const uint8_t* data, int32_t size, bool trim)
{
    if (!data || size <= 0)
        return {};
    const uint8_t first = data[0];
    const uint8_t* text = data + 1;
    int64_t count = size - 1;
    bool utf16 = false;
    CFStringEncoding encoding = kCFStringEncodingISOLatin1;
    bool external = false;
    if (first == 1 || first == 2) {
        utf16 = true;
        // More than two bytes means that something follows the mark. The mark stays in the bytes,
        // and `external` goes along to tell of it; without a mark the units are taken as
        // big-endian.
        if (count > 2 && IsUTF16Mark(text)) {
            encoding = kCFStringEncodingUnicode;
            external = true;
        } else {
            encoding = kCFStringEncodingUTF16BE;
        }
    } else if (first == 3) {
        encoding = kCFStringEncodingUTF8;
    } else if (first == 0) {
        encoding = kCFStringEncodingISOLatin1;
    } else if (size >= 2 && IsUTF16Mark(data)) {
        // No encoding byte here, so the mark itself is the start of the text.
        text = data;
        count = size;
        utf16 = true;
        encoding = kCFStringEncodingUnicode;
        external = true;
    } else {
        // The first byte is already a character. Version 1 fields, which carry no encoding byte,
        // normally come this way.
        text = data;
        count = size;
    }
    // The text ends at its first terminator: what follows is a further value of a version 2.4 field or
    // padding, and a text made of NUL characters is no text.
    if (utf16) {
        // Steps by whole units, so zeros from two neighbouring characters do not end the text: 01
        // 00 00 41 is two characters, although its middle bytes are both zero.
        for (int64_t unit = 0; unit + 1 < count; unit += 2)
            if (text[unit] == 0 && text[unit + 1] == 0) {
                count = unit;
                break;
            }
    } else if (const auto* zero = static_cast<const uint8_t*>(std::memchr(text, 0, size_t(count)))) {
        count = zero - text;
    }
    if (trim) {
        if (utf16) {
            // Whole units only, trimmed of the same blanks as a single-byte text: a title of one space
            // would otherwise read as a title and be written as none.
            count -= count % 2;
            // Only the mark can make the units little-endian; unmarked text was set to big-endian
            // above.
            const bool little = external && count >= 2 && text[0] == 0xFF && text[1] == 0xFE;
            // Trimming stops behind the mark, which must not be taken for text.
            const int64_t first = external ? 2 : 0;
            const auto blank = [&](int64_t at) {
                const auto unit =
                    little ? uint16_t(text[at] | text[at + 1] << 8) : uint16_t(text[at] << 8 | text[at + 1]);
                return unit == 0 || unit == ' ' || unit == '\r';
            };
            while (count - 2 >= first && blank(count - 2))
                count -= 2;
        } else {
            // Any trailing mix of the three goes: " \r" is as blank as "\r ".
            while (count > 0 && (text[count - 1] == 0 || text[count - 1] == ' ' || text[count - 1] == '\r'))
                --count;
        }
    }
    return Make(text, count, encoding, external);
}

TCFString TMP3_TagInformation::FetchStringWithEncoding(uint8_t encoding, const uint8_t* data, int32_t size,
                                                       int32_t* consumed)
{
    // Set before the early return, so the caller can add it to an offset even when there was no
    // text.
    if (consumed)
        *consumed = 0;
    if (!data || size <= 0)
        return {};
    if (encoding == 1 || encoding == 2) {
        int32_t end = 0;
        // Ends at a zero pair on an even offset, or at the last whole unit when there is none.
        while (end + 1 < size && !(data[end] == 0 && data[end + 1] == 0))
            end += 2;
        const bool terminated = end + 1 < size;
        // Without a terminator the text takes all the bytes, an odd last one included.
        if (!terminated)
            end = size;
        if (consumed)
            *consumed = end + (terminated ? 2 : 0);
        // The mark is looked for in each text, so two texts of one frame may differ in byte order.
        const bool marked = size >= 2 && IsUTF16Mark(data);
        return Make(data, end, marked ? kCFStringEncodingUnicode : kCFStringEncodingUTF16BE, marked);
    }
    // For single-byte text 65 6E 67 00 58 the end is 3 and `consumed` is 4, so the next text
    // starts at 58.
    const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size_t(size)));
    const int32_t end = zero ? int32_t(zero - data) : size;
    if (consumed)
        *consumed = end + (zero ? 1 : 0);
    return Make(data, end, encoding == 3 ? kCFStringEncodingUTF8 : kCFStringEncodingISOLatin1, false);
}

// ---- Version 1

TMP3_ID3v1Tag::TMP3_ID3v1Tag(const uint8_t* bytes)
{
    // Bytes that start with "TAG" must number 128, for offsets up to 127 are read without a size
    // to check against.
    if (!bytes || std::memcmp(bytes, "TAG", 3) != 0)
        return;
    const auto field = [&](int offset, int size) {
        // A leading zero or space marks the field as unused, whatever follows it.
        const uint8_t first = bytes[offset];
        return first == 0 || first == ' ' ? TCFString() : FetchString(bytes + offset, size, true);
    };
    fTitle = field(3, 30);
    fArtist = field(33, 30);
    fAlbum = field(63, 30);
    fYear = field(93, 4);
    // Version 1.1: a zero before the comment's last byte makes that byte the track number.
    const bool trackNumbered = bytes[125] == 0 && bytes[126] != 0;
    // 28 bytes stop short of the zero and the track number. Otherwise all 30 belong to the
    // comment.
    fComment = field(97, trackNumbered ? 28 : 30);
    if (trackNumbered)
        fTrack = bytes[126];
    // Higher numbers leave the genre empty; those up to 127 that the list lacks still show as
    // "(n)".
    if (bytes[127] <= 127)
        fGenre = GenreString(bytes[127]);
}

uint32_t TMP3_ID3v1Tag::GetYear() const
{
    return Unsigned(fYear);
}

// ---- Version 2

TMP3_ID3v2Tag::TMP3_ID3v2Tag(const uint8_t* data, int32_t size)
{
    // The result is dropped, so a failure shows only in fields left empty. Called from a
    // constructor, this runs the ParseTag of this class even when a derived class overrides it.
    if (data)
        ParseTag(data, size);
}

TMP3_ID3v2Tag::~TMP3_ID3v2Tag() = default;

int32_t TMP3_ID3v2Tag::CheckStartOfTag(const uint8_t* header)
{
    if (!header || std::memcmp(header, "ID3", 3) != 0 || header[3] < 2 || header[3] > 4)
        return -1;
    // Flags each version defines: unsynchronisation, an extended header, then the experimental mark
    // (2.3 and 2.4) and the footer (2.4).
    const uint8_t defined = header[3] == 4 ? 0xF0 : header[3] == 3 ? 0xE0 : 0xC0;
    // An undefined flag could change the layout in ways the parser does not know, so the tag is
    // refused.
    if (header[5] & ~defined)
        return -1;
    // Synchsafe bytes keep their top bit clear; a set one means that this is no valid size.
    for (int i = 6; i < 10; ++i)
        if (header[i] & 0x80)
            return -1;
    const bool footer = header[3] == 4 && (header[5] & 0x10);
    // The stored size leaves out header and footer: 257 gives 267, or 277 with a footer.
    return int32_t(Synchsafe(header + 6)) + 10 + (footer ? 10 : 0);
}

// Mirrors CheckStartOfTag for a tag found from its end. Only version 2.4 has footers, so 20 is
// added for header and footer: a stored 257 gives 277, the same answer as from the header.
int32_t TMP3_ID3v2Tag::CheckEndOfTag(const uint8_t* footer)
{
    if (!footer || std::memcmp(footer, "3DI", 3) != 0 || footer[3] != 4 || !(footer[5] & 0x10) ||
        (footer[5] & 0x0F))
        return -1;
    for (int i = 6; i < 10; ++i)
        if (footer[i] & 0x80)
            return -1;
    return int32_t(Synchsafe(footer + 6)) + 20;
}

// Looks at the previous input byte, not the previous output, so FF 00 00 becomes FF 00. The output
// is never longer than the input, so `out` needs at most `size` bytes.
int32_t TMP3_ID3v2Tag::Unescape(uint8_t* out, const uint8_t* in, int32_t size)
{
    int32_t written = 0;
    for (int32_t i = 0; i < size; ++i) {
        if (in[i] == 0 && i > 0 && in[i - 1] == 0xFF)
            continue;
        out[written++] = in[i];
    }
    return written;
}

int32_t TMP3_ID3v2Tag::ParseTag(const uint8_t* data, int32_t size)
{
    if (!data || size < 10)
        return -1;
    const int32_t whole = CheckStartOfTag(data);
    // The caller must pass exactly the size that CheckStartOfTag gives; a shorter or longer buffer
    // is refused before the body is touched.
    if (whole < 0 || whole != size)
        return -1;
    const uint8_t version = data[3];
    const uint8_t flags = data[5];
    const uint8_t* body = data + 10;
    // Signed and 64 bits wide, because the frame loop may take it below zero before testing it.
    int64_t remaining = Synchsafe(data + 6);
    // Lives outside the block below because `body` may point into it for the rest of the parse.
    std::vector<uint8_t> decoded;
    // In 2.4 each frame is unsynchronised on its own, and its size counts its stored bytes.
    if ((flags & 0x80) && version < 4) {
        try {
            decoded.resize(size_t(remaining));
        } catch (const std::bad_alloc&) {
            return -108;
        }
        // The escaped zeros are gone from here on, so the remaining count shrinks with them.
        remaining = Unescape(decoded.data(), body, int32_t(remaining));
        body = decoded.data();
    }
    if (flags & 0x40) {
        if (remaining < 4)
            return -1;
        if (version == 4) {
            // Its size is synchsafe and counts itself.
            const int64_t extended = Synchsafe(body);
            if (extended < 6 || extended > remaining)
                return -1;
            body += extended;
            remaining -= extended;
        } else {
            // In 2.3 the extended header has a four-byte size, two flag bytes and a four-byte
            // padding size.
            if (remaining < 10)
                return -1;
            const int64_t extended = Big32(body);
            const int64_t padding = Big32(body + 6);
            // The size leaves out its own four bytes. With a size of 6 and padding of 20, `body`
            // moves on by 10 while `remaining` drops by 30, since the padding lies behind the
            // frames.
            if (extended + padding + 4 > remaining)
                return -1;
            body += extended + 4;
            remaining -= extended + padding + 4;
        }
    }
    // Version 2.2 has three bytes of identifier and three of size, and no flags.
    const int32_t headerSize = version >= 3 ? 10 : 6;
    std::vector<uint8_t> frame;
    // More than ten bytes must be left, so either kind of frame header can be read without a
    // further check.
    while (remaining > 10) {
        uint32_t id = 0;
        int64_t frameSize = 0;
        uint8_t format = 0;
        if (version >= 3) {
            id = Big32(body);
            frameSize = version == 4 ? Synchsafe(body + 4) : Big32(body + 4);
            format = body[9];
        } else {
            id = uint32_t(body[0]) << 24 | uint32_t(body[1]) << 16 | uint32_t(body[2]) << 8;
            frameSize = int64_t(body[3]) << 16 | int64_t(body[4]) << 8 | body[5];
        }
        body += headerSize;
        remaining -= headerSize;
        // A zero identifier is padding. A frame longer than the rest also ends the walk, yet the
        // fields already read are kept and the result is still 0.
        if (id == 0 || frameSize > remaining || remaining < 0)
            break;
        const uint8_t* content = body;
        int64_t contentSize = frameSize;
        bool taken = version < 3;
        bool unsynchronised = false;
        if (version == 3) {
            // A 2.3 frame with any other format bits is skipped.
            taken = format == 0 || format == 0x02;
            unsynchronised = format == 0x02;
        } else if (version == 4) {
            // Compressed or encrypted frames cannot be read; a group byte and a data length come first.
            taken = (format & 0x0C) == 0;
            unsynchronised = (format & 0x02) || (flags & 0x80);
            // A format of 0x41 has both the group byte and the data length, so five bytes precede
            // the content.
            const int64_t extra = ((format & 0x40) ? 1 : 0) + ((format & 0x01) ? 4 : 0);
            // The content size goes negative below in this case, which does no harm as a frame not
            // taken is never read.
            if (extra > contentSize)
                taken = false;
            content += extra;
            contentSize -= extra;
        }
        if (taken) {
            if (unsynchronised) {
                try {
                    frame.resize(size_t(contentSize));
                } catch (const std::bad_alloc&) {
                    return -108;
                }
                contentSize = Unescape(frame.data(), content, int32_t(contentSize));
                content = frame.data();
            }
            ProcessFrame(id, content, int32_t(contentSize));
        }
        // Moves by the stored size, not the decoded one, so skipped and unescaped frames both lead
        // to the next header.
        body += frameSize;
        remaining -= frameSize;
    }
    return 0;
}

void TMP3_ID3v2Tag::ProcessFrame(uint32_t id, const uint8_t* data, int32_t size)
{
    // Keeps the earliest text that is not empty; later frames cannot replace it.
    const auto first = [&](TCFString& field) {
        if (field.IsEmpty())
            field = FetchString(data, size, true);
    };
    // Lets a later frame replace an earlier one, but an empty text never erases what is there.
    const auto last = [&](TCFString& field) {
        const TCFString text = FetchString(data, size, true);
        if (!text.IsEmpty())
            field = text;
    };
    if (id == Code("TIT2") || id == Code3("TT2")) {
        first(fTitle);
    } else if (id == Code("TPE1") || id == Code3("TP1")) {
        // Replacing here and only filling in for TOPE makes TPE1 win in whichever order the two
        // come. TALB and TOAL work the same way.
        last(fArtist);
    } else if (id == Code("TOPE")) {
        first(fArtist);
    } else if (id == Code("TALB") || id == Code3("TAL")) {
        last(fAlbum);
    } else if (id == Code("TOAL")) {
        first(fAlbum);
    } else if (id == Code("TCOM") || id == Code3("TCM")) {
        first(fComposer);
    } else if (id == Code("TIT1") || id == Code3("TT1")) {
        first(fGrouping);
    } else if (id == Code("TCON") || id == Code3("TCO")) {
        if (!fGenre.IsEmpty() || size <= 0)
            return;
        // The text as written stands unless a number is found in it below.
        fGenre = FetchString(data, size, true);
        const std::string text = Latin1(fGenre, 256);
        const size_t open = text.find('(');
        // "(17)Rock" becomes the name of genre 17, while "(RX)" has no digit after the parenthesis
        // and "(200)" is above 127, so both stay as they are.
        if (open != std::string::npos && open + 1 < text.size() && std::isdigit(uint8_t(text[open + 1]))) {
            const long number = std::strtol(text.c_str() + open + 1, nullptr, 10);
            if (number <= 127)
                fGenre = GenreString(int32_t(number));
        }
    } else if (id == Code("TORY") || id == Code3("TYE") || id == Code("TDRC") || id == Code("TYER")) {
        first(fYear);
    } else if (id == Code("TRCK") || id == Code3("TRK")) {
        first(fTrack);
    } else if (id == Code("TPOS") || id == Code3("TPA")) {
        first(fDisc);
    } else if (id == Code("TBPM") || id == Code3("TBP")) {
        first(fBpm);
    } else if (id == Code3("TCP") || id == Code("TCMP")) {
        first(fCompilation);
    } else if (id == Code("TLEN") || id == Code3("TLE")) {
        const std::string text = Latin1(FetchString(data, size, true), 256);
        char* end = nullptr;
        const double milliseconds = std::strtod(text.c_str(), &end);
        // Comparing `end` tells a missing number from a zero. The limits drop implausible lengths:
        // 215000 gives a hint of 215 seconds, 500 gives none.
        if (end != text.c_str() && milliseconds > 500 && milliseconds < 10000000)
            SetDurationHint(milliseconds / 1000.0);
    } else if (id == Code("COMM") || id == Code("COM ") || id == Code3("COM")) {
        // One encoding byte and three language bytes come before the two texts.
        if (size < 4 || !fComment.IsEmpty())
            return;
        int32_t consumed = 0;
        const TCFString description = FetchStringWithEncoding(data[0], data + 4, size - 4, &consumed);
        // Starts where the description and its terminator ended; with no terminator nothing is
        // left and the text is empty.
        const TCFString text = FetchStringWithEncoding(data[0], data + 4 + consumed, size - 4 - consumed);
        // A comment with a description is passed over, leaving the field free for a later plain
        // one.
        if (description.IsEmpty())
            fComment = text;
    } else if (id == Code("APIC") || id == Code3("PIC")) {
        TakePicture(id, data, size);
    }
}

void TMP3_ID3v2Tag::TakePicture(uint32_t id, const uint8_t* data, int32_t size)
{
    // Only a decoded picture blocks later ones. After one that was stored but not decoded, the
    // next frame may replace its bytes.
    if (fImage || size < 1)
        return;
    const uint8_t encoding = data[0];
    int32_t at = 1;
    uint32_t kind = 0;
    if (id == Code("APIC")) {
        const auto* zero = static_cast<const uint8_t*>(std::memchr(data + at, 0, size_t(size - at)));
        if (!zero)
            return;
        // The type must match exactly; any other drops the picture.
        const std::string mime(reinterpret_cast<const char*>(data + at), size_t(zero - (data + at)));
        if (mime == "image/png")
            kind = kTagPicturePNG;
        else if (mime == "image/jpeg")
            kind = kTagPictureJPG;
        else if (mime == "image/bmp")
            kind = kTagPictureBMP;
        else
            return;
        at = int32_t(zero - data) + 1;
    } else {
        if (size < at + 3)
            return;
        // The three letters give the same value as the kind constants, "PNG" being 0x504E4700.
        // Unknown letters are turned away further down.
        kind = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8;
        at += 3;
    }
    // This may step past the end; the loops below then do not run and the frame is dropped as
    // unterminated.
    ++at;  // the picture type
    // The description, ended by one zero byte or, in UTF-16, by two at an even offset.
    bool ended = false;
    if (encoding == 1 || encoding == 2) {
        for (int32_t i = at; i + 1 < size; i += 2)
            if (data[i] == 0 && data[i + 1] == 0) {
                at = i + 2;
                ended = true;
                break;
            }
    } else {
        for (int32_t i = at; i < size; ++i)
            if (data[i] == 0) {
                at = i + 1;
                ended = true;
                break;
            }
    }
    if (!ended)
        return;
    const int32_t count = size - at;
    // At least 100 bytes from here on, so the look at the signature stays inside the data.
    if (count <= 99)
        return;
    const uint8_t* picture = data + at;
    // Corrects a PNG labelled as JPEG, which would otherwise go to the wrong decoder.
    if (kind == kTagPictureJPG && std::memcmp(picture + 1, "PNG", 3) == 0)
        kind = kTagPicturePNG;
    if (kind != kTagPicturePNG && kind != kTagPictureJPG && kind != kTagPictureBMP)
        return;
    fImageSize = uint32_t(count);
    fImageKind = kind;
    try {
        // Keeps the picture as stored, with the chunks that PixelChunksOfPNG leaves out for
        // decoding.
        fImageBytes.assign(picture, picture + count);
        fHasImageBytes = true;
    } catch (const std::bad_alloc&) {
        fImageBytes.clear();
        fHasImageBytes = false;
    }
    // A BMP is offered only as bytes through GetImageData, so HasImage stays false for it.
    if (kind == kTagPictureBMP)
        return;
    QImage image;
    const bool decoded = kind == kTagPicturePNG ? image.loadFromData(PixelChunksOfPNG(picture, count), "PNG")
                                                : image.loadFromData(picture, count, "JPG");
    if (decoded)
        fImage = std::make_shared<const QImage>(std::move(image));
}

// Size and kind are filled in even when the bytes could not be kept, so the caller must test the
// pointer. It leads into this tag's own storage and must not outlive it.
const uint8_t* TMP3_ID3v2Tag::GetImageData(uint32_t& size, uint32_t& kind) const
{
    size = fImageSize;
    kind = fImageKind;
    return fHasImageBytes ? fImageBytes.data() : nullptr;
}

uint32_t TMP3_ID3v2Tag::GetYear() const
{
    return Unsigned(fYear);
}

uint32_t TMP3_ID3v2Tag::GetBpm() const
{
    return Unsigned(fBpm);
}

void TMP3_ID3v2Tag::GetTrack(uint32_t& number, uint32_t& count) const
{
    NumberAndCount(fTrack, number, count);
}

void TMP3_ID3v2Tag::GetDisc(uint32_t& number, uint32_t& count) const
{
    NumberAndCount(fDisc, number, count);
}

// "1" gives true; "0" or a text without a number gives false.
bool TMP3_ID3v2Tag::GetCompilationPart() const
{
    return Unsigned(fCompilation) != 0;
}
