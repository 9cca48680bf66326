// Converts one media file into the MPEG stream of a video disc, with both passes, as the disc builder
// does:
//   quilvar-convert IN OUT --target dvd|svcd|vcd [--pal|--ntsc] [--virtual | --check-virtual FILE]
// Pass 2 writes OUT under a temporary name, renamed once whole; a failed or cancelled conversion
// leaves no OUT and no intermediate files. SIGINT, SIGTERM and SIGHUP stop the job and exit with 128
// plus the signal; an output that is the input is refused before anything is read. --virtual pulls pass 2
// through a reader as the disc writer does, instead of a file sink; --check-virtual FILE also pulls it into
// FILE after the file sink, from the same first pass. Prints the sound tracks it keeps, each with its
// language, and the sizes of both passes.
#include "core/LException.h"
#include "core/StopOnSignalProgress.h"
#include "core/threads/LXThread.h"
#include "core/types/CBigFile.h"
#include "core/types/CFile.h"
#include "core/types/UFSSpec.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/CMediaConverterDataConsumer.h"
#include "media/convert/MediaConverterErrors.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/VirtualAssetFileContents.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "platform/AsideFile.h"
#include "platform/CommandLine.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Resources.h"
#include "platform/StopSignals.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MovieProbe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Options {
    std::string input;
    std::string output;
    int32_t system = kMediaSettingsSystemNotSet;
    int32_t standard = kMediaSettingsVideoStandardPAL;
    bool standardAsked = false;  // --pal or --ntsc: made whatever the source's own system
    bool virtualPass2 = false;
    std::string checkVirtual;  // also pulls the virtual pass 2 of the same job into this file
};

int Usage(FILE* out = stderr)
{
    std::fprintf(out, "usage: quilvar-convert IN OUT --target dvd|svcd|vcd [--pal|--ntsc] [--virtual | "
                      "--check-virtual FILE]\n");
    return 2;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--target" && i + 1 < argc) {
            const std::string target = argv[++i];
            if (target == "dvd")
                options.system = kMediaSettingsSystemDVD;
            else if (target == "svcd")
                options.system = kMediaSettingsSystemSVCD;
            else if (target == "vcd")
                options.system = kMediaSettingsSystemVCD;
            else
                return false;
        } else if (arg == "--pal") {
            options.standard = kMediaSettingsVideoStandardPAL;
            options.standardAsked = true;
        } else if (arg == "--ntsc") {
            options.standard = kMediaSettingsVideoStandardNTSC;
            options.standardAsked = true;
        } else if (arg == "--check-virtual" && i + 1 < argc) {
            options.checkVirtual = argv[++i];
        } else if (arg == "--virtual") {
            options.virtualPass2 = true;
        } else if (!arg.empty() && arg[0] != '-') {
            plain.push_back(arg);
        } else {
            return false;
        }
    }
    if (plain.size() != 2 || options.system == kMediaSettingsSystemNotSet)
        return false;
    options.input = plain[0];
    options.output = plain[1];
    return true;
}

// A packed ISO 639 code as its letters: three in bits 23-0 or two in bits 15-0; "und" when unknown.
// The name of a sound coding of the settings, as the media tools call it.
const char* CodingName(int32_t format)
{
    switch (format) {
    case kMediaSettingsAudioFormatLPCM: return "pcm";
    case kMediaSettingsAudioFormatAC3: return "ac3";
    case kMediaSettingsAudioFormatMPEG: return "mp2";
    default: return "none";
    }
}

std::string LanguageCode(uint32_t packed)
{
    const int letters = packed > 0xFFFF ? 3 : packed != 0 ? 2 : 0;
    std::string code;
    for (int i = letters - 1; i >= 0; --i) {
        const char letter = char((packed >> (8 * i)) & 0xFF);
        if (letter < 'a' || letter > 'z')
            return "und";
        code += letter;
    }
    return code.empty() ? "und" : code;
}

// The TV system whose picture rate the source has: 25 or 50 pictures a second are PAL's, 23.976 to 60
// NTSC's; none for a rate of neither (a webcam's 15) or none known.
std::optional<int32_t> SystemOfRate(const CFileInfo& source)
{
    if (!source.HasVideo() || source.GetFrameRate() <= 0)
        return std::nullopt;
    const double rate = source.GetFrameRate() / 65536.0;
    const auto near = [rate](double wanted) { return std::abs(rate - wanted) < 0.05; };
    if (near(25) || near(50))
        return kMediaSettingsVideoStandardPAL;
    if (near(24000.0 / 1001) || near(24) || near(30000.0 / 1001) || near(30) || near(60000.0 / 1001) ||
        near(60))
        return kMediaSettingsVideoStandardNTSC;
    return std::nullopt;
}

TMediaSettingsSystem SettingsFor(const Options& options, const CFileInfo& source)
{
    // Without a system asked for, the source's picture rate chooses it, rather than its picture size: a
    // 25 fps movie of 640x480 made NTSC would gain a picture in every five, a 29.97 fps HD one made PAL
    // would lose one in six. Only a source of neither rate goes by its size.
    int32_t standard = options.standard;
    bool bySize = !options.standardAsked;
    if (const std::optional<int32_t> ofRate = SystemOfRate(source); ofRate && !options.standardAsked) {
        standard = *ofRate;
        bySize = false;
    }
    TMediaSettingsSystem settings;
    switch (options.system) {
    case kMediaSettingsSystemDVD:
        settings = TMediaSettingsSystemDVD(standard, kMediaSettingsAudioFormatMPEG, 48000, 2, 16);
        break;
    case kMediaSettingsSystemSVCD: settings = TMediaSettingsSystemSVCD(standard); break;
    default: settings = TMediaSettingsSystemVCD(standard, &source); break;
    }
    // A DVD's video is fitted as the disc builder fits it: the preset's rate on average, a busy scene up to
    // the peak DVD-Video allows and a quiet one no more than it needs. The preset alone sets a floor equal
    // to its rate, which the encoder meets by stuffing easy pictures with zeros and so has no rate left
    // over for the hard ones.
    if (options.system == kMediaSettingsSystemDVD)
        settings.mVideo.UpdateFromSettingsPrefs(TMediaSettingsPrefs{});
    // Without a system asked for or told by the picture rate, a source of the other system's size keeps its
    // own.
    settings.UpdateAllFromFileInfo(nullptr, &source, &source, options.system, bySize, true, true);
    // A wide movie makes a wide disc picture rather than a letterboxed one that wastes a quarter of it.
    if (options.system == kMediaSettingsSystemDVD && source.IsWideScreen())
        settings.mVideo.mAspect16x9 = true;
    return settings;
}

void ThrowIfFailed(int32_t result)
{
    if (result != kNoErr)
        LException::Throw(result);
}

// One navigation pack per unit: a pack header at the unit's clock, the system header and empty
// presentation-control and data-search packets, as the authoring leaves them for the title's
// navigation to be filled in.
constexpr int32_t kSector = 2048;
constexpr uint32_t kDVDMuxRate = 25200;  // units of 50 bytes a second
constexpr uint8_t kDVDSystemHeader[] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4,
                                        0xE1, 0x04, 0xE1, 0xFF, 0xB9, 0xE0, 0xE8, 0xB8,
                                        0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
constexpr int32_t kPCIAt = 38;
constexpr int32_t kPCILength = 980;
constexpr int32_t kDSIAt = 1024;
constexpr int32_t kDSILength = 1018;

void PutPackHeader(uint8_t* p, int64_t scr90k)
{
    const uint64_t base = uint64_t(scr90k) & 0x1FFFFFFFFULL;
    p[0] = 0x00;
    p[1] = 0x00;
    p[2] = 0x01;
    p[3] = 0xBA;
    p[4] = uint8_t(0x44 | ((base >> 27) & 0x38) | ((base >> 28) & 0x03));
    p[5] = uint8_t(base >> 20);
    p[6] = uint8_t(((base >> 12) & 0xF8) | 0x04 | ((base >> 13) & 0x03));
    p[7] = uint8_t(base >> 5);
    p[8] = uint8_t(((base << 3) & 0xF8) | 0x04);
    p[9] = 0x01;  // extension 0, marker
    p[10] = uint8_t(kDVDMuxRate >> 14);
    p[11] = uint8_t(kDVDMuxRate >> 6);
    p[12] = uint8_t(((kDVDMuxRate << 2) & 0xFC) | 0x03);
    p[13] = 0xF8;
}

void PutPrivate2(uint8_t* p, int32_t length, uint8_t substream)
{
    p[0] = 0x00;
    p[1] = 0x00;
    p[2] = 0x01;
    p[3] = 0xBF;
    p[4] = uint8_t(length >> 8);
    p[5] = uint8_t(length);
    p[6] = substream;
}

void WriteNavigationPackFile(const CMediaInformation& information, const TFSSpec& file)
{
    UFSSpec::CreateFile(file, 0, 0);
    CBigFile out(file, false);
    out.Open(kFileReadWritePermission);
    std::vector<uint8_t> sector(size_t(kSector), 0);
    for (int32_t n = 1; n <= information.GetMediaInformationCount(); ++n) {
        MediaInformationEntry entry;
        information.GetIndMediaInformation(n, entry);
        std::fill(sector.begin(), sector.end(), uint8_t(0));
        PutPackHeader(sector.data(), entry.mSCR);
        std::copy(std::begin(kDVDSystemHeader), std::end(kDVDSystemHeader), sector.begin() + 14);
        PutPrivate2(&sector[kPCIAt], kPCILength, 0x00);
        PutPrivate2(&sector[kDSIAt], kDSILength, 0x01);
        out.WriteSome(sector.data(), kSector);
    }
    out.Close();
}

// What the user is told of a failure: the converter's own words, a file system's, or the program's
// text for its code; never the bare code.
std::string Explain(int32_t code)
{
    struct Text {
        int32_t code;
        const char* text;
    };
    static constexpr Text kTexts[] = {
        {kErrEndOfFile, "the file ends before its streams do"},
        {kErrFileNotFound, "there is no such file"},
        {kErrDiskFull, "the disk is full"},
        {kErrVolumeLocked, "the output's volume is read-only"},
        {kErrVolumeLockedHard, "the output's volume is read-only"},
        {kErrBadFileFormat, "its format cannot be read"},
        {kErrNotAFile, "the output names something that is not a file"},
        {kErrOutputIsInput, "the output is the input itself, which writing would destroy"},
        {kErrUserCanceled, "the conversion was cancelled"},
        {kErrMediaNotAvailable, "a part of the conversion it needs is not available"},
        {kErrMediaAudioFormat, "its sound cannot be encoded for this disc"},
        {kErrMediaStreamEndsEarly, "its picture or its sound ends long before the other"},
        {kErrMediaPictureSize, "its picture size is zero or more than a decoder can take"},
        {platform::media::kErrNoVideoStream, "it has no picture, and a disc's title needs one"},
        {kErrMediaVideoCDNeedsSound, "it has no sound, and a Video CD's track needs sound"},
        {kErrMediaVideoCDTooShort, "it is shorter than the least a Video CD's track holds (75 sectors)"},
        {kErrNotEnoughMemory, "there is not enough memory"},
    };
    for (const Text& t : kTexts)
        if (t.code == code)
            return t.text;
    if (const char* words = platform::FileErrorWords(code))
        return words;
    // A failure of no kind known here still has its words among the program's; a code means nothing
    // to a user, and the log keeps it with the place that raised it.
    if (const std::optional<QString> text = platform::GetErrorText(code))
        return text->trimmed().toStdString();
    return "the conversion failed in a way it has no words for; the log tells where";
}

// A Video CD's track carries sound: the imager and the players take no other. A movie without sound is
// refused before anything is written.
void RefuseWhatNoVideoCDTakes(const Options& options, const CFileInfo& source)
{
    if ((options.system == kMediaSettingsSystemVCD || options.system == kMediaSettingsSystemSVCD) &&
        !source.HasAudio())
        LException::Throw(kErrMediaVideoCDNeedsSound);
}

// Pass 2 as the disc writer reads it: a virtual file of the job's whole output.
void PullVirtualPass2(CMediaConverter& job, const platform::AsideFile& to)
{
    VirtualAssetFileContents contents(nullptr);
    contents.AddMediaConverter(&job, job.GetMediaSize(), true, true);
    CMediaConverterDataConsumerFile file(TFSSpec::FromPOSIXPath(to.OpenablePath()), 0, 0, false);
    file.SetFlushOnClose(false);  // the aside file's commit syncs it before it takes the output's name
    contents.Open();
    constexpr int64_t kBlock = 32 * 2048;
    std::vector<uint8_t> block(size_t(kBlock), 0);
    for (int64_t left = contents.GetLength(); left > 0;) {
        if (platform::StopSignal())
            LException::Throw(kErrUserCanceled);
        const int64_t n = std::min(left, kBlock);
        contents.Read(block.data(), n);
        file.ConsumeData(block.data(), int32_t(n));
        left -= n;
    }
    contents.Close();
    file.Close();
}

int Convert(const Options& options)
{
    const TFSSpec input = TFSSpec::FromPOSIXPath(options.input);
    if (!input.Exists())
        LException::Throw(kErrFileNotFound);
    for (const std::string& written : {options.output, options.checkVirtual})
        ThrowIfFailed(platform::RefuseOutputThatIsInput(options.input, written));
    const CFileInfo source(input);
    if (!source.IsValid() || (!source.HasVideo() && !source.HasPicture() && !source.HasAudio()))
        LException::Throw(kErrBadFileFormat);
    RefuseWhatNoVideoCDTakes(options, source);

    const fs::path output = options.output;
    // Only a file is replaced: a device or folder of that name is never renamed over.
    platform::AsideFile partial;
    ThrowIfFailed(partial.Create(output.string()));
    // A folder of its own beside the output: the intermediate files never outlive the run.
    platform::TemporaryFolder work;
    ThrowIfFailed(work.Create(output.has_parent_path() ? output.parent_path().string() : std::string("."),
                              ".quilvar-convert-"));
    UMediaConvertedItems::SetFolder(work.Path(), UMediaConvertedItems::Items::kRemovedWithTheFolder);

    StopOnSignalProgress stop;
    CMediaConverter job;
    job.SetProgressIndicator(&stop, 0);
    job.SetConvertsCutInputs(true);
    if (source.HasVideo() || source.HasPicture())
        job.SetVideoTFSSpec(&input, &source, source.HasPicture() && !source.HasVideo());
    if (source.HasAudio())
        job.SetAudioTFSSpec(&input, &source);
    job.SetSettings(SettingsFor(options, source));
    job.DoPrepare();
    std::printf("video-reencoded %d\naudio-reencoded %d\n", int(job.GetVideoNeedsReEncoding()),
                int(job.GetAudioNeedsReEncoding()));
    // Each sound track of the stream in its order: the movie's track, its channels, its language, its
    // coding, and whether it is coded anew: the chosen track as its settings say, the others always.
    const std::vector<MediaSoundTrack> tracks = job.GetSoundTracks();
    for (size_t n = 0; n < tracks.size(); ++n) {
        const MediaSoundTrack& track = tracks[n];
        const bool reEncoded = n != 0 || job.GetAudioNeedsReEncoding();
        std::printf("sound-track %d channels %d language %s coding %s reencoded %d\n", int(track.sourceIndex),
                    int(track.channels), LanguageCode(track.language).c_str(), CodingName(track.format),
                    int(reEncoded));
    }
    for (const MediaSoundTrack& track : job.GetLeftOutSoundTracks())
        std::printf("left-out sound-track %d channels %d language %s\n", int(track.sourceIndex),
                    int(track.channels), LanguageCode(track.language).c_str());
    const std::vector<uint32_t> subtitles = job.GetLeftOutSubtitleLanguages();
    for (size_t n = 0; n < subtitles.size(); ++n)
        std::printf("left-out subtitle-track %zu language %s\n", n, LanguageCode(subtitles[n]).c_str());
    std::fflush(stdout);
    job.DoPass0();
    job.DoPass1(0, nullptr, false);

    // The navigation data that the disc's authoring writes between the passes.
    const TFSSpec navigation = TFSSpec::FromPOSIXPath((fs::path(work.Path()) / "navigation").string());
    if (job.GetSettings().mMux.mUseNavPacks) {
        WriteNavigationPackFile(*job.GetMediaInformation(), navigation);
        job.SetNV_PCKDataTFSSpec(&navigation);
    }

    int64_t written = 0;
    if (options.virtualPass2) {
        PullVirtualPass2(job, partial);
        ThrowIfFailed(partial.Output().GetSize(written));
    } else {
        CMediaConverterDataConsumerFile file(TFSSpec::FromPOSIXPath(partial.OpenablePath()), 0, 0, false);
        file.SetFlushOnClose(false);  // the aside file's commit syncs it before it takes the output's name
        job.SetDataConsumer(&file);
        job.DoPass2(0, nullptr);
        file.Close();
        written = job.GetPass2Size();
        if (!options.checkVirtual.empty()) {
            platform::AsideFile check;
            ThrowIfFailed(check.Create(options.checkVirtual));
            PullVirtualPass2(job, check);
            ThrowIfFailed(check.Commit());
        }
    }
    std::printf("pass1-size %lld\npass2-size %lld\n", static_cast<long long>(job.GetMediaSize()),
                static_cast<long long>(written));
    // A Video CD's or Super Video CD's stream that no CD holds is made all the same, and the user told so
    // before burning it: an 80-minute CD holds 360,000 sectors of 2,324 bytes of stream.
    constexpr int64_t kLargestCDStreamBytes = int64_t(360'000) * 2324;
    // Nor does a disc's track hold less than 75 sectors: a stream shorter than that is not kept.
    constexpr int64_t kLeastTrackBytes = int64_t(75) * 2324;
    if (options.system != kMediaSettingsSystemDVD && written < kLeastTrackBytes)
        LException::Throw(kErrMediaVideoCDTooShort);
    if (options.system != kMediaSettingsSystemDVD && written > kLargestCDStreamBytes)
        std::fprintf(stderr,
                     "quilvar-convert: %s is %.0f MB, more than an 80-minute CD holds (%.0f MB of stream): "
                     "it fits on no %s\n",
                     options.output.c_str(), double(written) / 1e6, double(kLargestCDStreamBytes) / 1e6,
                     options.system == kMediaSettingsSystemSVCD ? "Super Video CD" : "Video CD");
    // A file cut off short of what it declares is converted as far as it goes, and the user told so.
    if (const int64_t cut = job.InputCutAtMilliseconds(); cut >= 0)
        std::fprintf(stderr,
                     "quilvar-convert: %s ends early: it holds %.2f s of the %.2f s it declares, which "
                     "were converted\n",
                     options.input.c_str(), double(cut) / 1000, double(source.GetDuration()) / 90000);
    // A document of several pages (a TIFF) shows its first, as a viewer opens it, and the user is told
    // that its other pages are left out.
    if (platform::media::PictureDescription picture;
        platform::media::ProbePicture(options.input, picture) == kNoErr && !picture.animated &&
        picture.pages > 1)
        std::fprintf(stderr, "quilvar-convert: %s holds %d pages; only its first was converted\n",
                     options.input.c_str(), int(picture.pages));
    if (written != job.GetMediaSize())
        LException::Throw(kErrMediaMuxFailure);
    // A stop that came after the last check of the passes still leaves the old output as it was.
    stop.CheckCancelCondition();
    ThrowIfFailed(partial.Commit());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (platform::AsksForHelp(argc, argv)) {
        Usage(stdout);
        return 0;
    }
    platform::LogCommandLine(argc, argv);
    Options options;
    if (!ParseOptions(argc, argv, options))
        return Usage();
    platform::CatchStopSignals();
    platform::InitializeMainLoop(argc, argv);
    if (const int error = LXThread::Init()) {
        std::fprintf(stderr, "quilvar-convert: the thread layer could not start: %s\n",
                     Explain(error).c_str());
        return 1;
    }
    try {
        return Convert(options);
    } catch (const LException& failure) {
        // The words below may say that the log tells where.
        platform::LogCaught();
        if (const int signal = platform::StopSignal()) {
            std::fprintf(stderr, "quilvar-convert: stopped; %s was not written\n", options.output.c_str());
            return platform::ExitStatusForSignal(signal);
        }
        // Words the failure brought with it (the file and the byte a read failed at) say more than its code.
        const std::string words = failure.GetErrorString().IsEmpty() ? Explain(failure.GetErrorCode())
                                                                     : failure.GetErrorString().UTF8();
        std::fprintf(stderr, "quilvar-convert: %s could not be converted: %s\n", options.input.c_str(),
                     words.c_str());
    } catch (const std::bad_alloc&) {
        platform::LogCaught();
        std::fprintf(stderr, "quilvar-convert: %s could not be converted: %s\n", options.input.c_str(),
                     Explain(kErrNotEnoughMemory).c_str());
    } catch (const std::exception& failure) {
        platform::LogCaught();
        std::fprintf(stderr, "quilvar-convert: %s could not be converted: %s\n", options.input.c_str(),
                     failure.what());
    }
    return 1;
}
