/*
 * Grows one byte vector into a finished ID3v2.2 tag: a ten-byte header first, then frames appended
 * at fUsed. Numbers are turned into decimal text and go through the same EncodeString path as
 * other strings. Each append reserves room with CheckTagSize, writes the frame, then moves fUsed.
 * The header's size field stays zero until GetTag fills it in, so the bytes are to be taken from
 * that call.
 */
#include "audio/files/CID3v20.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <QByteArray>
#include <QString>

#include <cstring>

namespace {

TCFString Plain(const std::string& text)
{
    return TCFString(text.c_str(), kCFStringEncodingASCII);
}

}  // namespace

CID3v20::CID3v20()
{
    CheckTagSize(10);
    std::memcpy(fTag.data(), "ID3\x02\x00\x00", 6);
}

// Rounds the size up to whole 4096-byte blocks, so a request for 4097 bytes gives 8192. The resize
// can move the storage, so callers take a pointer into fTag only after this call.
void CID3v20::CheckTagSize(size_t length)
{
    if (fTag.size() >= length)
        return;
    try {
        fTag.resize((length + 4095) / 4096 * 4096, 0);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
}

void CID3v20::EncodeString(const TCFString& text, uint8_t* out, uint32_t& count, bool forceUTF16)
{
    const uint32_t room = count;
    count = 0;
    if (room < 4)
        return;
    // Decomposition splits é into e and U+0301, which lies above 0xFF, so such a text takes the
    // UTF-16 branch.
    const QString decomposed = text.Ref().normalized(QString::NormalizationForm_D);
    if (!forceUTF16) {
        bool latin = true;
        for (const QChar c : decomposed)
            latin = latin && c.unicode() < 0x100;
        const QByteArray bytes = decomposed.toLatin1();
        if (latin && uint32_t(bytes.size()) + 1 <= room - 1) {
            out[0] = 0;
            std::memcpy(out + 1, bytes.constData(), size_t(bytes.size()));
            out[1 + bytes.size()] = 0;
            count = uint32_t(bytes.size()) + 2;
            return;
        }
    }
    // A byte-order mark, then whole characters in this machine's order, then two zero bytes.
    out[0] = 1;
    uint32_t at = 1;
    const uint16_t mark = 0xFEFF;
    std::memcpy(out + at, &mark, 2);
    at += 2;
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const bool pair = decomposed[i].isHighSurrogate() && i + 1 < decomposed.size() &&
                          decomposed[i + 1].isLowSurrogate();
        const uint32_t units = pair ? 2 : 1;
        // The last two bytes are held back for the terminator, and a surrogate pair is written
        // whole or not at all.
        if (at + 2 * units > room - 2)
            break;
        for (uint32_t u = 0; u < units; ++u) {
            const uint16_t unit = decomposed[i + qsizetype(u)].unicode();
            std::memcpy(out + at, &unit, 2);
            at += 2;
        }
        i += qsizetype(units - 1);
    }
    out[at] = out[at + 1] = 0;
    count = at + 2;
}

void CID3v20::AddTextItem(uint32_t id, const TCFString& text)
{
    uint8_t encoded[512];
    uint32_t size = sizeof encoded;
    EncodeString(text, encoded, size, false);
    CheckTagSize(fUsed + size + 6);
    uint8_t* at = fTag.data() + fUsed;
    at[0] = uint8_t(id >> 24), at[1] = uint8_t(id >> 16), at[2] = uint8_t(id >> 8);
    at[3] = 0, at[4] = uint8_t(size >> 8), at[5] = uint8_t(size);
    std::memcpy(at + 6, encoded, size);
    fUsed += size + 6;
}

void CID3v20::AddComment(const TCFString& description, const TCFString& text)
{
    uint8_t first[64], second[512];
    uint32_t d = sizeof first, t = sizeof second;
    EncodeString(description, first, d, false);
    EncodeString(text, second, t, false);
    // When only one text came out as Latin-1, both are encoded again as UTF-16. The rooms are
    // reset first because EncodeString replaced them with the sizes used.
    if (first[0] != second[0]) {
        d = sizeof first, t = sizeof second;
        EncodeString(description, first, d, true);
        EncodeString(text, second, t, true);
    }
    // One encoding byte for both strings.
    const uint32_t D = d - 1, T = t - 1;
    CheckTagSize(fUsed + D + T + 10);
    uint8_t* at = fTag.data() + fUsed;
    std::memcpy(at, "COM", 3);
    // An empty description and the text "Hi" give d = 2 and t = 4, so D = 1, T = 3, a size field
    // of 8 and a frame of 14 bytes.
    at[3] = 0, at[4] = uint8_t((D + T + 4) >> 8), at[5] = uint8_t(D + T + 4);
    at[6] = first[0];
    std::memcpy(at + 7, "eng", 3);
    std::memcpy(at + 10, first + 1, D);
    std::memcpy(at + 10 + D, second + 1, T);
    fUsed += D + T + 10;
}

void CID3v20::AddYear(uint32_t year)
{
    AddTextItem(Id("TYE"), Plain(std::to_string(int32_t(year))));
}

void CID3v20::AddBpm(uint32_t bpm)
{
    AddTextItem(Id("TBP"), Plain(std::to_string(bpm)));
}

void CID3v20::AddTrackPosition(uint32_t number, uint32_t count)
{
    AddTextItem(Id("TRK"), Plain(std::to_string(int32_t(number)) + "/" + std::to_string(int32_t(count))));
}

void CID3v20::AddDiscPosition(uint32_t number, uint32_t count)
{
    AddTextItem(Id("TPA"), Plain(std::to_string(int32_t(number)) + "/" + std::to_string(int32_t(count))));
}

void CID3v20::AddCompilationPart(bool part)
{
    AddTextItem(Id("TCP"), Plain(part ? "1" : "0"));
}

void CID3v20::AddITunesCDDBID(uint32_t trackCount, const TCFString& mediaId, const TCFString& muiId)
{
    AddComment(
        TCFString(kITunesCDDBID, kCFStringEncodingASCII),
        TCFString(Plain(std::to_string(trackCount)).Ref() + u'+' + mediaId.Ref() + u'+' + muiId.Ref()));
}

// The size leaves out the ten header bytes and is stored seven bits to a byte: 200 bytes of frames
// become 0, 0, 1, 72. Only the header is rewritten, so more frames can be added and the tag
// fetched again.
const uint8_t* CID3v20::GetTag(uint32_t& size)
{
    const uint32_t frames = fUsed - 10;
    fTag[6] = uint8_t((frames >> 21) & 0x7F);
    fTag[7] = uint8_t((frames >> 14) & 0x7F);
    fTag[8] = uint8_t((frames >> 7) & 0x7F);
    fTag[9] = uint8_t(frames & 0x7F);
    size = fUsed;
    return fTag.data();
}
