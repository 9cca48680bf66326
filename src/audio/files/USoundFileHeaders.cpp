/*
 * Builds sound file headers and text chunks as byte vectors in memory; writing them to the file is
 * left to the caller. Both header builders work back from the finished file's length: the header
 * and the trailing chunks are taken off, and what remains is the sample data. The text chunks go
 * after the samples, and their total size must be passed as the trailing bytes, or they would be
 * counted as sound.
 */
#include "audio/files/USoundFileHeaders.h"

#include "audio/files/SoundMode.h"
#include "core/LException.h"
#include "core/types/Extended80.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

namespace USoundFileHeaders {

namespace {

using platform::FourCharCode;

// The GUID tail of the extensible form's sub-format.
constexpr std::array<uint8_t, 12> kSubFormatTail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                    0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Rounds up to whole bytes: 20 bits take (20 + 7) / 8 = 3 bytes.
int32_t BytesPerSample(const SampleShape& shape)
{
    return (shape.bits + 7) / 8;
}

// Callers include the trailing bytes in `headerSize`, so a length that passes never gives a
// negative data size.
void CheckLength(int64_t fileLength, size_t headerSize, int64_t most)
{
    if (fileLength > most)
        LException::Throw(kErrTooLargeForHeader);
    if (fileLength < int64_t(headerSize))
        LException::Throw(kErrParam);
}

// Reads in file order only because the writer is big-endian; the WAVE code writes its names as raw
// bytes instead.
template <size_t N>
void FourCC(platform::BigEndianWriter& out, const char (&code)[N])
{
    out.U32(uint32_t(FourCharCode(code)));
}

}  // namespace

uint32_t DefaultLayoutTag(int32_t channels)
{
    if (channels == 1)
        return kLayoutTagMono;
    if (channels == 2)
        return kLayoutTagStereo;
    // The channel count sits in the low 16 bits: six channels give 0x00930006.
    return kLayoutTagDiscreteInOrder | uint32_t(channels & 0xFFFF);
}

uint32_t DefaultChannelMask(int32_t channels)
{
    // The speaker bits of the places in channel order.
    constexpr std::array<uint32_t, 8> kPlaces = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x200, 0x400};
    if (channels < 1 || channels > int32_t(kPlaces.size()))
        return 0;
    if (channels == 1)
        return kPlaces[2];  // a single channel is the centre
    // The first `channels` places are joined, so eight channels give 0x63F.
    uint32_t mask = 0;
    for (int32_t c = 0; c < channels; ++c)
        mask |= kPlaces[size_t(c)];
    return mask;
}

// Also decides which form WAVEHeader writes, so a placeholder sized here matches the final header
// if channels, mask and form are the same.
size_t WAVEHeaderSize(int32_t channels, uint32_t channelMask, bool rf64)
{
    const size_t plain = channels > 2 && channelMask != 0 ? kWAVEExtensibleHeaderSize : kWAVEHeaderSize;
    return plain + (rf64 ? kDS64ChunkSize : 0);
}

bool NeedsRF64(int32_t channels, uint32_t channelMask, int64_t dataBytes)
{
    // Measured with the plain header: at 44 bytes, 4,294,963,156 data bytes still fit and one more
    // needs RF64. Trailing chunks count only if the caller adds them to `dataBytes`.
    return int64_t(WAVEHeaderSize(channels, channelMask)) + dataBytes > kMaxWAVELength;
}

std::vector<uint8_t> WAVEHeader(int64_t fileLength, const SampleShape& shape, uint32_t channelMask, bool rf64,
                                int64_t trailingBytes)
{
    const size_t size = WAVEHeaderSize(shape.channels, channelMask, rf64);
    CheckLength(fileLength, size + size_t(trailingBytes), rf64 ? INT64_MAX : kMaxWAVELength);
    // The form is read back from the size: 104 - 36 = 68 is extensible RF64.
    const bool extensible = size - (rf64 ? kDS64ChunkSize : 0) == kWAVEExtensibleHeaderSize;
    // A 176,444-byte stereo 16-bit file with a 44-byte header holds 176,400 data bytes, and its
    // RIFF size is 176,436.
    const int64_t dataBytes = fileLength - int64_t(size) - trailingBytes;
    const auto blockAlign = uint16_t(shape.channels * BytesPerSample(shape));
    // Format tag 3 is floating point, 1 is integer PCM.
    const uint16_t tag = shape.isFloat ? 3 : 1;
    std::vector<uint8_t> header;
    platform::LittleEndianWriter out(header);
    // The chunk names read in file order whatever the numbers' order.
    const auto name = [&out](const char* code) { out.Bytes({reinterpret_cast<const uint8_t*>(code), 4}); };
    // RF64 keeps the RIFF layout with its 32-bit sizes all ones and the true ones in the ds64 chunk.
    constexpr uint32_t kSizeInDS64 = 0xFFFFFFFF;
    name(rf64 ? "RF64" : "RIFF");
    out.U32(rf64 ? kSizeInDS64 : uint32_t(fileLength - 8));
    name("WAVE");
    if (rf64) {
        name("ds64");
        out.U32(uint32_t(kDS64ChunkSize - 8));
        out.U64(uint64_t(fileLength - 8));
        out.U64(uint64_t(dataBytes));
        // The count of sample frames; the test avoids dividing by zero when the shape has no
        // channels or bits.
        out.U64(blockAlign > 0 ? uint64_t(dataBytes / blockAlign) : 0);
        out.U32(0);  // no table of other chunks' sizes
    }
    name("fmt ");
    out.U32(extensible ? 40 : 16);
    // 0xFFFE marks the extensible form; the real tag then opens the sub-format GUID further down.
    out.U16(extensible ? 0xFFFE : tag);
    out.U16(uint16_t(shape.channels));
    out.U32(uint32_t(shape.rate));
    out.U32(uint32_t(shape.rate) * blockAlign);
    out.U16(blockAlign);
    out.U16(uint16_t(shape.bits));
    if (extensible) {
        // The extension's 22 bytes: valid bits (2), speaker mask (4) and GUID (16).
        out.U16(22);
        out.U16(uint16_t(shape.bits));
        out.U32(channelMask);
        // These four bytes and the twelve of the tail make up the GUID.
        out.U32(tag);
        out.Bytes(kSubFormatTail);
    }
    name("data");
    out.U32(rf64 ? kSizeInDS64 : uint32_t(dataBytes));
    return header;
}

uint32_t AIFFCompressionType(const SampleShape& shape)
{
    // The samples are big-endian and signed.
    const int32_t flags = kSoundFlagBigEndian | kSoundFlagSigned | (shape.isFloat ? kSoundFlagFloat : 0);
    return AIFCCompressionType(shape.bits, flags);
}

std::vector<uint8_t> AIFFHeader(int64_t fileLength, const SampleShape& shape,
                                const ChannelLayoutWords& layout, int64_t trailingBytes)
{
    CheckLength(fileLength, kAIFFHeaderSize + size_t(trailingBytes), kMaxFileLength);
    // A 176,500-byte stereo 16-bit file leaves 176,400 data bytes, which at 4 bytes a frame are
    // 44,100 frames.
    const int64_t data = fileLength - int64_t(kAIFFHeaderSize) - trailingBytes;
    const int64_t frameBytes = int64_t(shape.channels) * BytesPerSample(shape);
    std::vector<uint8_t> header;
    platform::BigEndianWriter out(header);
    FourCC(out, "FORM");
    out.U32(uint32_t(fileLength - 8));
    FourCC(out, "AIFC");
    FourCC(out, "COMM");
    // 2 + 4 + 2 + 10 + 4 + 2 bytes, the empty name included.
    out.U32(24);
    out.U16(uint16_t(shape.channels));
    out.U32(uint32_t(frameBytes > 0 ? data / frameBytes : 0));
    out.U16(uint16_t(shape.bits));
    std::array<uint8_t, 10> rate{};
    // COMM stores the rate as an 80-bit extended float, hence the ten bytes.
    PutExtended80(rate.data(), double(shape.rate));
    out.Bytes(rate);
    out.U32(AIFFCompressionType(shape));
    out.U16(0);  // an empty compression name and its pad byte
    FourCC(out, "CHAN");
    // Three words and the five of the first description, written even when `descriptions` is 0 so
    // that the header keeps its fixed size.
    out.U32(32);
    out.U32(layout.tag);
    out.U32(layout.bitmap);
    out.U32(layout.descriptions);
    for (const uint32_t word : layout.first)
        out.U32(word);
    FourCC(out, "SSND");
    // The 8 extra bytes are the offset and block size words, both zero, that stand before the
    // samples.
    out.U32(uint32_t(data + 8));
    out.U32(0);
    out.U32(0);
    return header;
}

namespace {

// A chunk of `id` holding `text` and a zero (WAVE's INFO texts end in one), padded to an even size.
template <class Writer>
void TextChunk(Writer& out, const char* id, const std::string& text, bool terminated)
{
    // The stored size counts the closing zero but not the pad byte: "ab" with its zero is stored
    // as 3 and padded to 4.
    const size_t size = text.size() + (terminated ? 1 : 0);
    out.Bytes({reinterpret_cast<const uint8_t*>(id), 4});
    out.U32(uint32_t(size));
    out.Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    if (terminated)
        out.U8(0);
    if (size % 2 != 0)
        out.U8(0);
}

}  // namespace

std::vector<uint8_t> WAVETextChunks(const TextTags& tags)
{
    std::vector<uint8_t> texts;
    platform::LittleEndianWriter in(texts);
    for (auto [id, text] :
         {std::pair{"INAM", &tags.title}, std::pair{"IART", &tags.artist}, std::pair{"IPRD", &tags.album}})
        if (!text->empty())
            TextChunk(in, id, *text, true);
    // Without this an untagged file would get a LIST chunk with nothing in it.
    if (texts.empty())
        return {};
    std::vector<uint8_t> list;
    platform::LittleEndianWriter out(list);
    out.Bytes({reinterpret_cast<const uint8_t*>("LIST"), 4});
    // The 4 is the INFO name. A lone title "ab" makes a 12-byte chunk, so the size is 16 and the
    // whole list 24 bytes.
    out.U32(uint32_t(4 + texts.size()));
    out.Bytes({reinterpret_cast<const uint8_t*>("INFO"), 4});
    out.Bytes(texts);
    return list;
}

std::vector<uint8_t> AIFFTextChunks(const TextTags& tags)
{
    std::vector<uint8_t> chunks;
    platform::BigEndianWriter out(chunks);
    // The album is not written here, and the texts carry no closing zero, unlike WAVE's.
    for (auto [id, text] : {std::pair{"NAME", &tags.title}, std::pair{"AUTH", &tags.artist}})
        if (!text->empty())
            TextChunk(out, id, *text, false);
    return chunks;
}

}  // namespace USoundFileHeaders
