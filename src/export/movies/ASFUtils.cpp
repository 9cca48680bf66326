/*
 * Reads and fills the atoms that hold Windows Media export settings, which come in two layouts.
 * Layout A is a WPar atom whose WVid and WAud children are fixed-size blocks read by byte offset;
 * layout B has a small atom for each value under a video and an audio parent. Where both are
 * present, layout A is used. ConfigureWMSettings() writes values derived from the source into
 * atoms that already exist, while GetWMAudioSettings() and GetWMVideoSettings() read either layout
 * and build a new container in one common form. Numbers in the atoms are big-endian.
 */
#include "export/movies/ASFUtils.h"

#include "export/movies/CQTExporter.h"
#include "export/movies/VeskoExportSettings.h"
#include "platform/Errors.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

using Atom = QTAtomContainer::Atom;

// The array parameter accepts only literals of four characters plus the terminator, so a code of
// the wrong length does not compile. The first letter lands in the highest byte: "WPar" is
// 0x57506172.
constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

constexpr uint32_t kLayoutA = Code("WPar");
constexpr uint32_t kVideoA = Code("WVid");
constexpr uint32_t kAudioA = Code("WAud");
// The exact sizes of the layout A blocks. Sized() rejects a block of another size, and this is
// what makes the fixed offsets used below valid; the furthest one read or written ends at byte 24.
constexpr size_t kVideoASize = 40;
constexpr size_t kAudioASize = 28;
constexpr uint32_t kVideoB = Code("WMV ");
constexpr uint32_t kAudioB = Code("WMA ");
constexpr uint32_t kIndexB = Code("PIDX");

// Layout B stores an index into this table, not a rate, so the position of each entry matters.
// Entries 0 to 7 are zero or negative and are not used as rates here; from index 8 on the rates
// rise, which the search in GetPWFrameRateIndex() depends on.
constexpr float kFrameRates[ASFUtils::kFrameRateCount] = {-1,
                                                          0,
                                                          -2,
                                                          -3,
                                                          -4,
                                                          -6,
                                                          -10,
                                                          0,
                                                          3,
                                                          5,
                                                          6.25f,
                                                          7.5f,
                                                          10,
                                                          12,
                                                          12.5f,
                                                          15,
                                                          24000.0f / 1001.0f,
                                                          24,
                                                          25,
                                                          30000.0f / 1001.0f,
                                                          30};

// The caller must make sure that at + size lies within the data, as nothing is checked here. At
// most eight bytes fit the result.
uint64_t GetBE(const std::vector<uint8_t>& data, size_t at, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value = value << 8 | data[at + i];
    return value;
}

// Writes from the last byte to the first, so a value too large for the size loses its high bytes.
// With size 2, 640 is stored as 02 80. The range must already exist; the vector does not grow.
void PutBE(std::vector<uint8_t>& data, size_t at, size_t size, uint64_t value)
{
    for (size_t i = size; i-- > 0;) {
        data[at + i] = uint8_t(value);
        value >>= 8;
    }
}

std::vector<uint8_t> BE(size_t size, uint64_t value)
{
    std::vector<uint8_t> data(size);
    PutBE(data, 0, size, value);
    return data;
}

// A child of exactly `size` bytes, else null.
const Atom* Sized(const QTAtomContainer& container, const Atom* parent, uint32_t type, size_t size)
{
    const Atom* atom = container.FindChildByID(parent, type, 1);
    return atom && atom->data.size() == size ? atom : nullptr;
}

// The same lookup for callers that write into the atom they find.
Atom* Sized(QTAtomContainer& container, Atom* parent, uint32_t type, size_t size)
{
    Atom* atom = container.FindChildByID(parent, type, 1);
    return atom && atom->data.size() == size ? atom : nullptr;
}

// One value of a layout B record: its atom, its size and where it lives in the record.
template <typename Record>
struct Field {
    // The atom's code under its parent. Codes need to be unique only within one table, since the
    // lookup is limited to the parent's children.
    uint32_t type;
    size_t size;
    // Values pass through uint64_t whatever the member's type, so one loop can handle all the
    // fields of a record.
    uint64_t (*get)(const Record&);
    void (*set)(Record&, uint64_t);
};

// Takes the atom's size from the member itself, so changing a member's type in the record also
// changes the atom size that is accepted. The lambdas capture nothing, which is why they convert
// to plain function pointers.
#define PW_FIELD(Record, code, member)                                                                       \
    Field<Record>                                                                                            \
    {                                                                                                        \
        Code(code), sizeof(Record::member), [](const Record& r) { return uint64_t(r.member); },              \
            [](Record& r, uint64_t v) { r.member = decltype(Record::member)(v); }                            \
    }

const Field<PWVideoSettings> kVideoFields[] = {
    PW_FIELD(PWVideoSettings, "HASV", enabled),        PW_FIELD(PWVideoSettings, "RATE", rate),
    PW_FIELD(PWVideoSettings, "WIDT", width),          PW_FIELD(PWVideoSettings, "HEIG", height),
    PW_FIELD(PWVideoSettings, "FPSI", frameRateIndex), PW_FIELD(PWVideoSettings, "FRPR", frpr),
    PW_FIELD(PWVideoSettings, "PROF", profile),        PW_FIELD(PWVideoSettings, "MODE", mode),
    PW_FIELD(PWVideoSettings, "FRMO", frmo),           PW_FIELD(PWVideoSettings, "BUFT", buft),
    PW_FIELD(PWVideoSettings, "PQUA", pqua),
};

// RATE here is the sample rate, whereas in the video table it is the video rate; the audio rate is
// stored under ARAT.
const Field<PWAudioSettings> kAudioFields[] = {
    PW_FIELD(PWAudioSettings, "HASA", enabled),    PW_FIELD(PWAudioSettings, "ARAT", rate),
    PW_FIELD(PWAudioSettings, "CHAN", channels),   PW_FIELD(PWAudioSettings, "RATE", sampleRate),
    PW_FIELD(PWAudioSettings, "SSIZ", sampleSize),
};

#undef PW_FIELD

// Clears the record first, so a field whose atom is missing or has another size keeps its default
// value. One readable field is enough for kNoErr; kErrParam means that the parent is missing or
// none of its fields could be read.
template <typename Record, size_t N>
int32_t GetRecord(const QTAtomContainer& container, uint32_t parentType, const Field<Record> (&fields)[N],
                  Record& record)
{
    record = Record{};
    const Atom* parent = container.FindChildByID(nullptr, parentType, 1);
    if (!parent)
        return kErrParam;
    bool any = false;
    for (const Field<Record>& field : fields)
        if (const Atom* atom = Sized(container, parent, field.type, field.size)) {
            field.set(record, GetBE(atom->data, 0, field.size));
            any = true;
        }
    return any ? kNoErr : kErrParam;
}

// Counterpart of GetRecord() over the same table, with the same rule for the result: one field
// written is enough for kNoErr.
template <typename Record, size_t N>
int32_t SetRecord(QTAtomContainer& container, uint32_t parentType, const Field<Record> (&fields)[N],
                  const Record& record)
{
    Atom* parent = container.FindChildByID(nullptr, parentType, 1);
    if (!parent)
        return kErrParam;
    bool any = false;
    // Only children that are there with their size are written: none is made or resized.
    for (const Field<Record>& field : fields)
        if (Atom* atom = Sized(container, parent, field.type, field.size)) {
            PutBE(atom->data, 0, field.size, field.get(record));
            any = true;
        }
    return any ? kNoErr : kErrParam;
}

// Reinterprets the four bytes as the bits of a float; a plain conversion would turn the bit
// pattern into a large whole number.
float FloatAt(const std::vector<uint8_t>& data, size_t at)
{
    return std::bit_cast<float>(uint32_t(GetBE(data, at, 4)));
}

void Insert(QTAtomContainer& container, Atom* parent, uint32_t type, std::vector<uint8_t> data)
{
    container.InsertChild(parent, type, 1).data = std::move(data);
}

}  // namespace

namespace ASFUtils {

const float* FrameRates()
{
    return kFrameRates;
}

int32_t GetPWVideoSettings(const QTAtomContainer& container, PWVideoSettings& record)
{
    return GetRecord(container, kVideoB, kVideoFields, record);
}

int32_t SetPWVideoSettings(QTAtomContainer& container, const PWVideoSettings& record)
{
    return SetRecord(container, kVideoB, kVideoFields, record);
}

int32_t GetPWAudioSettings(const QTAtomContainer& container, PWAudioSettings& record)
{
    return GetRecord(container, kAudioB, kAudioFields, record);
}

int32_t SetPWAudioSettings(QTAtomContainer& container, const PWAudioSettings& record)
{
    return SetRecord(container, kAudioB, kAudioFields, record);
}

// Finds the table entry closest to a rate. A rate of zero or less gives index 8, which is 3 frames
// per second, as does any positive rate up to 3. A rate above the whole table gives the last
// entry. The first parameter is not used.
int32_t GetPWFrameRateIndex(float, float frameRate)
{
    if (frameRate <= 0)
        return 8;
    for (int32_t i = 0; i < kFrameRateCount; ++i) {
        const float rate = kFrameRates[i];
        if (rate <= 0)
            continue;
        // The positive entries rise, so the first one that reaches the rate from here is an exact
        // match or the lowest rate there is.
        if (rate >= frameRate)
            return i;
        // Must come before the next entry is read, which would otherwise lie past the end of the
        // table.
        if (i == kFrameRateCount - 1)
            return i;
        const float next = kFrameRates[i + 1];
        if (next < frameRate)
            continue;
        // Between the two: the nearer by ratio.
        return next / frameRate > frameRate / rate ? i : i + 1;
    }
    return 0;
}

// Fills the settings for a given source in whichever layout the container has. Atoms are changed
// in place and none is added, so the container must already hold the layout's atoms; with neither
// layout the result is kErrParam.
int32_t ConfigureWMSettings(QTAtomContainer& container, const VeskoSourceInfo& source)
{
    int32_t width = 0;
    int32_t height = 0;
    VeskoExportSettings::GetDefaultDimensions(source, 0, 0, &width, &height);
    const float frameRate = float(source.frameRate);
    // Only 0, meaning no sound, and 44100 are kept. Any other rate becomes 48000, so a source at
    // 22050 is set to 48000 as well.
    const int32_t sampleRate =
        source.sampleRate == 0 || source.sampleRate == 44100 ? source.sampleRate : 48000;

    if (Atom* layoutA = container.FindChildByID(nullptr, kLayoutA, 1)) {
        int32_t result = kErrParam;
        // Bytes 4 and 6 take the width and height and byte 8 the frame rate as a float, the same
        // places GetWMVideoSettings() reads. The other bytes of the block keep their values.
        if (Atom* video = Sized(container, layoutA, kVideoA, kVideoASize)) {
            PutBE(video->data, 4, 2, uint16_t(width));
            PutBE(video->data, 6, 2, uint16_t(height));
            PutBE(video->data, 8, 4, std::bit_cast<uint32_t>(frameRate));
            result = kNoErr;
        }
        // Looked up without a size so that a missing block and a malformed one can be told apart:
        // the first is accepted, the second ends the call with kErrParam.
        if (Atom* audio = container.FindChildByID(layoutA, kAudioA, 1)) {
            if (audio->data.size() != kAudioASize)
                return kErrParam;
            if (sampleRate != 0) {
                // Two channels; GetWMAudioSettings() reads the channel count from this byte.
                audio->data[8] = 2;
                PutBE(audio->data, 20, 4, uint32_t(sampleRate));
            } else {
                // Byte 2 is the flag that GetWMAudioSettings() tests; with zero there it reports
                // no compression.
                audio->data[2] = 0;
            }
            result = kNoErr;
        }
        return result;
    }

    // Layout B is recognised by its video parent alone. The audio parent may be missing, in which
    // case SetPWAudioSettings() returns kErrParam.
    if (!container.FindChildByID(nullptr, kVideoB, 1))
        return kErrParam;
    PWVideoSettings video;
    video.enabled = source.videoFormat != 0;
    video.rate = 1200;
    video.width = uint16_t(width);
    video.height = uint16_t(height);
    // Layout B cannot hold an arbitrary rate, so the nearest entry of the table is stored.
    video.frameRateIndex = uint32_t(GetPWFrameRateIndex(frameRate, frameRate));
    video.frpr = 50;
    video.profile = 1;
    video.mode = 0;
    video.frmo = 0;
    video.buft = 5;
    video.pqua = 90;
    SetPWVideoSettings(container, video);
    PWAudioSettings audio;
    audio.enabled = sampleRate > 0;
    audio.rate = 64;
    audio.channels = 2;
    // Layout B keeps the rate as 16.16 fixed point, unlike the whole number written to layout A.
    // 48000 becomes 0xBB800000, which still fits 32 unsigned bits but not 31, hence the cast
    // before the shift.
    audio.sampleRate = uint32_t(sampleRate) << 16;
    audio.sampleSize = 16;
    int32_t result = SetPWAudioSettings(container, audio);
    // A top-level atom, not a child of the video or audio parent. When it is there with four bytes
    // it is set to 0 and the result becomes kNoErr.
    if (Atom* index = Sized(container, nullptr, kIndexB, 4)) {
        PutBE(index->data, 0, 4, 0);
        result = kNoErr;
    }
    return result;
}

// Never returns null: when the settings are missing or cannot be read, the container comes back
// empty. Otherwise it holds one soun atom with a child for each value.
std::unique_ptr<QTAtomContainer> GetWMAudioSettings(const QTAtomContainer& container)
{
    auto standard = std::make_unique<QTAtomContainer>();
    uint32_t sampleRate = 0;  // 16.16
    uint32_t compression = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint32_t bitRate = 0;
    if (const Atom* layoutA = container.FindChildByID(nullptr, kLayoutA, 1)) {
        const Atom* audio = Sized(container, layoutA, kAudioA, kAudioASize);
        if (!audio)
            return standard;
        const uint16_t tag = uint16_t(GetBE(audio->data, 4, 2));
        // With the flag at zero the compression stays 0, but the rate, channels and sizes are
        // still reported.
        if (audio->data[2] != 0) {
            switch (tag) {
            case 0x0160: compression = Code("WMA1"); break;
            case 0x0161: compression = Code("WMA2"); break;
            case 0x0162:
            case 0x0163: compression = Code("WMA3"); break;
            // A tag without a code of its own is kept in the low 16 bits, so tag 0x0055 gives
            // 0x6D730055.
            default: compression = 0x6D730000u + tag;
            }
        }
        // Layout A stores whole hertz, so the value is shifted to 16.16: 44100 becomes 0xAC440000.
        sampleRate = uint32_t(GetBE(audio->data, 20, 4)) << 16;
        channels = audio->data[8];
        bits = audio->data[9];
        bitRate = uint32_t(GetBE(audio->data, 12, 4));
    } else {
        PWAudioSettings record;
        if (!container.FindChildByID(nullptr, kAudioB, 1) || GetPWAudioSettings(container, record) != kNoErr)
            return standard;
        compression = record.enabled ? Code("WMA ") : 0;
        // Already 16.16 in layout B; the mask drops the fraction and leaves whole hertz, as from
        // layout A.
        sampleRate = record.sampleRate & 0xFFFF0000u;
        channels = record.channels;
        bits = record.sampleSize;
        // Layout B counts in thousands, so a stored 64 gives 64000.
        bitRate = record.rate * 1000;
    }
    standard->InsertChild(nullptr, Code("soun"), 1);
    // Found again for each child: an insertion may move the atoms it holds.
    const auto sound = [&] { return standard->FindChildByID(nullptr, Code("soun"), 1); };
    Insert(*standard, sound(), Code("ssrt"), BE(4, sampleRate));
    Insert(*standard, sound(), Code("ssct"), BE(4, compression));
    Insert(*standard, sound(), Code("sscc"), BE(2, channels));
    Insert(*standard, sound(), Code("ssss"), BE(2, bits));
    Insert(*standard, sound(), Code("arat"), BE(4, bitRate));
    return standard;
}

// Works like GetWMAudioSettings(), with an empty container when the settings cannot be read, and
// otherwise a vide atom with its children.
std::unique_ptr<QTAtomContainer> GetWMVideoSettings(const QTAtomContainer& container)
{
    auto standard = std::make_unique<QTAtomContainer>();
    float frameRate = 0;
    uint32_t codec = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int64_t bitsPerSecond = 0;
    if (const Atom* layoutA = container.FindChildByID(nullptr, kLayoutA, 1)) {
        const Atom* video = Sized(container, layoutA, kVideoA, kVideoASize);
        if (!video)
            return standard;
        frameRate = FloatAt(video->data, 8);
        // A cleared flag gives codec 0, as it does for layout B below; size and rates are filled
        // in all the same.
        codec = video->data[2] != 0 ? uint32_t(GetBE(video->data, 12, 4)) : 0;
        width = uint32_t(GetBE(video->data, 4, 2));
        height = uint32_t(GetBE(video->data, 6, 2));
        bitsPerSecond = int32_t(uint32_t(GetBE(video->data, 20, 4)));
    } else {
        PWVideoSettings record;
        if (!container.FindChildByID(nullptr, kVideoB, 1) || GetPWVideoSettings(container, record) != kNoErr)
            return standard;
        // The index comes from stored data, so its range is tested before the table is read. An
        // index out of range, or one of the entries that are not positive, leaves the frame rate
        // at 0.
        if (record.frameRateIndex < uint32_t(kFrameRateCount) && kFrameRates[record.frameRateIndex] > 0)
            frameRate = kFrameRates[record.frameRateIndex];
        codec = record.enabled ? Code("WMV ") : 0;
        width = record.width;
        height = record.height;
        // Widened before multiplying, so that a large stored rate does not wrap at 32 bits.
        bitsPerSecond = int64_t(record.rate) * 1000;
    }
    // A frame rate of 0 gives a duration of 0 instead of a division by zero.
    const double frameDuration = frameRate != 0 ? 1.0 / double(frameRate) : 0.0;
    // 25 frames per second become 1638400 in 16.16. Negative rates are raised to 0 because
    // converting a negative floating-point value to an unsigned integer is undefined.
    const double fixedRate = std::max(0.0, double(frameRate) * 65536.0);

    std::vector<uint8_t> temporal(12);
    PutBE(temporal, 0, 4, 768);
    PutBE(temporal, 4, 4, uint32_t(fixedRate));
    // The whole part only: 30000/1001 is stored as 29, while the 16.16 value before it keeps the
    // fraction.
    PutBE(temporal, 8, 4, uint32_t(int32_t(frameRate)));
    std::vector<uint8_t> spatial(14);
    PutBE(spatial, 0, 4, codec);
    PutBE(spatial, 4, 4, 0);
    PutBE(spatial, 8, 2, 32);
    // A four-byte value at offset 10, directly after the two-byte one at 8, which makes the block
    // 14 bytes with no padding.
    PutBE(spatial, 10, 4, 768);
    std::vector<uint8_t> dataRate(16);
    // Stored as bytes per second: the 1200 that ConfigureWMSettings() sets means 1200000 bits and
    // gives 150000 here.
    PutBE(dataRate, 0, 4, uint32_t(int32_t(bitsPerSecond / 8)));
    // The length of a frame in whole milliseconds: 40 at 25 frames per second, 33 at 30.
    PutBE(dataRate, 4, 4, uint32_t(int32_t(1000.0 * frameDuration)));
    PutBE(dataRate, 8, 4, 512);
    PutBE(dataRate, 12, 4, 512);

    standard->InsertChild(nullptr, Code("vide"), 1);
    // Looks the parent up anew for each insertion, for the same reason as in GetWMAudioSettings():
    // a pointer kept from before could be left dangling.
    const auto video = [&] { return standard->FindChildByID(nullptr, Code("vide"), 1); };
    Insert(*standard, video(), Code("tprl"), std::move(temporal));
    Insert(*standard, video(), Code("sptl"), std::move(spatial));
    // Width and height are 16.16 fixed point in this form: 320 is stored as 0x01400000.
    Insert(*standard, video(), Code("wdth"), BE(4, uint64_t(width) << 16));
    Insert(*standard, video(), Code("hegt"), BE(4, uint64_t(height) << 16));
    Insert(*standard, video(), Code("drat"), std::move(dataRate));
    return standard;
}

}  // namespace ASFUtils
