/*
 * Turns the stored preferences record into a struct and back, and converts the byte order of the
 * 'PREF' resources. One list of fields, VisitFields, drives both a reader and a writer, so the two
 * directions cannot drift apart. Flip_PREF combines them: it decodes a record in one byte order
 * and encodes it in the other, in place. It has to be registered with the resource layer before
 * the preferences are loaded, because their owner then decodes in host order. The converter for
 * the ISO defaults is supplied from outside and shared under a mutex.
 */
#include "core/prefs/PrefRecord.h"

#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <algorithm>
#include <bit>
#include <mutex>

namespace {

using platform::ByteOrder;

// On a big-endian machine this equals the file's order, so the file and host layouts are then the
// same.
constexpr ByteOrder kHostOrder =
    std::endian::native == std::endian::little ? ByteOrder::kLittleEndian : ByteOrder::kBigEndian;

// The fields in their stored order, for one reader and one writer. The rectangles are the exception to
// the record's byte order: they were kept as the machine that wrote them held them, little-endian.
template <class Record, class Io>
void VisitFields(Record& record, Io& io)
{
    // Offsets follow from order and width alone: two 16-bit fields put defaultPause at 4. Moving,
    // adding or resizing a field shifts all that follow and breaks files already written.
    io.Int(record.version);
    io.Int(record.markerSettings);
    io.Int(record.defaultPause);
    io.Int(record.startupAction);
    io.Int(record.fadeSetting);
    io.Int(record.framesPerSecond);
    io.Int(record.reserved16);
    io.Int(record.previewEndSeconds);
    io.Int(record.previewStartSeconds);
    io.Int(record.diskCacheVolume);
    io.Int(record.diskCacheLocation);
    io.Int(record.ramCacheSetting);
    // Goes through as raw bytes, so unlike the integers around it the device reference is not
    // swapped.
    io.Bytes(record.defaultWriter);
    io.Int(record.discType);
    io.Int(record.reserved38);
    io.Int(record.leftVolume);
    io.Int(record.rightVolume);
    io.Bytes(record.reserved44);
    io.Rectangle(record.reservedRect58);
    io.Bytes(record.reserved66);
    io.Int(record.reserved136);
    io.Int(record.reserved138);
    io.Int(record.preferDAO);
    io.Int(record.bufferUnderrunProtection);
    io.Int(record.disableQuilvarCompression);
    io.Int(record.reserved142);
    io.Int(record.defaultFileSystemType);
    io.Int(record.reserved145);
    io.Rectangle(record.reservedRect146);
    io.Bytes(record.reserved154);
    io.Int(record.ditherAudio);
    io.Int(record.showTattoMenuItem);
    io.Int(record.writeCDText);
    io.Int(record.hideAdvancedMasteringOptions);
    io.Rectangle(record.xfadeRect);
    io.Int(record.quickFadeTime);
}

template <ByteOrder order>
struct FieldReader {
    platform::Reader<order> in;

    template <class T>
    void Int(T& value)
    {
        // The width of the struct member picks the read, so changing its type changes the format.
        // The cast restores the sign: 0xFFFFFFFE becomes the -2 of ramCacheSetting.
        if constexpr (sizeof(T) == 1)
            value = static_cast<T>(in.U8());
        else if constexpr (sizeof(T) == 2)
            value = static_cast<T>(in.U16());
        else
            value = static_cast<T>(in.U32());
    }
    template <size_t size>
    void Bytes(std::array<uint8_t, size>& bytes)
    {
        const auto from = in.Bytes(size);
        std::copy(from.begin(), from.end(), bytes.begin());
    }
    void Rectangle(Rect& rect)
    {
        // Little-endian whatever the order of the record, so a flip leaves these eight bytes
        // unchanged.
        platform::LittleEndianReader fields(in.Bytes(8));
        rect.top = fields.S16();
        rect.left = fields.S16();
        rect.bottom = fields.S16();
        rect.right = fields.S16();
    }
};

template <ByteOrder order>
struct FieldWriter {
    platform::Writer<order> out;

    template <class T>
    void Int(const T& value)
    {
        if constexpr (sizeof(T) == 1)
            out.U8(static_cast<uint8_t>(value));
        else if constexpr (sizeof(T) == 2)
            out.U16(static_cast<uint16_t>(value));
        else
            out.U32(static_cast<uint32_t>(value));
    }
    template <size_t size>
    void Bytes(const std::array<uint8_t, size>& bytes)
    {
        out.Bytes(bytes);
    }
    void Rectangle(const Rect& rect)
    {
        std::vector<uint8_t> fields;
        platform::LittleEndianWriter little(fields);
        // Must keep the order in which FieldReader::Rectangle reads: top, left, bottom, right.
        for (int16_t value : {rect.top, rect.left, rect.bottom, rect.right})
            little.S16(value);
        out.Bytes(fields);
    }
};

template <ByteOrder order>
tVeskoPrefsRecord Decode(std::span<const uint8_t> padded)
{
    tVeskoPrefsRecord record;
    FieldReader<order> reader{platform::Reader<order>(padded)};
    VisitFields(record, reader);
    return record;
}

template <ByteOrder order>
std::vector<uint8_t> Encode(const tVeskoPrefsRecord& record)
{
    std::vector<uint8_t> bytes;
    FieldWriter<order> writer{platform::Writer<order>(bytes)};
    VisitFields(record, writer);
    return bytes;
}

// Guards the converter both while it is replaced and while it runs.
std::mutex gISOFlipperMutex;
platform::Flipper gISOFlipper;

}  // namespace

tVeskoPrefsRecord DecodePrefRecord(std::span<const uint8_t> bytes, PrefLayout layout)
{
    // The fields read exactly this many bytes, so shorter input is copied into a zeroed buffer
    // first. Fields past its end become 0 and not their defaults: a 100-byte block gives a
    // quickFadeTime of 0, not 441000.
    std::array<uint8_t, kLegacyPrefsSize> padded{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), padded.size()), padded.begin());
    return layout == PrefLayout::kFile ? Decode<ByteOrder::kBigEndian>(padded) : Decode<kHostOrder>(padded);
}

std::vector<uint8_t> EncodePrefRecord(const tVeskoPrefsRecord& record, PrefLayout layout)
{
    return layout == PrefLayout::kFile ? Encode<ByteOrder::kBigEndian>(record) : Encode<kHostOrder>(record);
}

int32_t Flip_PREF(int16_t id, std::span<uint8_t> bytes, platform::FlipDirection direction)
{
    switch (id) {
    case kLegacyPrefsID: {
        // Towards the host the bytes are in file order now, and the other way round for saving. On
        // a little-endian machine version 3 goes from 00 03 to 03 00. Bytes beyond the record's
        // 174 are left alone.
        const bool toHost = direction == platform::FlipDirection::kToHost;
        const auto record = DecodePrefRecord(bytes, toHost ? PrefLayout::kFile : PrefLayout::kHost);
        const auto flipped = EncodePrefRecord(record, toHost ? PrefLayout::kHost : PrefLayout::kFile);
        // A short record keeps its length: only the bytes it has are turned.
        std::copy_n(flipped.begin(), std::min(bytes.size(), flipped.size()), bytes.begin());
        return kNoErr;
    }
    case kISODefaultsID: {
        // The converter is called with the lock held, so it must not call
        // SetISOConfigurationFlipper, which would wait for the same mutex.
        const std::lock_guard lock(gISOFlipperMutex);
        return gISOFlipper ? gISOFlipper(id, bytes, direction) : kNoErr;
    }
    case kPreferredDAEDriverID:
    // The driver identifications are plain byte blocks with no order to convert, so success is
    // reported with the bytes untouched.
    case kDefaultWriterDriverID: return kNoErr;
    default: return kErrParam;
    }
}

void SetISOConfigurationFlipper(platform::Flipper flipper)
{
    const std::lock_guard lock(gISOFlipperMutex);
    gISOFlipper = std::move(flipper);
}

void RegisterPrefFlipper()
{
    static std::once_flag once;
    // call_once lets several preference objects be constructed, even on different threads, with a
    // single registration.
    std::call_once(once, [] { platform::RegisterFlipper(kPrefResourceType, Flip_PREF); });
}
