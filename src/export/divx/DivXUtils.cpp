/*
 * Turns the facts of a source and a profile number into the settings of one export, and carries
 * those settings to and from bytes. Both default makers run the same steps: a starting size and
 * frame rate, then the picture fit, the profile's rates and the sound. The finished settings
 * become a fixed record, which is both what is stored with an asset and what the hash and cache
 * extension are computed from. A change to a rule or to the record's layout therefore also changes
 * which cached names match. The functions keep no state between calls, apart from the one
 * remembered answer about the encoders.
 */
#include "export/divx/DivXUtils.h"

#include "core/CChecksum.h"
#include "export/atoms/QTAtomContainer.h"
#include "platform/Errors.h"
#include "platform/media/CodecNames.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The first value ends up in profileBitRate in thousands and the second in videoBitRate as it
// stands. The third is handed out by GetBitrateSettingsForProfile but goes into no settings.
struct ProfileRates {
    int32_t first;
    int32_t second;
    int32_t third;
};

// Indexed by profile 0 to 3; profile 4 and unknown numbers take k1080Rates instead.
constexpr std::array<ProfileRates, 4> kProfileRates = {{
    {200000, 200000, 712400},
    {768000, 600000, 3650400},
    {4000000, 1300000, 6951200},
    {8000000, 4000000, 29902800},
}};
constexpr ProfileRates k1080Rates = {16000000, 8000000, 160000000};

// What each profile starts from: its picture, the largest picture it allows, and a fixed rate (0 = the
// source's).
struct ProfileShape {
    // The start size is read for profiles 0 and 1 alone. The others start from the source's own
    // size, so their zeros are never used as a picture size.
    int32_t startWidth;
    int32_t startHeight;
    int32_t maxWidth;
    int32_t maxHeight;
};
constexpr std::array<ProfileShape, 5> kProfileShapes = {{
    {160, 120, 176, 144},
    {320, 240, 352, 288},
    {0, 0, 720, 576},
    {0, 0, 1280, 720},
    {0, 0, 1920, 1080},
}};

constexpr double kNTSCRate = 29.97002997;
constexpr double kFilmRate = 23.976023976;
// The float's exact bits go into the hashed record, so even a change in the last digit gives other
// cache names.
constexpr float kNTSCOutput = 29.97003f;
constexpr float kFilmOutput = 23.976025f;
// Largest distance, in frames per second, at which a rate is snapped. 25 lies 1.024 from the film
// rate and so just stays 25; a wider margin would turn it into 23.976.
constexpr double kSnap = 1.02;

constexpr int32_t kLowAudioBitRate = 64000;
constexpr int32_t kAudioBitRate = 160000;

// The settings record: 200 bytes of little-endian words, of which the hash covers the first 188.
constexpr size_t kRecordSize = 200;
// The last word SettingsRecord writes is at offset 164, so the hash covers every setting and
// leaves out only zero bytes.
constexpr size_t kHashedBytes = 188;
constexpr uint32_t kRecordTag = 0x43445658;  // 'CDVX'
constexpr uint32_t kAspectTag = 0x43444152;  // 'CDAR'
constexpr uint32_t kRecordID = 1000;
constexpr uint32_t kDivXTag = 0x44495658;  // 'DIVX'

constexpr int64_t kTicks = 90000;
constexpr int64_t kLargestBuffer = 0x1FFFFFFF;
constexpr int64_t kBufferSpare = 4096;

// The profile names in the export texts.
constexpr int16_t kExportTexts = 8117;
constexpr std::array<int16_t, 5> kProfileNameIndex = {84, 85, 86, 87, 108};
constexpr int16_t kUnknownProfileIndex = 88;

// Writes the low byte first whatever the machine's own order. The offset is not checked: the
// caller keeps offset + 4 within the record.
void PutWord(std::vector<uint8_t>& record, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        record[offset + i] = uint8_t(value >> (8 * i));
}

// The counterpart of PutWord, equally unchecked; FromSettingsRecord tests the record's size before
// its first call.
uint32_t Word(std::span<const uint8_t> record, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= uint32_t(record[offset + i]) << (8 * i);
    return value;
}

// Rounds down to an even number: 405 becomes 404, and 1 becomes 0.
int32_t Even(int32_t value)
{
    return value & ~1;
}

void ApplyProfileRates(int32_t profile, DivXOutputSettings& settings)
{
    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
    DivXUtils::GetBitrateSettingsForProfile(profile, first, second, third);
    settings.profile = profile;
    settings.profileBitRate = first / 1000;
    settings.videoBitRate = second;
    settings.audioBitRate = profile == 0 ? kLowAudioBitRate : kAudioBitRate;
}

// Sound is made stereo whatever the source has. A silent source gets a fixed 48000, so a leftover
// sample rate in it cannot alter the hash.
void ApplyAudio(const DivXSource& source, DivXOutputSettings& settings)
{
    settings.audio = source.hasAudio;
    settings.audioSampleRate = source.hasAudio ? DivXUtils::OutputSampleRate(source.audioSampleRate) : 48000;
    settings.audioChannels = 2;
}

}  // namespace

void DivXUtils::GetBitrateSettingsForProfile(int32_t profile, int32_t& first, int32_t& second, int32_t& third)
{
    const ProfileRates rates =
        profile >= 0 && size_t(profile) < kProfileRates.size() ? kProfileRates[size_t(profile)] : k1080Rates;
    first = rates.first;
    second = rates.second;
    third = rates.third;
}

// Example: 0x05200000 has the upper half 0x0520, whose digits 0, 5, 2, 0 make 520. A plain 520 is
// below the limit and is returned unchanged, so both forms compare alike.
int32_t DivXUtils::DecodeCodecVersion(int32_t version)
{
    constexpr int32_t kPackedAbove = 0x051FFFFF;
    if (version <= kPackedAbove)
        return version;
    const auto upper = uint32_t(version) >> 16;
    int32_t decimal = 0;
    for (int shift = 12; shift >= 0; shift -= 4)
        decimal = decimal * 10 + int32_t((upper >> shift) & 0xF);
    return decimal;
}

// Of equal versions the earlier candidate wins. The maker's own decoders below the minimum are
// skipped without being listed as foreign.
int32_t DivXUtils::ChooseCodec(std::span<const DivXCodecCandidate> candidates, int32_t minimumVersion,
                               std::vector<size_t>& foreign)
{
    // A maker's release that reports this number keeps its true one in its resource.
    constexpr int32_t kUnreliableVersion = 510;
    std::vector<size_t> others;
    int32_t chosen = -1;
    int32_t chosenVersion = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const DivXCodecCandidate& candidate = candidates[i];
        if (!candidate.readable || candidate.manufacturer != kCodecMaker) {
            others.push_back(i);
            continue;
        }
        // The replacement comes before decoding, so the resource's version may be in either form
        // too.
        int32_t version =
            candidate.version == kUnreliableVersion ? candidate.resourceVersion : candidate.version;
        version = DecodeCodecVersion(version);
        if (version < minimumVersion)
            continue;
        if (chosen < 0 || version < chosenVersion) {
            chosen = int32_t(i);
            chosenVersion = version;
        }
    }
    // With nothing chosen the list stays empty, since no decoder has to give way.
    foreign.clear();
    if (chosen >= 0)
        foreign = std::move(others);
    return chosen;
}

bool DivXUtils::IsEncoderAvailable()
{
    // Looked up on the first call and kept for the life of the process.
    static const bool sAvailable =
        platform::media::HasEncoder("mpeg4") && platform::media::HasEncoder("libmp3lame");
    return sAvailable;
}

// Examples with halving: 59.94 becomes 29.97, 50 becomes 25 and stays there, and 120 becomes 60
// because it is halved once only. Exactly 30 is not halved but snaps to 29.97. An unknown rate of
// 0 becomes 1.
float DivXUtils::ChooseFrameRate(double sourceRate, bool halveHighRates)
{
    double rate = sourceRate;
    if (halveHighRates && rate > 30)
        rate /= 2;
    else if (rate < 1)
        rate = 1;
    if (std::fabs(rate - kNTSCRate) < kSnap)
        return kNTSCOutput;
    if (std::fabs(rate - kFilmRate) < kSnap)
        return kFilmOutput;
    return float(rate);
}

// Width and height come in as the starting size and go out as the result. Only a pixel shape more
// than 0.2 away from square is corrected. A 720 x 576 picture shown at 16:9 has the ratio 0.703,
// so its height becomes 405 and finally 404; shown at 4:3 its ratio is 0.9375 and it stays 720 x
// 576.
void DivXUtils::ChoosePictureShape(const DivXSource& source, int32_t maxWidth, int32_t maxHeight,
                                   int32_t& width, int32_t& height)
{
    const double ratio = source.storageToDisplay;
    const double aspect = source.displayAspect > 0 ? source.displayAspect : 4.0 / 3.0;
    // Square pixels by shrinking the longer side.
    if (std::fabs(ratio - 1) > 0.2) {
        if (ratio > 1)
            width = int32_t(std::lround(width / ratio));
        else
            height = int32_t(std::lround(ratio * height));
    }
    // A picture within both limits is left as it is. Otherwise the size is worked out anew from
    // the display aspect, full width first: 4:3 into 1280 x 720 would need a height of 960, so the
    // height is set to 720 and the width to 960.
    if (width > maxWidth || height > maxHeight) {
        height = int32_t(std::lround(maxWidth / aspect));
        if (height <= maxHeight) {
            width = maxWidth;
        } else {
            width = int32_t(std::lround(maxHeight * aspect));
            height = maxHeight;
        }
    }
    // Done last, because the rounding above can give odd sides, and 4:2:0 pictures halve both
    // sides for their colour planes.
    width = Even(width);
    height = Even(height);
}

int32_t DivXUtils::OutputSampleRate(int32_t sourceRate)
{
    return sourceRate == 32000 || sourceRate == 44100 || sourceRate == 48000 ? sourceRate : 48000;
}

// The settings are built in a local and copied out at the end, so a refused source leaves the
// caller's untouched.
int32_t DivXUtils::DefaultSettingsFromSource(const DivXSource& source, DivXOutputSettings& settings)
{
    if (source.width <= 0 || source.height <= 0)
        return kErrParam;
    DivXOutputSettings made;
    made.frameRate = ChooseFrameRate(source.frameRate, true);
    made.width = source.width;
    made.height = source.height;
    ChoosePictureShape(source, kProfileShapes[3].maxWidth, kProfileShapes[3].maxHeight, made.width,
                       made.height);
    // Judged after the fit to 1280 x 720: a 1920 x 1080 source gets profile 3, never 4, and 720 x
    // 576 still counts as 2.
    const int32_t profile = made.width > 720 || made.height > 576 ? 3 : 2;
    ApplyProfileRates(profile, made);
    made.interlaced = source.interlaced;
    // This flag is part of the hashed record, so settings made here and a profile's defaults hash
    // differently even when all else is equal.
    made.fromSource = 1;
    ApplyAudio(source, made);
    settings = made;
    return kNoErr;
}

int32_t DivXUtils::DefaultSettingsForProfile(const DivXSource& source, int32_t profile,
                                             DivXOutputSettings& settings)
{
    if (source.width <= 0 || source.height <= 0 || profile < 0 || size_t(profile) >= kProfileShapes.size())
        return kErrParam;
    const ProfileShape& shape = kProfileShapes[size_t(profile)];
    DivXOutputSettings made;
    if (profile <= 1) {
        // The small profiles have their own picture and rate; high source rates are not halved.
        made.width = shape.startWidth;
        made.height = shape.startHeight;
        // Rounding lets rates such as 24.98 count as 25. Any other source rate gives profile 1 the
        // NTSC rate.
        const bool european = std::lround(source.frameRate) == 25 || std::lround(source.frameRate) == 50;
        const double rate = profile == 0 ? 15.0 : european ? 25.0 : kNTSCRate;
        made.frameRate = ChooseFrameRate(rate, false);
    } else {
        made.width = source.width;
        made.height = source.height;
        // Small sources are enlarged by whole doublings while both sides still fit: 320 x 240
        // becomes 640 x 480 for profile 2 and 1280 x 960 for profile 4. The check for a positive
        // size above is what lets this loop end, and the 64-bit products keep large sizes from
        // overflowing.
        while (int64_t(made.width) * 2 <= shape.maxWidth && int64_t(made.height) * 2 <= shape.maxHeight) {
            made.width *= 2;
            made.height *= 2;
        }
        made.frameRate = ChooseFrameRate(source.frameRate, true);
    }
    ChoosePictureShape(source, shape.maxWidth, shape.maxHeight, made.width, made.height);
    ApplyProfileRates(profile, made);
    made.interlaced = source.interlaced;
    made.fromSource = 0;
    ApplyAudio(source, made);
    settings = made;
    return kNoErr;
}

// Offsets and constant words are a stored format: moving one makes kept records read wrongly and
// changes every hash. The constants are the same for each export and are not read back, and bytes
// not written stay zero.
std::vector<uint8_t> DivXUtils::SettingsRecord(const DivXOutputSettings& settings)
{
    std::vector<uint8_t> record(kRecordSize, 0);
    uint32_t rateBits = 0;
    std::memcpy(&rateBits, &settings.frameRate, sizeof rateBits);
    PutWord(record, 0, uint32_t(settings.profile));
    PutWord(record, 4, 2);
    PutWord(record, 12, 1);
    PutWord(record, 16, 1);
    PutWord(record, 20, 2);
    PutWord(record, 24, 2);
    PutWord(record, 28, uint32_t(settings.width));
    PutWord(record, 32, uint32_t(settings.height));
    PutWord(record, 64, rateBits);
    PutWord(record, 68, settings.interlaced ? 1 : 0);
    PutWord(record, 72, 2);
    PutWord(record, 80, uint32_t(settings.profileBitRate));
    PutWord(record, 84, uint32_t(settings.videoBitRate));
    PutWord(record, 96, 50);
    PutWord(record, 100, 15);
    PutWord(record, 104, uint32_t(settings.fromSource));
    PutWord(record, 112, settings.audio ? 1 : 0);
    PutWord(record, 116, uint32_t(settings.audioSampleRate));
    PutWord(record, 120, uint32_t(settings.audioChannels));
    PutWord(record, 124, uint32_t(settings.audioBitRate));
    PutWord(record, 144, kDivXTag);
    PutWord(record, 148, kCodecTag);
    PutWord(record, 164, 1);
    return record;
}

// Fills a local first, so a refused record leaves `settings` as it was. Sizes are made even before
// they are tested, so a width of 1 becomes 0 and is refused. The negated test of the frame rate
// also refuses a NaN. The profile number is taken unchecked; the rate and name lookups have a
// fallback for unknown ones.
bool DivXUtils::FromSettingsRecord(std::span<const uint8_t> record, DivXOutputSettings& settings)
{
    if (record.size() != kRecordSize)
        return false;
    DivXOutputSettings read;
    const uint32_t rateBits = Word(record, 64);
    std::memcpy(&read.frameRate, &rateBits, sizeof rateBits);
    read.profile = int32_t(Word(record, 0));
    read.width = Even(int32_t(Word(record, 28)));
    read.height = Even(int32_t(Word(record, 32)));
    read.interlaced = Word(record, 68) != 0;
    read.profileBitRate = int32_t(Word(record, 80));
    read.videoBitRate = int32_t(Word(record, 84));
    read.fromSource = int32_t(Word(record, 104));
    read.audio = Word(record, 112) != 0;
    read.audioSampleRate = OutputSampleRate(int32_t(Word(record, 116)));
    read.audioChannels = int32_t(Word(record, 120));
    read.audioBitRate = int32_t(Word(record, 124));
    // A record whose picture or rates make no sense is as good as none.
    if (read.width <= 0 || read.height <= 0 || read.width > 4096 || read.height > 4096 ||
        !(read.frameRate > 0) || read.frameRate > 240 || read.videoBitRate <= 0 || read.audioChannels < 1 ||
        read.audioChannels > 2 || read.audioBitRate <= 0)
        return false;
    settings = read;
    return true;
}

// The display aspect gets its own atom because the settings record has no field for it; hence it
// has no part in the hash either.
std::vector<uint8_t> DivXUtils::StoreSettings(const DivXOutputSettings& settings, double displayAspect)
{
    QTAtomContainer stored;
    stored.InsertChild(nullptr, kRecordTag, kRecordID).data = SettingsRecord(settings);
    // The ratio as the double it is in memory (little-endian), as the record's words are.
    std::vector<uint8_t>& aspect = stored.InsertChild(nullptr, kAspectTag, kRecordID).data;
    aspect.resize(sizeof displayAspect);
    std::memcpy(aspect.data(), &displayAspect, sizeof displayAspect);
    return stored.ToBytes();
}

// The two answers are independent: a missing or refused record gives false, yet `displayAspect`
// may still be filled. Both are emptied first, so nothing from an earlier call survives.
bool DivXUtils::ReadSettings(std::span<const uint8_t> stored, std::optional<DivXOutputSettings>& settings,
                             std::optional<double>& displayAspect)
{
    settings.reset();
    displayAspect.reset();
    QTAtomContainer container;
    if (QTAtomContainer::FromBytes(stored, container) != kNoErr)
        return false;
    if (const QTAtomContainer::Atom* record = container.FindChildByID(nullptr, kRecordTag, kRecordID)) {
        DivXOutputSettings read;
        if (FromSettingsRecord(record->data, read))
            settings = read;
    }
    // The size is tested before the copy, which always reads a whole double.
    if (const QTAtomContainer::Atom* ratio = container.FindChildByID(nullptr, kAspectTag, kRecordID);
        ratio && ratio->data.size() == sizeof(double)) {
        double aspect = 0;
        std::memcpy(&aspect, ratio->data.data(), sizeof aspect);
        // Also refuses a NaN, for which both comparisons are false.
        if (aspect > 0.1 && aspect < 10)
            displayAspect = aspect;
    }
    return settings.has_value();
}

uint32_t DivXUtils::HashSettings(const DivXOutputSettings& settings)
{
    const std::vector<uint8_t> record = SettingsRecord(settings);
    CCRC32Checksum checksum;
    checksum.ChecksumBytes(std::span<const uint8_t>(record.data(), kHashedBytes));
    return checksum.GetChecksum();
}

TCFString DivXUtils::CacheExtension(const DivXOutputSettings& settings)
{
    // The number's text drops leading zeros, so it is padded to keep the length fixed: 0x1A2B
    // gives 00001A2B.divx. Only the digits are put in upper case, as the suffix is added
    // afterwards.
    const QString hash = QString::number(HashSettings(settings), 16).rightJustified(8, u'0').toUpper();
    return TCFString(hash + QStringLiteral(".divx"));
}

TCFString DivXUtils::GetProfileString(int32_t profile)
{
    const int16_t index = profile >= 0 && size_t(profile) < kProfileNameIndex.size()
                              ? kProfileNameIndex[size_t(profile)]
                              : kUnknownProfileIndex;
    return TCFString(kExportTexts, index);
}

// Part seconds are dropped and a negative duration counts as 0. 5400000 ticks are 60 seconds,
// "01:00"; 324000000 are exactly one hour, "1:00:00".
TCFString DivXUtils::DurationText(int64_t duration90k)
{
    const int64_t seconds = std::max<int64_t>(0, duration90k / kTicks);
    const int64_t hours = seconds / 3600;
    if (hours > 0)
        return TCFString(
            QString::asprintf("%d:%02d:%02d", int(hours), int(seconds / 60 % 60), int(seconds % 60)));
    return TCFString(QString::asprintf("%02d:%02d", int(seconds / 60), int(seconds % 60)));
}

// The old contents are not carried over: after growing, the buffer holds zeros alone. The vector's
// size, not its reserved capacity, counts as what it has. An empty buffer asked for 5000 bytes
// doubles from 1 to 8192 and gets 12288 with the spare.
int32_t DivXUtils::ReallocBuffer(std::vector<uint8_t>& buffer, int64_t needed)
{
    const auto capacity = int64_t(buffer.size());
    if (capacity >= needed)
        return kNoErr;
    // Limits the request, not the allocation, which doubling and the spare can take higher.
    // Testing it first also keeps the doubling from overflowing.
    if (needed > kLargestBuffer)
        return kErrNotEnoughMemory;
    int64_t grown = std::max<int64_t>(capacity, 1);
    while (grown < needed)
        grown *= 2;
    try {
        // The new block is complete before the swap, so a failed allocation leaves the caller's
        // buffer as it was.
        std::vector<uint8_t> larger(size_t(grown + kBufferSpare), 0);
        buffer.swap(larger);
    } catch (const std::bad_alloc&) {
        return kErrNotEnoughMemory;
    }
    return kNoErr;
}
