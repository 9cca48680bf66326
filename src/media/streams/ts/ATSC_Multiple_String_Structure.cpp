#include "media/streams/ts/ATSC_Multiple_String_Structure.h"

#include "media/convert/probe/UQTUtilsNames.h"

#include <algorithm>

namespace {

constexpr uint8_t kNoCompression = 0;

bool BytesRemain(const BitIO& reader)
{
    return reader.GetBytesAvailable() > 0;
}

}  // namespace

ATSC_String::ATSC_String(BitIO& reader)
{
    compression_type = uint8_t(reader.GetBits(8));
    mode = uint8_t(reader.GetBits(8));
    const uint32_t count = reader.GetBits(8);
    if (compression_type != kNoCompression) {
        reader.SkipBytes(count);
        return;
    }
    // The text ends at its first zero byte, whatever the mode; bytes that are not text in the default
    // encoding are taken as Latin-1, which the uncompressed modes of the first page are.
    char buffer[256] = {};
    const int64_t held = std::clamp<int64_t>(reader.GetBytesAvailable(), 0, count);
    reader.GetBytes(buffer, held);
    reader.SkipBytes(int64_t(count) - held);
    if (buffer[0] == 0)
        return;
    text = TCFString(buffer, TCFString::DefaultEncoding());
    if (text.IsEmpty())
        text = TCFString(buffer, kCFStringEncodingISOLatin1);
}

ATSC_String_Structure::ATSC_String_Structure(BitIO& reader)
{
    language = UQTUtilsNames::GetTwoByteISO639Code(reader.GetBits(24));
    const uint32_t count = reader.GetBits(8);
    for (uint32_t i = 0; i < count && BytesRemain(reader); ++i)
        segments.emplace_back(reader);
}

ATSC_Multiple_String_Structure::ATSC_Multiple_String_Structure(uint8_t length, const void* data)
{
    BitIO reader = BitIO::ForReading({static_cast<const uint8_t*>(data), data ? length : size_t(0)});
    const uint32_t count = reader.GetBits(8);
    for (uint32_t i = 0; i < count && BytesRemain(reader); ++i)
        strings.emplace_back(reader);
}
