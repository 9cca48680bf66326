/*
 * Finds the title and the "key=value" keywords in a document's XMP text. Scan is a cursor that
 * only moves forward, and the lookups drive it from tag to tag in the order they expect. ItemText
 * then marks an item's raw text, and ResolveEntities decodes it into a fixed buffer before it
 * becomes a string. GetXMPTitle and GetXMPStringForKey work on whatever packet they are given,
 * while GetTitle and GetStringForKey answer from the loaded document.
 */
#include "authoring/themes/CPSFile.h"

#include <cstring>
#include <string>
#include <strings.h>

// The title and keywords of a document's XMP packet. The packet is scanned, not parsed: only the shape
// that the document's maker writes is understood, and no scan ever looks closer than 32 bytes to the
// packet's end.
namespace {

constexpr int32_t kTail = 32;
// Includes the closing zero, so longer titles and keywords are cut after 1023 bytes.
constexpr int32_t kResolvedSize = 1024;

struct Entity {
    const char* name;
    char byte;
};
constexpr Entity kEntities[] = {
    {"&amp;", '\x26'},    {"&lt;", '\x3C'},     {"&gt;", '\x3E'},     {"&apos;", '\x27'},
    {"&quot;", '\x22'},   {"&ntilde;", '\xF1'}, {"&aacute;", '\xE1'}, {"&eacute;", '\xE9'},
    {"&iacute;", '\xED'}, {"&oacute;", '\xF3'}, {"&uacute;", '\xFA'}, {"&iexcl;", '\xA1'},
    {"&iquest;", '\xBF'},
};

class Scan {
public:
    Scan(const char* packet, int32_t length) : fPacket(packet), fLength(length) {}

    bool Usable() const { return fPacket && fLength >= kTail; }
    // True while at least 32 bytes remain from the cursor on: in a packet of 100 bytes, up to
    // position 68.
    bool Open() const { return fAt <= fLength - kTail; }
    void SkipWhite()
    {
        while (Open() &&
               (fPacket[fAt] == '\t' || fPacket[fAt] == '\n' || fPacket[fAt] == '\r' || fPacket[fAt] == ' '))
            ++fAt;
    }
    bool Take(const char* text)
    {
        const int32_t n = int32_t(std::strlen(text));
        // A failed match leaves the cursor where it was; only a full match moves it past the text.
        if (!Open() || fAt + n > fLength || std::memcmp(fPacket + fAt, text, size_t(n)) != 0)
            return false;
        fAt += n;
        return true;
    }
    // Moves to the first place where the first eight characters of `tag` stand; the whole tag must.
    bool Find(const char* tag)
    {
        // Compares eight bytes without a length check of its own. Open guarantees that many in the
        // packet, and the tag passed in must be at least eight characters long.
        for (; Open(); ++fAt)
            if (std::memcmp(fPacket + fAt, tag, 8) == 0)
                return Take(tag);
        return false;
    }
    bool To(char c)
    {
        for (; Open(); ++fAt)
            if (fPacket[fAt] == c)
                return true;
        return false;
    }
    int32_t At() const { return fAt; }
    void Step() { ++fAt; }
    const char* Here() const { return fPacket + fAt; }

private:
    const char* fPacket = nullptr;
    int32_t fLength = 0;
    int32_t fAt = 0;
};

bool Start(Scan& scan)
{
    if (!scan.Usable())
        return false;
    scan.SkipWhite();
    // Stops before the quote mark, so either kind of quote is accepted.
    return scan.Take("<?xpacket begin=");
}

// The text of an item up to its "</rdf:li>"; false when it does not end so.
bool ItemText(Scan& scan, int32_t& start, int32_t& length)
{
    // The text ends at the first '<', so an item with another tag inside it fails. On success the
    // cursor stands behind the closing tag, ready for the next item.
    start = scan.At();
    if (!scan.To('<'))
        return false;
    length = scan.At() - start;
    return scan.Take("</rdf:li>");
}

}  // namespace

// Returns the number of bytes written without the closing zero. Each reference shrinks to one byte
// and all else is copied, so the result is never longer than the source; what does not fit is cut.
int32_t CPSFile::ResolveEntities(const char* src, int32_t srcLength, char* dst, int32_t dstSize)
{
    if (!dst || dstSize <= 0)
        return 0;
    int32_t out = 0;
    for (int32_t i = 0; i < srcLength && out < dstSize - 1;) {
        if (src[i] != '&') {
            dst[out++] = src[i++];
            continue;
        }
        if (i + 1 < srcLength && src[i + 1] == '#') {
            const bool hex = i + 2 < srcLength && (src[i + 2] == 'x');
            int32_t j = i + (hex ? 3 : 2), digits = 0;
            uint32_t value = 0;
            // Reads at most four digits. "&#233;" gives the byte 233, while a fifth digit stands
            // where the ';' must be and the reference is copied as plain text.
            for (; j < srcLength && digits < 4; ++j, ++digits) {
                const char c = src[j];
                int d = -1;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                if (d < 0)
                    break;
                value = value * (hex ? 16 : 10) + uint32_t(d);
            }
            if (digits > 0 && j < srcLength && src[j] == ';') {
                dst[out++] = char(value & 0xFF);
                i = j + 1;
                continue;
            }
        } else {
            bool replaced = false;
            for (const Entity& entity : kEntities) {
                const int32_t n = int32_t(std::strlen(entity.name));
                if (i + n <= srcLength && std::memcmp(src + i, entity.name, size_t(n)) == 0) {
                    dst[out++] = entity.byte;
                    // Moves past the whole entity, so its result is not examined again: "&amp;lt;"
                    // becomes "&lt;" and stays that.
                    i += n;
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        // An '&' that starts nothing known is copied like any character, which also keeps the loop
        // moving.
        dst[out++] = src[i++];
    }
    dst[out] = 0;
    return out;
}

// Takes the first item of the title's list. `title` is left alone when the result is false.
bool CPSFile::GetXMPTitle(const char* packet, int32_t length, TCFString& title)
{
    Scan scan(packet, length);
    if (!Start(scan) || !scan.Find("<dc:title>"))
        return false;
    scan.SkipWhite();
    if (!scan.Take("<rdf:Alt>"))
        return false;
    scan.SkipWhite();
    // The tag is matched without its '>' because attributes may follow the name; the scan then
    // skips to the '>' that ends them.
    if (!scan.Take("<rdf:li") || !scan.To('>'))
        return false;
    scan.Step();
    int32_t start = 0, textLength = 0;
    if (!ItemText(scan, start, textLength))
        return false;
    // An empty title counts as found.
    if (textLength == 0) {
        title = TCFString();
        return true;
    }
    char resolved[kResolvedSize];
    ResolveEntities(packet + start, textLength, resolved, kResolvedSize);
    title = TCFString(resolved, kCFStringEncodingUTF8);
    return true;
}

bool CPSFile::GetXMPStringForKey(const char* packet, int32_t length, const char* key, TCFString& value)
{
    value = TCFString();
    if (!key)
        return false;
    const int32_t keyLength = int32_t(std::strlen(key));
    Scan scan(packet, length);
    if (!Start(scan) || !scan.Find("<dc:subject>"))
        return false;
    scan.SkipWhite();
    if (!scan.Take("<rdf:Bag>"))
        return false;
    // Passes one item per round and ends with false at the first thing that is not an item, such
    // as the list's closing tag.
    for (;;) {
        scan.SkipWhite();
        if (!scan.Take("<rdf:li>"))
            return false;
        int32_t start = 0, textLength = 0;
        if (!ItemText(scan, start, textLength))
            return false;
        // Decoding never lengthens the text, so an item no longer than the key cannot hold the key
        // and a '='.
        if (textLength <= keyLength)
            continue;
        char resolved[kResolvedSize];
        const int32_t n = ResolveEntities(packet + start, textLength, resolved, kResolvedSize);
        // Letter case of the key does not matter. With the key "Author", the item "author=Ann" has
        // its '=' at index 6 and yields "Ann"; "author=" yields an empty value and still counts as
        // found.
        if (n > keyLength && resolved[keyLength] == '=' &&
            strncasecmp(resolved, key, size_t(keyLength)) == 0) {
            value = TCFString(resolved + keyLength + 1, kCFStringEncodingUTF8);
            return true;
        }
    }
}

TCFString CPSFile::GetTitle() const
{
    // Without a title of its own the document goes by its file name, less the suffix.
    if (!fTitle.IsEmpty())
        return fTitle;
    return fName.RemoveSuffix();
}

bool CPSFile::GetStringForKey(const char* key, TCFString& value) const
{
    value = TCFString();
    // fXMP is only a position in fBytes, so there is nothing to read once these are empty. A
    // packet below 32 bytes is one Scan would refuse anyway.
    if (fBytes.empty() || fXMP.length < 32 || !key)
        return false;
    return GetXMPStringForKey(reinterpret_cast<const char*>(fBytes.data() + fXMP.offset),
                              int32_t(fXMP.length), key, value);
}
