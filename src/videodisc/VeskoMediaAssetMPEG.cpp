/*
 * Turns an MPEG stream file into an asset for a video disc. Initialization from a file gathers the
 * stream's sound, scene marks and texts from several sources, where a later source overwrites the
 * texts of an earlier one while scene marks add up. For the disc itself there are two paths: a
 * stream already laid out in Video CD or Super Video CD sectors is recognized from its first four
 * sectors and its last, and an MPEG-4 transport stream is first rewrapped into a temporary
 * container. That rewrapping swaps the asset's file infos for those of the new file until
 * DoneEncoding puts the old ones back, so the two calls form a pair.
 */
#include "videodisc/VeskoMediaAssetMPEG.h"

#include "core/BitIO.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "images/cd/CVOBFile.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/mpeg/CMPEGTool.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/CMediaBrowserFileInfo.h"
#include "media/convert/probe/KavriMetaInfo.h"
#include "platform/Errors.h"
#include "platform/media/MovieExport.h"
#include "videodisc/VeskoMediaAssetVideo.h"
#include "videodisc/extract/UVeskoAssetExtract.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

namespace {

// Segments of the stream read as one file.
constexpr int64_t kStreamSegmentSize = 1073709056;
// The first four sectors of a Video CD track.
constexpr int32_t kPassThruHeadBytes = 4 * kVCDSectorPayload;
// Program mux rates of a Video CD stream, in units of 50 bytes a second: single and double speed.
constexpr int32_t kVCDMuxRate = 3528;
// In bytes, 3528 * 50 is 176,400 a second and 6972 * 50 is 348,600. The second is a little less
// than twice the first, so it cannot be derived by doubling.
constexpr int32_t kVCDDoubleMuxRate = 6972;
// Frame durations count MPEG's 90 kHz clock: 90000 / 3003 is about 29.97 frames a second, 90000 /
// 3600 is 25.
constexpr int32_t kNTSCFrameTicks = 3003;
constexpr int32_t kPALFrameTicks = 3600;
constexpr int32_t kSVCDWidth = 480;

// Start codes are compared as whole big-endian words, the bytes 00 00 01 and then the code. C0 and
// E0 are the first audio and the first video stream; packets of any other stream number do not
// match.
constexpr uint32_t kPackStartCode = 0x000001BA;
constexpr uint32_t kSystemHeaderCode = 0x000001BB;
constexpr uint32_t kAudioPacketCode = 0x000001C0;
constexpr uint32_t kVideoPacketCode = 0x000001E0;
constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr uint32_t kUserDataCode = 0x000001B2;

// Rewraps the stream's own packets into an MP4 file: nothing is decoded or encoded again. DivX exports
// never chose AVI here, so MP4 it is unless the export feature installs an exporter of its own.
class RewrapExporter : public VeskoMediaAssetMPEG::TransportStreamExporter {
public:
    bool UseAVIContainer() const override { return false; }
    // The title is not used by this exporter. It reports failure by throwing, which
    // PrepareEncoding relies on to delete the partly written file.
    void Export(const TFSSpec& source, const TCFString&, bool avi, const TFSSpec& destination,
                CProgressIndicator* progress, int32_t start, int32_t range) override
    {
        platform::media::MovieExportSettings settings;
        settings.container =
            avi ? platform::media::ExportContainer::kAVI : platform::media::ExportContainer::kMP4;
        settings.copyStreams = true;
        // A cancel is answered inside the export, which then removes what it wrote.
        const int32_t result = platform::media::ExportMovie(
            source.GetPOSIXPath(), std::string(), destination.GetPOSIXPath(), settings,
            UVeskoAssetExtract::ExportProgress(progress, start, range));
        if (result != kNoErr)
            LException::Throw(result);
    }
};

// The two pointers below are borrowed: nothing here deletes what they point to, so an installed
// object must outlive its use.
RewrapExporter sRewrapExporter;
std::atomic<VeskoMediaAssetMPEG::AudioFileQuestion*> sAudioFileQuestion{nullptr};
std::atomic<VeskoMediaAssetMPEG::TransportStreamExporter*> sTransportStreamExporter{&sRewrapExporter};

// Reads a big-endian word: the bytes 00 00 01 BA give 0x000001BA. With fewer than four bytes left
// it answers 0, which equals none of the start codes, so a check near the end simply fails.
uint32_t U32At(std::span<const uint8_t> bytes, size_t offset)
{
    if (offset + 4 > bytes.size())
        return 0;
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 |
           uint32_t(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

// A pass-through test's walk over the first sectors: every read stays inside them.
class SectorWalk {
public:
    explicit SectorWalk(std::span<const uint8_t> bytes) : fBytes(bytes), fIO(BitIO::ForReading(bytes)) {}

    // Looks at the code under the reader without moving it, so the same position can be tested for
    // one code after another.
    uint32_t NextCode() const { return U32At(fBytes, size_t(std::max<int64_t>(0, fIO.GetBytePosition()))); }
    int64_t Position() const { return fIO.GetBytePosition(); }
    void MoveTo(int64_t position) { fIO.SetBytePosition(position); }
    // The pack header whose start code is at the position; answers whether the stream is MPEG-2.
    bool ReadPackHeader(int32_t& muxRate)
    {
        // The start code is skipped unchecked; the caller has to know that a pack begins here. The
        // two bits after it are 01 in an MPEG-2 pack, while an MPEG-1 pack starts with 0010. They
        // are looked at before GetSCR reads on through the header and delivers the mux rate.
        fIO.SkipBytes(4);
        const bool mpeg2 = fIO.NextBits(2) == 0x1;
        CMPEGTool::GetSCR(&fIO, &muxRate, nullptr, 0);
        fIO.Align(false);
        return mpeg2;
    }
    void SkipPacket()
    {
        fIO.SkipBytes(4);
        fIO.SkipBytes(fIO.GetBits(16));
    }
    BitIO& IO() { return fIO; }
    std::span<const uint8_t> Bytes() const { return fBytes; }

private:
    std::span<const uint8_t> fBytes;
    BitIO fIO;
};

// Reads `count` bytes at `offset` of a stream; false when they are not all there.
bool ReadStreamBytes(CBigFile& file, int64_t offset, std::vector<uint8_t>& into, int32_t count)
{
    into.assign(size_t(count), 0);
    file.Read(into.data(), count, offset);
    return true;
}

// The extension includes its dot, as it is appended to the bare file name. One match among the
// formats is enough.
struct SoundCandidate {
    const char* extension;
    std::initializer_list<uint32_t> formats;
};

// The sound files a video-only stream may have beside it, in the order they are tried.
const SoundCandidate kSoundCandidates[] = {
    {".ac3", {kMediaAC3}},
    {".m1a", {kMediaMPEG1Audio, kMediaMPEG2Audio}},
    {".m2a", {kMediaMPEG1Audio, kMediaMPEG2Audio}},
    {".mpa", {kMediaMPEG1Audio, kMediaMPEG2Audio}},
    {".mp2", {kMediaMPEG1Audio, kMediaMPEG2Audio}},
    {".aif", {kAudioLPCM}},
    {".aiff", {kAudioLPCM}},
    {".sd2", {kMediaSD2}},
};

// A file without sound fails even if its media format is on the list. Otherwise either the format
// of its sound or that of the file as a whole may match.
bool HasSoundOfFormat(const CFileInfo& info, std::initializer_list<uint32_t> formats)
{
    if (!info.HasAudio())
        return false;
    const uint32_t audio = info.GetAudioFormat();
    const uint32_t media = info.GetMediaFormat();
    return std::any_of(formats.begin(), formats.end(),
                       [&](uint32_t format) { return format == audio || format == media; });
}

}  // namespace

// ---- Life and storage ------------------------------------------------------------------------------

VeskoMediaAssetMPEG::VeskoMediaAssetMPEG()
{
    SetAssetType(kMediaAssetMPEG);
}

VeskoMediaAssetMPEG::~VeskoMediaAssetMPEG()
{
    // An asset that ends while still prepared must first free the exported file's info and take
    // back its own, or the saved infos would be lost.
    DoneEncoding();
}

// Null switches the question off: AskForAudioFile then answers that there is no sound file.
void VeskoMediaAssetMPEG::SetAudioFileQuestion(AudioFileQuestion* question)
{
    sAudioFileQuestion.store(question);
}

void VeskoMediaAssetMPEG::SetTransportStreamExporter(TransportStreamExporter* exporter)
{
    // Null brings back the built-in exporter, so the pointer is never null and PrepareEncoding can
    // use it untested.
    sTransportStreamExporter.store(exporter ? exporter : &sRewrapExporter);
}

std::unique_ptr<VeskoMediaAsset> VeskoMediaAssetMPEG::Duplicate() const
{
    // Fields of this class are copied one by one, so a new one has to be added here too. The
    // prepared state and its saved infos are not among them: they belong to the asset whose
    // PrepareEncoding made them.
    auto copy = std::make_unique<VeskoMediaAssetMPEG>();
    copy->CopyMovieFrom(*this);
    copy->fProgramTitle = fProgramTitle;
    copy->fEpisodeTitle = fEpisodeTitle;
    copy->fShowTitle = fShowTitle;
    copy->fStationName = fStationName;
    copy->fRecordingDate = fRecordingDate;
    copy->fFileRanges = fFileRanges;
    copy->fIsKavriAsset = fIsKavriAsset;
    return copy;
}

void VeskoMediaAssetMPEG::InitializeWithFileInfo(CFileInfo& info)
{
    SetFileInfo(&info);

    std::unique_ptr<CFileInfo> audio;
    // A file beside the video is tried first. The user is asked only when there is none, and only
    // for the two plain MPEG video formats; other video without sound stays silent with no
    // question.
    if (info.HasVideo() && !info.HasAudio()) {
        audio = GetSecondaryAudioFileInfo(info.GetFSSpec());
        if (!audio &&
            (info.GetMediaFormat() == kMediaMPEG1Video || info.GetMediaFormat() == kMediaMPEG2Video))
            audio = AskForAudioFile(info);
    }

    if (info.HasVideo()) {
        try {
            CVOBFile file(info.GetFSSpec(), kStreamSegmentSize);
            file.Open(0);
            // The block is read whole, so a stream must be longer than it. One of exactly that
            // length is passed over as well.
            if (file.GetLength() > kMarkerSearchBytes) {
                std::vector<uint8_t> block;
                ReadStreamBytes(file, 0, block, kMarkerSearchBytes);
                ImportSceneChangesFromStreamStart(block);
            }
            file.Close();
        } catch (const std::exception&) {
            // A stream whose start cannot be read has no marks from it.
        }
    }

    // The order decides which texts win: what the side car or the reader supplies replaces the
    // recording's own.
    ReadRecordingMetadata(info);
    ReadSideCarOrReaderTexts(info);

    SetAudioFileInfo(audio.get());
    UpdatePreview();
    CheckClosedCaptionFile();
    CheckChapterMarkers();
}

// Looks in the video's folder for its name with another suffix: for clip.m2v first clip.ac3, then
// clip.m1a and so on. The first one with sound of a fitting format is taken, and the caller owns
// its info.
std::unique_ptr<CFileInfo> VeskoMediaAssetMPEG::GetSecondaryAudioFileInfo(const TFSSpec& video)
{
    const TCFString base = video.GetName().RemoveSuffix();
    for (const SoundCandidate& candidate : kSoundCandidates) {
        const TFSSpec file(video.GetVolume(), video.GetParentID(), base + TCFString(candidate.extension));
        if (!file.Exists() || file.IsFolder())
            continue;
        try {
            auto info = std::make_unique<CFileInfo>(file);
            if (HasSoundOfFormat(*info, candidate.formats))
                return info;
        } catch (const std::exception&) {
            // An unreadable candidate is passed over.
        }
    }
    return nullptr;
}

std::unique_ptr<CFileInfo> VeskoMediaAssetMPEG::AskForAudioFile(const CFileInfo& info)
{
    AudioFileQuestion* question = sAudioFileQuestion.load();
    if (!question)
        return nullptr;
    const TCFString name = info.GetFSSpec().GetDisplayName();
    // Ends when the user declines or picks a file with sound. Leaving the file chooser without a
    // choice leads back to the question, and a file that is unreadable or has no sound is reported
    // before the question comes again.
    for (;;) {
        if (question->AskNoAudio(name) != kAlertNoAudioChooseFile)
            return nullptr;
        const TFSSpec chosen = question->ChooseAudioFile();
        if (!chosen.IsValid())
            continue;
        try {
            auto audio = std::make_unique<CFileInfo>(chosen);
            if (audio->HasAudio())
                return audio;
        } catch (const std::exception&) {
            // Told below, as a file without sound.
        }
        question->TellNoAudioIn(chosen.GetDisplayName());
    }
}

void VeskoMediaAssetMPEG::ReadRecordingMetadata(const CFileInfo& info)
{
    const TFSSpec file = info.GetFSSpec();
    KavriMetaInfo meta;
    if (!KavriMetaInfo::HasMetaInfo(file) || !meta.InitWithFile(file))
        return;
    fIsKavriAsset = true;
    // Program and show title start out equal. SetAssetDescriptionsToDefaults compares the two, so
    // the title is not shown on two lines.
    fProgramTitle = meta.recordingTitle;
    fShowTitle = meta.recordingTitle;
    fEpisodeTitle = meta.episodeTitle;
    fComments = meta.description;
    fStationName = meta.stationName;
    fRecordingDate = meta.startDateText;
    for (int32_t i = 0; i < meta.cutMarkers.Count(); ++i)
        AddSceneIndexTime(meta.cutMarkers.Marker(i).Start());
    if (!fRecordingDate.IsEmpty()) {
        SetDefaultAssetDescription(2, fRecordingDate, false);
        SetAssetDescription(2, fRecordingDate);
    }
    // A negative preview position means none is set, and the playback position stands in: with -1
    // and 12.5 the preview is at 12.5 seconds. Position 0 counts as set. A time outside the movie
    // leaves the preview where it was.
    const double seconds = meta.previewPosition >= 0 ? meta.previewPosition : meta.playbackPosition;
    const int64_t time = int64_t(seconds * kTicksPerSecond);
    if (time >= 0 && time < info.GetDuration())
        fPreviewTime = time;
}

void VeskoMediaAssetMPEG::ReadSideCarOrReaderTexts(const CFileInfo& info)
{
    const TFSSpec file = info.GetFSSpec();
    CMediaBrowserFileInfo sideCar;
    // A side car settles the matter: the reader is not even created. Comments, station name and
    // recording date then keep what the recording's metadata gave them.
    if (sideCar.LoadTrustedFromXMLFile(file)) {
        fProgramTitle = sideCar.title;
        fEpisodeTitle = sideCar.title2;
        fShowTitle = TCFString();
        fPreviewTime = sideCar.thumbnailTime;
        // A chapter at 0 is left out.
        for (int64_t time : sideCar.chapters)
            if (time > 0)
                AddSceneIndexTime(time);
        return;
    }
    try {
        const std::unique_ptr<CMediaReader> reader = CMediaReader::CreateMediaReader(file, true, 0, 0);
        CMediaReaderContentDescription content;
        if (!reader || !reader->GetMediaReaderContentDescription(content))
            return;
        // A description that is found replaces all six texts, even with empty ones.
        fProgramTitle = content.title;
        fEpisodeTitle = content.seriesTitle;
        fShowTitle = content.episodeTitle;
        fComments = content.description;
        fStationName = content.channelCallSign;
        fRecordingDate = content.startTimeText;
        // Removes repeated texts and closes the gap. With title "News", series "News" and episode
        // "Monday", the show title is "Monday" at first; as the episode title only repeats the
        // program title, "Monday" moves there and the show title becomes empty.
        if (fShowTitle == fProgramTitle || fShowTitle == fEpisodeTitle)
            fShowTitle = TCFString();
        if (fEpisodeTitle == fProgramTitle || fEpisodeTitle == fShowTitle || fEpisodeTitle.IsEmpty()) {
            fEpisodeTitle = fShowTitle;
            fShowTitle = TCFString();
        }
    } catch (const std::exception&) {
        // A reader that fails leaves the texts as they are.
    }
}

void VeskoMediaAssetMPEG::InitializeWithDictionary(CFDictionaryRef dictionary)
{
    // This method does not itself search the stream or its metadata again, but the caption and
    // chapter checks run here as they do for a new file.
    VeskoMediaAssetMovie::InitializeWithDictionary(dictionary);
    ReadDivXSettings(dictionary);
    CheckClosedCaptionFile();
    CheckChapterMarkers();
}

void VeskoMediaAssetMPEG::Save(CFMutableDictionaryRef dictionary) const
{
    VeskoMediaAssetMovie::Save(dictionary);
    SaveDivXSettings(dictionary);
}

// ---- Texts -----------------------------------------------------------------------------------------

void VeskoMediaAssetMPEG::SetAssetDescriptionsToDefaults(bool broadcast)
{
    VeskoMediaAsset::SetAssetDescriptionsToDefaults(broadcast);
    int32_t n = 0;
    if (!fProgramTitle.IsEmpty())
        fDescriptions[n++] = fProgramTitle;
    if (!fShowTitle.IsEmpty() && fShowTitle != fProgramTitle && n < 3)
        fDescriptions[n++] = fShowTitle;
    if (!fEpisodeTitle.IsEmpty() && fEpisodeTitle != fShowTitle && n < 3)
        fDescriptions[n++] = fEpisodeTitle;
    // The date fills the second line only when exactly one title was found. Program and show title
    // "News" with no episode title give "News" and then the date; with two titles the date is left
    // out.
    if (n == 1 && !fRecordingDate.IsEmpty())
        fDescriptions[1] = fRecordingDate;
}

TCFString VeskoMediaAssetMPEG::GetShowTitle() const
{
    return fShowTitle.IsEmpty() ? fProgramTitle : fShowTitle;
}

// Falls back on the show title alone, so the answer can be empty although there is a program
// title.
TCFString VeskoMediaAssetMPEG::GetEpisodeTitle() const
{
    return fEpisodeTitle.IsEmpty() ? fShowTitle : fEpisodeTitle;
}

TCFString VeskoMediaAssetMPEG::GetCellSummaryText() const
{
    return MovieCellSummaryText();
}

void VeskoMediaAssetMPEG::SetDivXSettings(const DivXSettings* settings)
{
    StoreDivXSettings(settings);
}

const DivXSettings* VeskoMediaAssetMPEG::GetDivXSettings() const
{
    return StoredDivXSettings();
}

// ---- Scene marks -----------------------------------------------------------------------------------

void VeskoMediaAssetMPEG::ImportSceneChangesFromDVDSPMarkerInfo(std::string_view text)
{
    // The text ends at its first zero byte, or at the end of the view when there is none, since
    // the caller passes on all the rest of its block.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits at either line-end character and drops empty lines, so CR, LF and CRLF all give the
    // same result.
    while (start <= text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (end > start)
            lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 2)
        return;
    // One byte longer than the 63 characters the formats below admit, for the closing zero.
    char word[64] = {};
    double version = 0;
    if (std::sscanf(lines[0].c_str(), "%63s %lf", word, &version) != 2 || version != 1.0)
        return;
    int count = 0;
    if (std::sscanf(lines[1].c_str(), "%d", &count) != 1 || count <= 0)
        return;
    // The count is an upper limit. With a count of 2, the lines "0 3003 0 a" and "1 6006 0 b" add
    // marks at 3003 and 6006, and a third line is ignored. A line that does not parse or has a
    // negative time is skipped but still uses up one of the places.
    for (size_t i = 2; i < lines.size() && i < size_t(count) + 2; ++i) {
        long long first = 0;
        long long time = 0;
        long long third = 0;
        if (std::sscanf(lines[i].c_str(), "%lld %lld %lld %63s", &first, &time, &third, word) == 4 &&
            time >= 0)
            AddSceneIndexTime(int64_t(time));
    }
}

void VeskoMediaAssetMPEG::ImportSceneChangesFromStreamStart(std::span<const uint8_t> block)
{
    const std::string_view tag(kDVDSPMarkerTag);
    // User data without the tag is passed over, and the first block with it ends the search. The
    // bound keeps code and tag whole inside the block. The text handed on still begins with the
    // tag, which the parser reads as part of its first line.
    for (size_t i = 0; i + 4 + tag.size() <= block.size(); ++i) {
        if (U32At(block, i) != kUserDataCode)
            continue;
        const std::string_view rest(reinterpret_cast<const char*>(block.data() + i + 4),
                                    block.size() - i - 4);
        if (rest.substr(0, tag.size()) == tag) {
            ImportSceneChangesFromDVDSPMarkerInfo(rest);
            return;
        }
    }
}

void VeskoMediaAssetMPEG::GetFileRanges(std::vector<OffsetSizePair>& ranges) const
{
    ranges = fFileRanges;
}

void VeskoMediaAssetMPEG::SetFileRanges(const std::vector<OffsetSizePair>& ranges)
{
    fFileRanges = ranges;
}

// ---- Pass-through ----------------------------------------------------------------------------------

int32_t VeskoMediaAssetMPEG::PassThruFormatOfSectors(int64_t length, std::span<const uint8_t> head,
                                                     std::span<const uint8_t> last)
{
    // The stream must be whole sectors and more than four of them, so five is the least.
    if (length <= kPassThruHeadBytes || length % kVCDSectorPayload != 0 ||
        head.size() < size_t(kPassThruHeadBytes) || last.size() < size_t(kVCDSectorPayload))
        return kPassThruImpossible;
    // Every sector looked at has to begin with a pack. A stream whose packs are not aligned to
    // sectors cannot be copied to the disc sector by sector.
    for (int32_t sector = 0; sector < 4; ++sector)
        if (U32At(head, size_t(sector) * kVCDSectorPayload) != kPackStartCode)
            return kPassThruImpossible;
    if (U32At(last, 0) != kPackStartCode)
        return kPassThruImpossible;

    SectorWalk walk(head.first(size_t(kPassThruHeadBytes)));
    int32_t muxRate = 0;
    const bool mpeg2 = walk.ReadPackHeader(muxRate);
    if (walk.NextCode() != kSystemHeaderCode)
        return kPassThruImpossible;

    // The index of the sector being read. The mux rate tested below is that of sector 1, as this
    // call overwrites the one from sector 0.
    int32_t sector = 1;
    walk.MoveTo(kVCDSectorPayload);
    walk.ReadPackHeader(muxRate);
    bool superVideoCD = false;
    // For MPEG-2 the rate is not tested, and sector 1 must go straight on to a packet. For MPEG-1
    // sector 1 may hold a second system header, and the walk then moves to sector 2.
    if (mpeg2) {
        superVideoCD = true;
    } else if (muxRate == kVCDMuxRate || muxRate == kVCDDoubleMuxRate) {
        if (walk.NextCode() == kSystemHeaderCode) {
            sector = 2;
            walk.MoveTo(int64_t(sector) * kVCDSectorPayload);
            walk.ReadPackHeader(muxRate);
        }
    } else {
        return kPassThruImpossible;
    }

    // One audio sector may come before the video; a second one fails the video test below. The
    // longest accepted start is system header, system header, audio, video, which takes sector
    // from 1 over 2 to 3, the last one in the head.
    if (walk.NextCode() == kAudioPacketCode) {
        ++sector;
        if (sector >= 4)
            return kPassThruImpossible;
        walk.MoveTo(int64_t(sector) * kVCDSectorPayload);
        if (walk.NextCode() != kPackStartCode)
            return kPassThruImpossible;
        walk.ReadPackHeader(muxRate);
    }
    if (walk.NextCode() != kVideoPacketCode)
        return kPassThruImpossible;

    BitIO& io = walk.IO();
    io.SkipBytes(4);
    const int64_t packetLength = io.GetBits(16);
    // The length counts from just behind its own field. It is cut to the head, so a packet that
    // claims more cannot lead the search outside the bytes.
    const int64_t payloadEnd = std::min<int64_t>(io.GetBytePosition() + packetLength, kPassThruHeadBytes);
    Int64 dts;
    Int64 pts;
    CMPEGTool::GetDtsPts(&io, &dts, &pts, 0);
    MPEGTool_VideoFrameInfo video;
    bool found = false;
    // Starts behind the time stamps and goes byte by byte. The sequence header's code must lie
    // whole within this first video packet; without it the picture size is unknown and the stream
    // is refused.
    for (int64_t at = std::max<int64_t>(0, io.GetBytePosition()); at + 4 <= payloadEnd; ++at) {
        if (U32At(walk.Bytes(), size_t(at)) == kSequenceHeaderCode) {
            io.SetBytePosition(at + 4);
            CMPEGTool::GetVideoInfoFromSequenceHeader(&io, &video);
            found = true;
            break;
        }
    }
    if (!found)
        return kPassThruImpossible;

    bool ntsc = false;
    // Frame duration and height have to agree: 3003 with 240 or 480 lines, 3600 with 288 or 576. A
    // mix such as 3003 with 576 lines is refused.
    if (video.frameDuration == kNTSCFrameTicks && (video.height == 240 || video.height == 480))
        ntsc = true;
    else if (!(video.frameDuration == kPALFrameTicks && (video.height == 288 || video.height == 576)))
        return kPassThruImpossible;
    // The width is tested for MPEG-2 only.
    if (superVideoCD) {
        if (video.width != kSVCDWidth)
            return kPassThruImpossible;
        return ntsc ? kPassThruSVCDNTSC : kPassThruSVCDPAL;
    }
    return ntsc ? kPassThruVCDNTSC : kPassThruVCDPAL;
}

int32_t VeskoMediaAssetMPEG::GetPassThruFormat(int64_t* size) const
{
    // Worked out once and kept. Impossible is stored before the file is touched, so that a failure
    // is remembered too and the file is not opened again at each call.
    if (fPassThruFormat == kPassThruUnknown) {
        fPassThruFormat = kPassThruImpossible;
        fPassThruSize = 0;
        // Only a stream that carries its own sound can go onto the disc as it is.
        if (fFileInfo && fFileInfo->HasVideo() && fFileInfo->HasAudio()) {
            try {
                CVOBFile file(fFileInfo->GetFSSpec(), kStreamSegmentSize);
                file.Open(0);
                const int64_t length = file.GetLength();
                // The length test of PassThruFormatOfSectors is needed here already: for a stream
                // shorter than one sector the offset of the last sector would be negative.
                if (length > kPassThruHeadBytes && length % kVCDSectorPayload == 0) {
                    std::vector<uint8_t> head;
                    std::vector<uint8_t> last;
                    ReadStreamBytes(file, 0, head, kPassThruHeadBytes);
                    ReadStreamBytes(file, length - kVCDSectorPayload, last, kVCDSectorPayload);
                    const int32_t code = PassThruFormatOfSectors(length, head, last);
                    // Relies on the order of the constants: each usable format has to be greater
                    // than kPassThruImpossible.
                    if (code > kPassThruImpossible) {
                        fPassThruFormat = code;
                        fPassThruSize = length;
                    }
                }
                file.Close();
            } catch (const std::exception&) {
                // Also undoes a format that was already stored when a later step throws, so format
                // and size stay in agreement.
                fPassThruFormat = kPassThruImpossible;
                fPassThruSize = 0;
            }
        }
    }
    if (size)
        *size = fPassThruSize;
    return fPassThruFormat;
}

// ---- Encoding --------------------------------------------------------------------------------------

int32_t VeskoMediaAssetMPEG::GetPrepareProgress()
{
    if (!IsMPEG4TS(nullptr) || !fFileInfo)
        return 0;
    // Progress is measured in whole millions of bytes: a file of 2,500,000 bytes counts 2, one
    // below a million 0. PrepareEncoding hands the same number to the exporter as its range.
    return int32_t(UFSSpec::GetLength(fFileInfo->GetFSSpec()) / 1000000);
}

void VeskoMediaAssetMPEG::PrepareEncoding(CProgressIndicator* progress, int32_t progressStart,
                                          const TCFString&, VeskoMediaAsset*)
{
    uint32_t videoKind = 0;
    // Does nothing for a second call or for any other kind of stream. IsMPEG4TS also supplies the
    // video kind that the choice of container needs.
    if (fPrepared || !IsMPEG4TS(&videoKind))
        return;
    // Loaded once, so that the exporter that chooses the container is also the one that writes it,
    // even if another is installed meanwhile.
    TransportStreamExporter* exporter = sTransportStreamExporter.load();
    const bool avi = videoKind == kCodecMPEG4Visual && exporter->UseAVIContainer();
    const TFSSpec source = fFileInfo->GetFSSpec();
    const TCFString name = source.GetName().RemoveSuffix() + TCFString(avi ? ".avi" : ".mp4");
    const TFSSpec destination = UFSSpec::MakeUniqueName(UMediaConvertedItems::GetItemSpec(name, 0));
    // Takes the source's length as the room needed, since rewrapped packets keep about their size.
    FileUtilities::CheckVolumeFreeSpace(UFSSpec::GetLength(source), nullptr, destination.GetVolume(),
                                        kConvertRoomList, kConvertRoomIndex);
    // Written aside and renamed once whole, so that a failed export leaves nothing behind.
    const TFSSpec written = UMediaConvertedItems::MakeFileTemporary(destination);
    try {
        exporter->Export(source, GetAssetDescription(1), avi, written, progress, progressStart,
                         GetPrepareProgress());
    } catch (...) {
        UFSSpec::Delete(written, false, false);
        throw;
    }
    // The info below is read from this spec, the one given to MakeFilePermanent, rather than from
    // destination.
    TFSSpec finished = destination;
    if (!UMediaConvertedItems::MakeFilePermanent(written, finished)) {
        UFSSpec::Delete(written, false, false);
        LException::Throw(kErrIO);
    }
    // Made before any member changes: if the new file cannot be read, the exception leaves the
    // asset unprepared with its own infos in place.
    auto exported = std::make_unique<CFileInfo>(finished);
    fSavedFileInfo = fFileInfo;
    fSavedAudioFileInfo = fAudioFileInfo;
    fFileInfo = exported.release();
    // Sound that came from the stream itself now comes from the exported file. A separate sound
    // file keeps its info.
    if (fAudioFileInfo == fSavedFileInfo)
        fAudioFileInfo = fFileInfo;
    fPrepared = true;
}

void VeskoMediaAssetMPEG::DoneEncoding()
{
    // Makes the call harmless without a preceding PrepareEncoding, as from the destructor, and
    // when repeated.
    if (!fPrepared)
        return;
    fPrepared = false;
    // The sound info is freed only if it was replaced while prepared. If it is the exported file's
    // info it goes with the next delete, and if it is the saved one it is about to be restored.
    // The comparison has to come before the pointers change.
    if (fAudioFileInfo != fFileInfo && fAudioFileInfo != fSavedAudioFileInfo)
        delete fAudioFileInfo;
    // Frees the exported file's info; nothing here removes the file itself.
    delete fFileInfo;
    fFileInfo = fSavedFileInfo;
    fAudioFileInfo = fSavedAudioFileInfo;
    fSavedFileInfo = nullptr;
    fSavedAudioFileInfo = nullptr;
}
