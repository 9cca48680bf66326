/*
 * Turns a format code and a source asset into settings for the movie export component, and stores,
 * loads and edits those settings. Construction reads the source, then loads the stored settings it
 * was given; without any, or when they are refused, it copies the format's preset and adapts
 * picture, rate and sound to the source. A stream the source cannot supply is then dropped, and
 * the encoders of the rest are checked. Edits pass through the same stored byte form, so loading
 * and editing share one validation. fComponent holds the result that the destination info, the
 * hash and the thread's input settings are derived from; fDisplayAspect and fAnamorphic carry the
 * picture's shape beside it and must change along with its size.
 */
#include "export/movies/CQTExporter.h"

#include "core/LException.h"
#include "core/UHDIChecksum.h"
#include "export/ExportTexts.h"
#include "export/movies/CQTExportThread.h"
#include "export/movies/VeskoExportSettings.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettings.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAsset.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <utility>

namespace {

using platform::FourCharCode;
using platform::media::ExportAudioCodec;
using platform::media::ExportContainerKind;
using platform::media::ExportVideoCodec;
using platform::media::MovieExportComponent;

// Taking an array of five makes a literal of other than four characters, plus its terminator, fail
// to compile.
constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(FourCharCode(text));
}

// Rates count frames per 1000 seconds, so 29970 is 29.97 a second.
constexpr int32_t kNTSCRate = 29970;
constexpr int32_t kPALRate = 25000;
// Stored settings begin with this tag and a version, so that another class's bytes are refused.
constexpr uint32_t kSettingsTag = Code("QTxS");
// SetOverrideSettings refuses every other version, so a change to the order or meaning of the
// stored values needs a new number here. The shape at the end may be absent without one.
constexpr uint32_t kSettingsVersion = 1;
// Host-order signed packed samples, as the export thread takes them.
constexpr uint32_t kPCMFlagsSignedHostPacked = 12;

// Formats this exporter answers for that no encoder here can write (their intermediate codec has
// none): they are registered so that the exporter refuses them in its own words.
constexpr uint32_t kFormatsWithoutEncoder[] = {Code("HD72"), Code("HD18")};

// How a preset's picture follows its source.
enum class Fit : uint8_t {
    kDefault,  // the source's size where the preset names none, at its standard's rate
    kKeep,     // the preset's own size and rate: the phones play nothing else
    kDV,       // the DV frame of the source's TV standard
    kFrames,   // the preset's frame for a standard picture, its wide frame for a wide one
    kWithin,   // the source's shape within the preset's box
    kSource,   // the source's own size and rate
    kWidth,    // the box's width, and the height the source's shape gives
};
// Which video bit rate a picture gets: the preset's, its small one, the small or large one by the
// picture's size, or H.264's by its height.
enum class RateBy : uint8_t { kPreset, kSmall, kUpTo320x240, kUpTo540Lines, kHeight };

// How AdaptVideoToSource changes a preset for its source. A low or fast width of 0 means the
// preset has no such box, and that choice is then skipped.
struct Adaptation {
    Fit fit = Fit::kDefault;
    int32_t width = 0;  // the box, or the wide frame
    int32_t height = 0;
    // The box when the user asks for the low resolution, and when the source is over 25 pictures a second.
    int32_t lowWidth = 0;
    int32_t lowHeight = 0;
    int32_t fastWidth = 0;
    int32_t fastHeight = 0;
    bool halveTo30 = false;  // a rate over 30 a second halved, as the players take
    // A key picture at least every that many pictures, in a movie longer than that (0: the encoder's).
    int32_t longKeyInterval = 0;
    RateBy rateBy = RateBy::kPreset;
    // A source of non-square pixels that fits the box keeps its pixels, when the user wants it.
    bool anamorphic = false;
    bool wide = false;  // a DV frame of wide pictures
};

// The table fills these fields by position, so a field added or moved in the middle shifts the
// values of every row. Fields with defaults stand last so that a row may leave them out.
struct Preset {
    uint32_t format;
    ExportContainerKind container;
    ExportVideoCodec video;
    int32_t width;
    int32_t height;
    int32_t frameRate;  // per 1000 s; 0 from the source
    int32_t videoBitRate;
    int32_t keyInterval;
    bool bFrames;
    int32_t profile;
    int32_t level;
    ExportAudioCodec audio;
    int32_t sampleRate;
    int32_t channels;
    int32_t audioBitRate;
    uint32_t brand;
    // The video bit rates that a source adapts the preset to, for a small and a large picture (0: the
    // preset's own).
    int32_t smallPictureRate = 0;
    int32_t largePictureRate = 0;
    Adaptation adapt = {};

    bool SoundOnly() const { return video == ExportVideoCodec::kNone; }
    bool DV() const { return container == ExportContainerKind::kDV; }
};

// The built-in presets; sizes of 0 come from the source.
// clang-format off
constexpr Preset kPresets[] = {
    {Code("MooV"), ExportContainerKind::kQuickTime, ExportVideoCodec::kMPEG4, 0, 0, 0, 0, 24, false, 0, 0,
     ExportAudioCodec::kAAC, 44100, 2, 128000, 0},
    {Code("mpg4"), ExportContainerKind::kMP4, ExportVideoCodec::kMPEG4, 0, 0, 0, 1330000, 0, false, 0, 0,
     ExportAudioCodec::kAAC, 48000, 2, 128000, 0, 0, 0, {.fit = Fit::kWidth, .width = 640}},
    {Code("h264"), ExportContainerKind::kMP4, ExportVideoCodec::kH264, 0, 0, 0, 1330000, 0, true, 2, 0,
     ExportAudioCodec::kAAC, 48000, 2, 128000, Code("mp42"), 0, 0,
     {.fit = Fit::kSource, .rateBy = RateBy::kHeight}},
    {Code("3gpp"), ExportContainerKind::k3GPP, ExportVideoCodec::kMPEG4, 176, 144, 15000, 64000, 24, false, 0,
     0, ExportAudioCodec::kAMRNB, 8000, 1, 12200, 0, 0, 0, {.fit = Fit::kKeep}},
    {Code("PSP "), ExportContainerKind::kPSP, ExportVideoCodec::kMPEG4, 320, 240, kNTSCRate, 640000, 24,
     false, 0, 0, ExportAudioCodec::kAAC, 24000, 2, 64000, 0, 0, 0,
     {.fit = Fit::kFrames, .width = 368, .height = 208}},
    {Code("PSPH"), ExportContainerKind::kPSP, ExportVideoCodec::kH264, 320, 240, kNTSCRate, 700000, 0, false,
     1, 13, ExportAudioCodec::kAAC, 48000, 2, 128000, 0, 0, 0,
     {.fit = Fit::kFrames, .width = 320, .height = 180}},
    {Code("iPod"), ExportContainerKind::kIPod, ExportVideoCodec::kH264, 320, 240, kNTSCRate, 700000, 0, false,
     1, 13, ExportAudioCodec::kAAC, 48000, 2, 128000, Code("M4V "), 700000, 1500000,
     {.fit = Fit::kWithin, .width = 640, .height = 480, .lowWidth = 320, .lowHeight = 240, .halveTo30 = true,
      .rateBy = RateBy::kUpTo320x240}},
    {Code("iPdM"), ExportContainerKind::kMP4, ExportVideoCodec::kMPEG4, 544, 408, kNTSCRate, 1500000, 24,
     false, 0, 0, ExportAudioCodec::kAAC, 48000, 2, 128000, Code("mp42"), 1500000, 2000000,
     {.fit = Fit::kWithin, .width = 640, .height = 480, .lowWidth = 320, .lowHeight = 240, .halveTo30 = true,
      .longKeyInterval = 250, .rateBy = RateBy::kUpTo320x240}},
    {Code("iPhn"), ExportContainerKind::kIPod, ExportVideoCodec::kH264, 320, 240, kNTSCRate, 700000, 0, false,
     1, 13, ExportAudioCodec::kAAC, 48000, 2, 128000, Code("M4VP"), 900000, 900000,
     {.fit = Fit::kWithin, .width = 480, .height = 360, .halveTo30 = true, .rateBy = RateBy::kSmall}},
    // Small: up to 540 lines.
    {Code("ApTV"), ExportContainerKind::kIPod, ExportVideoCodec::kH264, 960, 540, 0, 0, 0, true, 2, 0,
     ExportAudioCodec::kAAC, 48000, 2, 128000, Code("M4VH"), 4000000, 5000000,
     {.fit = Fit::kWithin, .width = 1280, .height = 720, .fastWidth = 960, .fastHeight = 540,
      .halveTo30 = true, .rateBy = RateBy::kUpTo540Lines, .anamorphic = true}},
    // Windows Media: the program's own settings, the kind that plays on the other desktop's player.
    {Code("ASF_"), ExportContainerKind::kASF, ExportVideoCodec::kWMV2, 0, 0, 0, 1500000, 0, false, 0, 0,
     ExportAudioCodec::kWMA2, 44100, 2, 128000, 0},
    {Code("WINM"), ExportContainerKind::kASF, ExportVideoCodec::kWMV2, 0, 0, 0, 1000000, 0, false, 0, 0,
     ExportAudioCodec::kWMA2, 44100, 2, 96000, 0},
    {Code("Dvc+"), ExportContainerKind::kDV, ExportVideoCodec::kDV, 720, 480, kNTSCRate, 0, 0, false, 0, 0,
     ExportAudioCodec::kPCM, 48000, 2, 0, 0, 0, 0, {.fit = Fit::kDV, .wide = true}},
    {Code("dvc!"), ExportContainerKind::kDV, ExportVideoCodec::kDV, 720, 480, kNTSCRate, 0, 0, false, 0, 0,
     ExportAudioCodec::kPCM, 48000, 2, 0, 0, 0, 0, {.fit = Fit::kDV}},
    {Code("ITun"), ExportContainerKind::kIPod, ExportVideoCodec::kNone, 0, 0, 0, 0, 0, false, 0, 0,
     ExportAudioCodec::kAAC, 48000, 2, 128000, 0},
    {Code("PSPA"), ExportContainerKind::kIPod, ExportVideoCodec::kNone, 0, 0, 0, 0, 0, false, 0, 0,
     ExportAudioCodec::kAAC, 48000, 2, 128000, 0},
    {Code("aac "), ExportContainerKind::kIPod, ExportVideoCodec::kNone, 0, 0, 0, 0, 0, false, 0, 0,
     ExportAudioCodec::kAAC, 48000, 2, 128000, 0},
    {Code("alac"), ExportContainerKind::kIPod, ExportVideoCodec::kNone, 0, 0, 0, 0, 0, false, 0, 0,
     ExportAudioCodec::kALAC, 48000, 2, 0, 0},
};
// clang-format on

const Preset* FindPreset(uint32_t format)
{
    // Null also for the formats without an encoder, which have no row here.
    for (const Preset& preset : kPresets)
        if (preset.format == format)
            return &preset;
    return nullptr;
}

// H.264's video bit rate by the height of the picture made: the rate of the first row whose height
// the picture is under.
struct RateByHeight {
    int32_t below;
    int32_t bitRate;
};
// Rows must stay in ascending height. A limit itself belongs to the next row: 479 lines give
// 500000, 480 give 2000000, and 1080 give 8000000.
constexpr RateByHeight kH264Rates[] = {
    {240, 200000}, {480, 500000}, {720, 2000000}, {1080, 5500000}, {INT32_MAX, 8000000},
};

int32_t H264Rate(int32_t height)
{
    // The result is used without a check for the end; the INT32_MAX row is what guarantees a
    // match, so it has to stay last.
    return std::find_if(std::begin(kH264Rates), std::end(kH264Rates),
                        [height](const RateByHeight& row) { return height < row.below; })
        ->bitRate;
}

// The stored codes of the component's codecs, indexed by the codecs' enums.
constexpr uint32_t kVideoCodes[] = {0, Code("avc1"), Code("mp4v"), Code("dvc "), Code("WMV2")};
// GetDestInfo indexes these tables by codec value. A codec added to the enum without a code here
// stops the build instead of reading past the table.
static_assert(std::size(kVideoCodes) == size_t(platform::media::kLastExportVideoCodec) + 1);
// The size alone would not notice two swapped entries; this pins the position of one of them.
static_assert(kVideoCodes[size_t(ExportVideoCodec::kDV)] == Code("dvc "));
constexpr uint32_t kAudioCodes[] = {0,
                                    Code("mp4a"),
                                    Code("alac"),
                                    Code("samr"),
                                    Code(".mp3"),
                                    Code("fLaC"),
                                    Code("vorb"),
                                    Code("vdva"),
                                    Code("WMA2")};
static_assert(std::size(kAudioCodes) == size_t(platform::media::kLastExportAudioCodec) + 1);
static_assert(kAudioCodes[size_t(ExportAudioCodec::kPCM)] == Code("vdva"));

int32_t Even(double value)
{
    // Rounds to the nearest whole number, then clears the lowest bit: 272.3 gives 272 and 361
    // gives 360. SetOverrideSettings refuses odd sizes, so a default size has to be even to load
    // again.
    return int32_t(std::lround(value)) & ~1;
}

// The source rate halved until it is at most 30 frames a second.
int32_t HalvedTo30(double fps)
{
    if (fps <= 0)
        return kNTSCRate;
    // 59.94 becomes 29.97 and 120 becomes 30 in two steps. The small allowance keeps a rate that
    // is 30 but for rounding from being halved to 15.
    while (fps > 30.0 + 1e-6)
        fps /= 2;
    return int32_t(std::lround(fps * 1000));
}

bool IsPAL(double fps)
{
    // Everything else, 24 and 23.976 included, counts as NTSC where a standard's rate has to be
    // chosen.
    return std::fabs(fps - 25) < 0.01 || std::fabs(fps - 50) < 0.01 || std::fabs(fps - 12.5) < 0.01;
}

// The shape a picture of non-square pixels shows: the common ones exactly, others to a thousandth.
double SnapAspect(double aspect)
{
    // 1.7778 comes back as exactly 16.0 / 9.0. SetPixelAspect compares with ==, so the constant
    // itself must be returned, not a value near it.
    for (const double known : {4.0 / 3.0, 16.0 / 9.0, 64.0 / 27.0})
        if (std::fabs(aspect - known) < 0.02)
            return known;
    return aspect;
}

// The pixel aspect that shows the encoded size at `aspect`.
void SetPixelAspect(platform::media::ExportVideoSettings& v, double aspect)
{
    // Pixel aspect is display aspect times height over width. For shapes not known exactly, the
    // aspect is taken as a fraction over 27000.
    int64_t num = int64_t(std::lround(aspect * 27000.0)) * v.height;
    int64_t den = int64_t(27000) * v.width;
    // The known shapes use their true fractions, so that the ratio reduces well: 720x480 shown at
    // 16:9 gives 7680 over 6480, which is 32:27.
    for (const auto& [n, d] : {std::pair{4, 3}, std::pair{16, 9}, std::pair{64, 27}})
        if (aspect == double(n) / d) {
            num = int64_t(n) * v.height;
            den = int64_t(d) * v.width;
        }
    const int64_t divisor = std::gcd(num, den);
    // A height of 0 makes num 0 and leaves the pixel aspect as it was.
    if (divisor > 0 && num > 0) {
        v.pixelAspectNum = int32_t(num / divisor);
        v.pixelAspectDen = int32_t(den / divisor);
    }
}

// DV's pixels are fixed by the standard and the picture's shape.
void SetDVPixelAspect(platform::media::ExportVideoSettings& v, bool pal, bool wide)
{
    // For 625 lines, 720 pixels of 16:15 show as 768, which over 576 is 4:3; pixels of 64:45 show
    // as 1024, which is 16:9.
    if (pal) {
        v.pixelAspectNum = wide ? 64 : 16;
        v.pixelAspectDen = wide ? 45 : 15;
    } else {
        v.pixelAspectNum = wide ? 40 : 10;
        v.pixelAspectDen = wide ? 33 : 11;
    }
}

void PutU32(VeskoExportSettingsData& out, uint32_t value)
{
    // Most significant byte first, whatever the host's order; GetU32 reads it back the same way.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

uint32_t GetU32(const VeskoExportSettingsData& in, size_t& at)
{
    // Reads one value and moves `at` past it. Settings that end too early throw here, and
    // SetOverrideSettings turns that into an error result.
    if (at + 4 > in.size())
        LException::Throw(kErrParam);
    const uint32_t value =
        uint32_t(in[at]) << 24 | uint32_t(in[at + 1]) << 16 | uint32_t(in[at + 2]) << 8 | in[at + 3];
    at += 4;
    return value;
}

std::unique_ptr<CVeskoExporter> MakeQTExporter(IMediaConverterAsset* asset, VeskoExportFormat format,
                                               const VeskoExportSettingsData* settings)
{
    // The cast is not checked at run time: whoever makes an exporter through these registered
    // formats must pass a VeskoMediaAsset.
    return std::make_unique<CQTExporter>(static_cast<VeskoMediaAsset*>(asset), format, settings);
}

}  // namespace

void CQTExporter::Register()
{
    for (const Preset& preset : kPresets)
        CVeskoExporter::RegisterMaker(preset.format, &MakeQTExporter);
    // The same maker serves these, but the constructor throws kErrParam for them because they have
    // no preset. ExporterAvailable is what gives the reason in words.
    for (const uint32_t format : kFormatsWithoutEncoder)
        CVeskoExporter::RegisterMaker(format, &MakeQTExporter);
}

bool CQTExporter::HandlesFormat(VeskoExportFormat format)
{
    // True means only that the format belongs to this class; whether it can be written here is for
    // ExporterAvailable to say.
    return FindPreset(format) != nullptr ||
           std::find(std::begin(kFormatsWithoutEncoder), std::end(kFormatsWithoutEncoder), format) !=
               std::end(kFormatsWithoutEncoder);
}

bool CQTExporter::H264Available()
{
    return MovieExportComponent::IsVideoCodecAvailable(ExportVideoCodec::kH264);
}

// Checks container, picture encoder and sound encoder in that order and reports the first that is
// missing. `reason` may be null, and it is left untouched when the format is available.
bool CQTExporter::ExporterAvailable(VeskoExportFormat format, TCFString* reason)
{
    const Preset* preset = FindPreset(format);
    const auto refuse = [reason](int16_t text) {
        if (reason)
            *reason = TCFString(exporttexts::kList, text);
        return false;
    };
    if (!preset)
        return refuse(exporttexts::kCannotWrite);
    if (!MovieExportComponent::IsContainerAvailable(preset->container))
        return refuse(exporttexts::kNoWriter);
    if (preset->video != ExportVideoCodec::kNone &&
        !MovieExportComponent::IsVideoCodecAvailable(preset->video))
        return refuse(exporttexts::kNoVideoEncoder);
    // Has to come before the general sound check, which would otherwise answer for AMR with the
    // less specific text.
    if (preset->audio == ExportAudioCodec::kAMRNB &&
        !MovieExportComponent::IsAudioCodecAvailable(preset->audio))
        return refuse(exporttexts::kNoSpeechEncoder);
    if (!MovieExportComponent::IsAudioCodecAvailable(preset->audio))
        return refuse(exporttexts::kNoSoundEncoder);
    return true;
}

CQTExporter::CQTExporter(VeskoMediaAsset* asset, VeskoExportFormat format,
                         const VeskoExportSettingsData* settings)
    : CVeskoExporter(asset, format), fAsset(asset)
{
    // Must come first: ApplyPreset and AdaptVideoToSource dereference the preset of the current
    // format without a check.
    if (!FindPreset(format))
        LException::Throw(kErrParam);
    PrepareFromAsset(settings);
}

CQTExporter::~CQTExporter() = default;

bool CQTExporter::IsSoundOnlyFormat() const
{
    const Preset* preset = FindPreset(GetExportFormat());
    return preset && preset->SoundOnly();
}

bool CQTExporter::IsDVFormat() const
{
    const Preset* preset = FindPreset(GetExportFormat());
    return preset && preset->DV();
}

// Fills fSource and fDuration from the asset. Fields of a stream the source lacks stay zero, and
// PrepareFromAsset reads that zero as a stream it cannot use.
void CQTExporter::ReadSource()
{
    fSource = {};
    const CFileInfo* main = fAsset->GetFileInfo();
    // A sound-only format needs only the sound: an asset without pictures is fine for it.
    if (!main || (!main->HasVideo() && !IsSoundOnlyFormat()))
        LException::Throw(kErrParam);
    FileMediaInfo info;
    main->GetMediaInfo(info);
    const int64_t start = fAsset->GetStartTime90000();
    const int64_t end = fAsset->GetEndTime90000();
    // In units of 1/90000 s. An end at or before the start means up to the end of the main file: a
    // start of 900000 in a file of 5400000 leaves 4500000, or 50 seconds. A start past the file's
    // end gives 0, not a negative length.
    fDuration = end > start ? end - start : std::max<int64_t>(main->GetDuration() - start, 0);
    if (main->HasVideo()) {
        fSource.videoFormat = info.mVideo.mCodec;
        fSource.width = info.mVideo.mWidth;
        fSource.height = info.mVideo.mHeight;
        const double display =
            info.mVideo.mDisplayAspect > 0
                ? info.mVideo.mDisplayAspect
                : (fSource.height > 0 ? double(fSource.width) / fSource.height : 4.0 / 3.0);
        // The encoded shape over the shown shape, the inverse of a pixel aspect: 720x480 shown at
        // 16:9 gives 0.84375, where its pixels are 32:27. Square pixels give 1.
        fSource.pixelRatio = fSource.height > 0 ? double(fSource.width) / (fSource.height * display) : 1.0;
        // The file info holds the rate as 16.16 fixed point.
        fSource.frameRate = double(info.mVideo.mFrameRate) / 65536.0;
        // Top field first is assumed unless the file states its field order.
        fTopFieldFirst = !main->IsTopFieldFirstValid() || main->IsTopFieldFirst();
    }
    const CFileInfo* sound = fAsset->GetAudioFileInfo();
    if (sound && sound->HasAudio()) {
        FileMediaInfo audio;
        sound->GetMediaInfo(audio);
        fSource.audioFormat = audio.mAudio.mFormat;
        // Sources of more than two channels count as stereo.
        fSource.channels = int16_t(std::min<int>(audio.mAudio.mChannels, 2));
        fSource.sampleRate = audio.mAudio.mSampleRate;
    }
}

// ReadSource has to run first, as both the defaults and the stream flags depend on fSource. A
// refused override may leave only the bare preset behind, which the defaults then rebuild from the
// start.
void CQTExporter::PrepareFromAsset(const VeskoExportSettingsData* settings)
{
    ReadSource();
    if (!settings || settings->empty() || SetOverrideSettings(*settings) != 0)
        SetExporterSettingsToDefaults(fSource);
    // A stream is used only when the settings name a codec for it and the source has it.
    fUsesVideo = fComponent.video.codec != ExportVideoCodec::kNone && fSource.width > 0;
    fUsesAudio = fComponent.audio.codec != ExportAudioCodec::kNone && fSource.sampleRate > 0;
    // Clearing the codec keeps fComponent in step with the flags, so that the stored form and the
    // component's settings do not name a stream that will not be written.
    if (!fUsesVideo)
        fComponent.video.codec = ExportVideoCodec::kNone;
    if (!fUsesAudio)
        fComponent.audio.codec = ExportAudioCodec::kNone;
    if (!fUsesVideo && !fUsesAudio)
        LException::Throw(kErrParam);
    CheckEncoders();
}

void CQTExporter::CheckEncoders() const
{
    // Only the streams in use count: a missing sound encoder does not stop the export of a silent
    // source.
    const bool videoMissing =
        fUsesVideo && !MovieExportComponent::IsVideoCodecAvailable(fComponent.video.codec);
    const bool audioMissing =
        fUsesAudio && !MovieExportComponent::IsAudioCodecAvailable(fComponent.audio.codec);
    if (!videoMissing && !audioMissing)
        return;
    // The same sentence the format menu shows, so that stored settings that fail say why.
    TCFString reason;
    ExporterAvailable(GetExportFormat(), &reason);
    LException::Throw(platform::media::kErrExportCodecMissing, reason);
}

// Replaces all of fComponent and forgets an anamorphic shape, but leaves fDisplayAspect as it is.
// A caller that goes on to set a picture size has to set the aspect too.
void CQTExporter::ApplyPreset()
{
    const Preset& p = *FindPreset(GetExportFormat());
    fComponent = {};
    fAnamorphic = false;
    fComponent.container = p.container;
    fComponent.majorBrand = p.brand;
    // The movie-atom kinds put their index in front, so that they play while they download.
    fComponent.movieAtomFirst =
        p.container == ExportContainerKind::kQuickTime || p.container == ExportContainerKind::kMP4 ||
        p.container == ExportContainerKind::kIPod || p.container == ExportContainerKind::kPSP ||
        p.container == ExportContainerKind::k3GPP;
    fComponent.video.codec = p.video;
    fComponent.video.width = p.width;
    fComponent.video.height = p.height;
    fComponent.video.frameRate = p.frameRate;
    fComponent.video.bitRate = p.videoBitRate;
    fComponent.video.keyInterval = p.keyInterval;
    fComponent.video.bFrames = p.bFrames;
    fComponent.video.profile = p.profile;
    fComponent.video.level = p.level;
    fComponent.audio.codec = p.audio;
    fComponent.audio.sampleRate = p.sampleRate;
    fComponent.audio.channels = p.channels;
    fComponent.audio.bitRate = p.audioBitRate;
}

// Starts again from the preset, dropping earlier edits. A source with an unknown size, pixel ratio
// or frame rate leaves the picture as the preset has it; CreateMediaSettings fills sizes and rates
// still at 0 from the source.
void CQTExporter::SetExporterSettingsToDefaults(const VeskoSourceInfo& source)
{
    ApplyPreset();
    if (source.width > 0 && source.height > 0 && source.pixelRatio > 0 && source.frameRate > 0)
        AdaptVideoToSource(source);
    if (source.sampleRate > 0)
        AdaptAudioToSource(source);
}

void CQTExporter::AdaptVideoToSource(const VeskoSourceInfo& source)
{
    auto& v = fComponent.video;
    const Preset& preset = *FindPreset(GetExportFormat());
    const Adaptation& adapt = preset.adapt;
    const bool pal = IsPAL(source.frameRate);
    int32_t w = 0;
    int32_t h = 0;
    // The returned shape is the source's as displayed, and the fits below choose by it. w and h
    // are the size used where the preset names none.
    fDisplayAspect = VeskoExportSettings::GetDefaultDimensions(source, 0, 0, &w, &h);
    // Has to precede the switch, since the choice of the fast box reads the halved rate.
    if (adapt.halveTo30)
        v.frameRate = HalvedTo30(source.frameRate);
    switch (adapt.fit) {
    // Returns early because the steps below do not apply: the shape recomputed from 720x480 would
    // be 1.5, neither 4:3 nor 16:9.
    case Fit::kDV:
        v.width = 720;
        v.height = pal ? 576 : 480;
        v.frameRate = pal ? kPALRate : kNTSCRate;
        v.wide = adapt.wide;
        v.interlaced = true;
        v.topFieldFirst = false;  // DV is bottom field first
        // The encoder reads the display form from the pixel aspect.
        SetDVPixelAspect(v, pal, adapt.wide);
        fDisplayAspect = adapt.wide ? 16.0 / 9.0 : 4.0 / 3.0;
        return;
    case Fit::kFrames:
        // 1.5 lies between 4:3 and 16:9, so each standard shape falls clearly to one side.
        if (fDisplayAspect > 1.5) {
            v.width = adapt.width;
            v.height = adapt.height;
        } else {
            v.width = preset.width;
            v.height = preset.height;
        }
        break;
    case Fit::kWithin: {
        // The user's low resolution wins over the fast box. The fast test is strict and uses the
        // halved rate: for 'ApTV', a source of 50 pictures a second comes to 25000 and keeps
        // 1280x720, while one of 59.94 comes to 29970 and gets 960x540.
        const bool low = adapt.lowWidth > 0 && VeskoExportSettings::GetIPodResolution() != 0;
        const bool fast = adapt.fastWidth > 0 && v.frameRate > 25000;
        const int32_t boxWidth = low ? adapt.lowWidth : fast ? adapt.fastWidth : adapt.width;
        const int32_t boxHeight = low ? adapt.lowHeight : fast ? adapt.fastHeight : adapt.height;
        VeskoExportSettings::GetDefaultDimensions(source, boxWidth, boxHeight, &v.width, &v.height);
        // Replaces the size just computed with the source's own and lets the pixel aspect carry
        // the shape: a 720x480 source shown at 16:9 stays 720x480 with pixels of 32:27. Each side
        // is still cut down to an even number.
        if (adapt.anamorphic && VeskoExportSettings::GetUseAnamorphic() && source.width <= boxWidth &&
            source.height <= boxHeight && std::fabs(source.pixelRatio - 1.0) > 0.01) {
            v.width = source.width & ~1;
            v.height = source.height & ~1;
            fDisplayAspect = SnapAspect(fDisplayAspect);
            SetPixelAspect(v, fDisplayAspect);
            // Keeps the end of this method from replacing the shape with that of the encoded size,
            // and makes SettingsFor store it.
            fAnamorphic = true;
        }
        break;
    }
    case Fit::kSource:
        v.width = w;
        v.height = h;
        v.frameRate = int32_t(std::lround(source.frameRate * 1000));
        break;
    case Fit::kKeep: break;
    case Fit::kWidth:
    case Fit::kDefault:
        if (v.frameRate == 0) {
            v.frameRate = pal ? kPALRate : kNTSCRate;
            // About half a second of pictures: 14 at 29.97 a second, 12 at 25. This replaces the
            // preset's own interval.
            v.keyInterval = (v.frameRate / 1000) / 2;
        }
        if (adapt.fit == Fit::kWidth) {
            v.width = adapt.width;
            // The height follows the shown shape, not the encoded one: a width of 640 gives 360
            // lines for 16:9 and 480 for 4:3.
            v.height = Even(adapt.width / fDisplayAspect);
        } else if (v.width == 0) {
            v.width = w;
            v.height = h;
        }
        break;
    }
    if (adapt.longKeyInterval > 0) {
        // fDuration is in 1/90000 s and the rate in pictures per 1000 s. At 29970, ten seconds
        // make 299.7 pictures and an interval of 250 applies; five seconds make 149.85 and the
        // encoder chooses.
        const double frames = double(fDuration) / 90000.0 * v.frameRate / 1000.0;
        v.keyInterval = frames > adapt.longKeyInterval ? adapt.longKeyInterval : 0;
    }
    // Follows the fit because the rates depend on the final picture size.
    switch (adapt.rateBy) {
    case RateBy::kPreset: break;
    case RateBy::kSmall: v.bitRate = preset.smallPictureRate; break;
    case RateBy::kUpTo320x240:
        // Both sides must fit: 320x180 gets the small rate, while 426x240 gets the large one.
        v.bitRate = v.width <= 320 && v.height <= 240 ? preset.smallPictureRate : preset.largePictureRate;
        break;
    case RateBy::kUpTo540Lines:
        v.bitRate = v.height > 540 ? preset.largePictureRate : preset.smallPictureRate;
        break;
    case RateBy::kHeight: v.bitRate = H264Rate(v.height); break;
    }
    // A source rate so low that it rounds to 0 still needs a real rate here, as 0 stands for one
    // not yet chosen.
    if (v.frameRate == 0)
        v.frameRate = pal ? kPALRate : kNTSCRate;
    // The picture made is the shape of its square pixels, and a movie of another shape is boxed into it
    // (a tall phone movie in a player's fixed wide frame) rather than stretched.
    if (!fAnamorphic && v.width > 0 && v.height > 0)
        fDisplayAspect = double(v.width) / v.height;
}

// Only DV and the sound-only formats follow the source. A movie of another kind keeps the preset's
// sample rate and channels.
void CQTExporter::AdaptAudioToSource(const VeskoSourceInfo& source)
{
    auto& a = fComponent.audio;
    if (IsDVFormat()) {
        const int32_t rate = source.sampleRate;
        // A source at another rate, such as 96000, is brought to 48000.
        a.sampleRate = rate == 32000 || rate == 44100 || rate == 48000 ? rate : 48000;
        a.channels = 2;
        return;
    }
    if (IsSoundOnlyFormat()) {
        // AAC stops at 48 kHz; a higher source is brought down to it.
        a.sampleRate =
            a.codec == ExportAudioCodec::kAAC ? std::min(source.sampleRate, 48000) : source.sampleRate;
        a.channels = 2;
    }
}

// Loads the stored form, reading values in the order SettingsFor writes them. A wrong tag, version
// or DV kind is refused before anything changes; settings that are cut short or out of range leave
// the bare preset, not the previous settings, so a caller that wants those back must restore them
// as ApplyEdited does.
int32_t CQTExporter::SetOverrideSettings(const VeskoExportSettingsData& settings)
{
    try {
        size_t at = 0;
        if (GetU32(settings, at) != kSettingsTag || GetU32(settings, at) != kSettingsVersion)
            return kErrParam;
        // Outside DV the stored code is not compared with the exporter's own, so settings saved
        // for one such format load into another and take on that one's container.
        const uint32_t format = GetU32(settings, at);
        // Settings of a DV kind apply only to DV, and those of the others never to DV.
        const Preset* stored = FindPreset(format);
        const bool dv = stored && stored->DV();
        if (dv != IsDVFormat())
            return kErrParam;
        // Container, brand, profile, level and B-frames are not part of the stored form; they come
        // from the preset of the current format.
        ApplyPreset();
        auto& v = fComponent.video;
        auto& a = fComponent.audio;
        v.codec = ExportVideoCodec(GetU32(settings, at));
        v.width = int32_t(GetU32(settings, at));
        v.height = int32_t(GetU32(settings, at));
        v.frameRate = int32_t(GetU32(settings, at));
        v.bitRate = int32_t(GetU32(settings, at));
        v.keyInterval = int32_t(GetU32(settings, at));
        a.codec = ExportAudioCodec(GetU32(settings, at));
        a.sampleRate = int32_t(GetU32(settings, at));
        a.channels = int32_t(GetU32(settings, at));
        a.bitRate = int32_t(GetU32(settings, at));
        // Bit 0 marks a wide picture and bit 1 an interlaced one, as SettingsFor packs them.
        const uint32_t flags = GetU32(settings, at);
        v.wide = (flags & 1) != 0;
        v.interlaced = (flags & 2) != 0;
        // Stored values with the top bit set turn negative in the conversion and fail these
        // ranges. The codec limits matter because GetDestInfo uses the codecs as table indexes.
        // Zero is allowed for sizes and rates, meaning the source's.
        const bool sane = v.width >= 0 && v.height >= 0 && v.width <= 8192 && v.height <= 8192 &&
                          !(v.width & 1) && !(v.height & 1) && v.frameRate >= 0 && v.frameRate <= 120000 &&
                          a.channels >= 0 && a.channels <= 8 && a.sampleRate >= 0 && a.sampleRate <= 192000 &&
                          uint32_t(v.codec) <= uint32_t(platform::media::kLastExportVideoCodec) &&
                          uint32_t(a.codec) <= uint32_t(platform::media::kLastExportAudioCodec);
        if (!sane) {
            ApplyPreset();
            return kErrParam;
        }
        // Settings of an anamorphic picture carry its shape, which a new size keeps.
        const uint32_t shape = at + 4 <= settings.size() ? GetU32(settings, at) : 0;
        // Switches between the plain and wide DV kinds, which is how SetDVWide takes effect. It
        // waits until the values have passed, so refused settings leave the format alone.
        if (dv && format != GetExportFormat())
            SetExportFormat(format);
        // Assumes square pixels for now; an anamorphic shape replaces it below.
        fDisplayAspect = v.wide ? 16.0 / 9.0 : (v.height > 0 ? double(v.width) / v.height : 4.0 / 3.0);
        if (dv) {
            // The stored form has no field for the TV system, so 576 lines stand for PAL.
            SetDVPixelAspect(v, v.height == 576, v.wide);
        } else if (shape > 0 && shape <= 40000 && v.width > 0 && v.height > 0) {
            // The shape is stored in ten-thousandths and at most 4:1 is taken. 17778 reads as
            // 1.7778 and snaps back to exactly 16:9; the pixel aspect is then worked out anew for
            // the stored size.
            fDisplayAspect = SnapAspect(shape / 10000.0);
            SetPixelAspect(v, fDisplayAspect);
            fAnamorphic = true;
        }
        return 0;
    } catch (const LException&) {
        ApplyPreset();
        return kErrParam;
    }
}

// Writes fifteen big-endian values, 60 bytes. The order is a contract with SetOverrideSettings.
// The shape comes from this object rather than from `component`, so an edited copy with a new size
// still carries the current one; 0 stands for a picture that is not anamorphic.
VeskoExportSettingsData
CQTExporter::SettingsFor(uint32_t format, const platform::media::ExportComponentSettings& component) const
{
    VeskoExportSettingsData out;
    const auto& v = component.video;
    const auto& a = component.audio;
    for (const uint32_t value :
         {kSettingsTag, kSettingsVersion, format, uint32_t(v.codec), uint32_t(v.width), uint32_t(v.height),
          uint32_t(v.frameRate), uint32_t(v.bitRate), uint32_t(v.keyInterval), uint32_t(a.codec),
          uint32_t(a.sampleRate), uint32_t(a.channels), uint32_t(a.bitRate),
          uint32_t((v.wide ? 1 : 0) | (v.interlaced ? 2 : 0)),
          fAnamorphic ? uint32_t(std::lround(fDisplayAspect * 10000)) : 0u})
        PutU32(out, value);
    return out;
}

VeskoExportSettingsData CQTExporter::CopySettings() const
{
    return SettingsFor(GetExportFormat(), fComponent);
}

// Through the stored form, so that a choice is checked, kept and hashed as loaded settings are.
int32_t CQTExporter::ApplyEdited(uint32_t format, const platform::media::ExportComponentSettings& edited)
{
    // Taken before the attempt, because a refusal can reset fComponent to the preset. The format
    // has not changed at that point, so these settings load back into the same kind.
    const VeskoExportSettingsData before = CopySettings();
    if (const int32_t result = SetOverrideSettings(SettingsFor(format, edited))) {
        SetOverrideSettings(before);
        return result;
    }
    return kNoErr;
}

// Zero is accepted: for a size it means the source's, for the key interval the encoder's choice.
// DV refuses, as its frame and rate are fixed. Bit rate and interval are tested for sign here
// because loading does not test them; odd or oversized pictures are refused in ApplyEdited.
int32_t CQTExporter::SetVideoChoices(int32_t width, int32_t height, int32_t bitRate, int32_t keyInterval)
{
    if (IsDVFormat() || width < 0 || height < 0 || bitRate < 0 || keyInterval < 0)
        return kErrParam;
    platform::media::ExportComponentSettings edited = fComponent;
    edited.video.width = width;
    edited.video.height = height;
    edited.video.bitRate = bitRate;
    edited.video.keyInterval = keyInterval;
    return ApplyEdited(GetExportFormat(), edited);
}

int32_t CQTExporter::SetAudioChoices(int32_t sampleRate, int32_t channels, int32_t bitRate)
{
    if (IsDVFormat() || sampleRate < 0 || channels < 0 || bitRate < 0)
        return kErrParam;
    platform::media::ExportComponentSettings edited = fComponent;
    edited.audio.sampleRate = sampleRate;
    edited.audio.channels = channels;
    edited.audio.bitRate = bitRate;
    return ApplyEdited(GetExportFormat(), edited);
}

// Pictures per 1000 s, so 25 a second is 25000. Loading then refuses more than 120000.
int32_t CQTExporter::SetFrameRateChoice(int32_t frameRate)
{
    if (IsDVFormat() || frameRate <= 0)
        return kErrParam;
    platform::media::ExportComponentSettings edited = fComponent;
    edited.video.frameRate = frameRate;
    return ApplyEdited(GetExportFormat(), edited);
}

// The format code and the wide flag have to change together. Loading the edited settings switches
// the format and sets the matching pixel and display aspect.
int32_t CQTExporter::SetDVWide(bool wide)
{
    if (!IsDVFormat())
        return kErrParam;
    platform::media::ExportComponentSettings edited = fComponent;
    edited.video.wide = wide;
    return ApplyEdited(wide ? Code("Dvc+") : Code("dvc!"), edited);
}

// Covers exactly the stored form: the format code, the values of both streams and an anamorphic
// shape. A setting left out of SettingsFor does not change the hash.
uint32_t CQTExporter::HashSettings() const
{
    const VeskoExportSettingsData bytes = CopySettings();
    return UHDIChecksum::RunCRC32(0, bytes);
}

// Eight hex digits of the hash, then the format code with any trailing space kept, then "qtc". A
// changed setting thus leads to another cache name, barring two settings with the same CRC.
TCFString CQTExporter::GetCacheExtension() const
{
    const uint32_t f = GetExportFormat();
    const char code[5] = {char(f >> 24), char(f >> 16), char(f >> 8), char(f), 0};
    return TCFString::CFPrintf("%08X.%s.qtc", unsigned(HashSettings()), code);
}

CVeskoExportThread* CQTExporter::CreateExportThread(CMediaConverter* job)
{
    return new CQTExportThread(this, job);
}

// Describes the pictures and samples that the export thread feeds to the component, not the
// encoded output. The thread takes its sizes and rates from here and drops a stream whose values
// are 0, so settings of 0 are replaced with the source's.
std::unique_ptr<TMediaSettingsSystem> CQTExporter::CreateMediaSettings()
{
    auto settings = std::make_unique<TMediaSettingsSystem>();
    settings->mSystemType = kMediaSettingsSystemOther;
    const auto& v = fComponent.video;
    const auto& a = fComponent.audio;
    settings->mVideo.mWidth = v.width > 0 ? v.width : fSource.width;
    settings->mVideo.mHeight = v.height > 0 ? v.height : fSource.height;
    settings->mVideo.mFrameRate =
        v.frameRate > 0 ? v.frameRate : int32_t(std::lround(fSource.frameRate * 1000));
    settings->mVideo.mStandard = settings->mVideo.mFrameRate == kPALRate ? kMediaSettingsVideoStandardPAL
                                                                         : kMediaSettingsVideoStandardNTSC;
    // The same limit between plain and wide as in AdaptVideoToSource.
    settings->mVideo.mAspect16x9 = fDisplayAspect > 1.5;
    settings->mVideo.mProgressive = !v.interlaced;
    settings->mVideo.mTopFieldFirst = fTopFieldFirst;
    settings->mAudio.mSampleRate = a.sampleRate > 0 ? a.sampleRate : fSource.sampleRate;
    settings->mAudio.mChannels = a.channels > 0 ? a.channels : 2;
    settings->mAudio.mBitsPerSample = 16;
    // The export thread tests the bit of value 2 for big-endian samples; 12 has it clear.
    settings->mAudio.mSampleFormatFlags = kPCMFlagsSignedHostPacked;
    return settings;
}

void CQTExporter::GetDestInfo(VeskoDestInfo& info)
{
    // A stream that is not used keeps its zeros, which adds nothing to the size estimate the
    // export thread makes from the two data rates.
    info = {};
    const auto& v = fComponent.video;
    const auto& a = fComponent.audio;
    if (fUsesVideo) {
        info.videoCodec = kVideoCodes[int(v.codec)];
        // DV's code names its system: a PAL picture is "dvcp", not NTSC's "dvc ".
        if (v.codec == ExportVideoCodec::kDV && v.height == 576)
            info.videoCodec = Code("dvcp");
        info.width = v.width;
        info.height = v.height;
        info.spatialDepth = IsDVFormat() ? 32 : 24;
        info.spatialQuality = 768;
        info.temporalQuality = 768;
        // Back to 16.16 fixed point: 25000 becomes 1638400.
        info.frameRate = int32_t(std::lround(double(v.frameRate) / 1000.0 * 65536.0));
        // Bits per second, as the thread divides by 8 for its estimate of the space needed. The DV
        // presets hold a bit rate of 0, so DV takes a constant instead.
        info.videoDataRate = IsDVFormat() ? 28800000 : v.bitRate;
    }
    if (fUsesAudio) {
        info.audioFormat = kAudioCodes[int(a.codec)];
        info.channels = a.channels;
        info.sampleRate = a.sampleRate;
        // PCM has no bit rate of its own: 48000 samples of two 16-bit channels make 1536000 bits a
        // second.
        info.audioDataRate = a.codec == ExportAudioCodec::kPCM ? a.sampleRate * a.channels * 16 : a.bitRate;
    }
}
