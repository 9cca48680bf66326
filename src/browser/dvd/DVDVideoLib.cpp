/*
 * Turns the navigation files of a DVD-Video into a disc object with titles and clips, and reads
 * their video data by byte offset. CreateFromFileSystem parses the navigation through a read-only
 * source over the caller's file system, derives the disc's key, and follows each title's chapters
 * to program chains and cells. Those cells become ranges of sectors, counted from the start of the
 * title set's VOBs, together with the size of each VOB. Read later maps an offset through the
 * ranges to a VOB file and a position in it. Reasons for titles or discs that could not be read
 * are gathered on the way.
 */
#include "browser/dvd/DVDVideoLib.h"

#include "authoring/nav/UNavPack.h"
#include "builders/dvdvideo/CIfoEdit.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "images/cd/CVOBFile.h"
#include "platform/DvdAudioCoding.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

using namespace DVDUnitNS;

namespace {

constexpr int64_t kSectorSize = 2048;
constexpr int32_t kVobSegments = CVOBFile::kMaxVOBSegments;
// One size is kept per VOB segment, and Read and the parser index the array up to kVobSegments.
static_assert(std::tuple_size_v<DVDVobSizes> == size_t(kVobSegments));
// The low 35 bits: the key's share of a unique id, above 8 bits for the title and 12 for the clip.
constexpr int64_t kDiscKeyMask = (int64_t(1) << 35) - 1;
constexpr uint8_t kAngleBlock = 1;
// Clip numbers have 12 bits in the unique ids.
constexpr size_t kMaxClips = 0xFFF;
constexpr uint8_t kFirstCellOfBlock = 1;
constexpr uint8_t kLastCellOfBlock = 3;

std::string VideoTSName(const std::string& name)
{
    return std::string(kVideoTSFolderName) + "/" + name;
}

std::string TitleVobName(int32_t titleSet, int32_t segment)
{
    // Only the name of segment 1 is made here, VTS_03_1.VOB for title set 3; GetSegmentName
    // derives the others from it.
    char name[16];
    std::snprintf(name, sizeof name, "VTS_%02d_1.VOB", int(titleSet));
    return VideoTSName(CVOBFile::GetSegmentName(TCFString(name), segment).UTF8());
}

// The navigation files, read through the disc's file system; nothing is ever written to a disc.
class SimpleFileSystemIfoSource : public IfoFileSource {
public:
    // Keeps a reference, so the file system must outlive the source and the CIfoEdit that owns it.
    explicit SimpleFileSystemIfoSource(CSimpleFileSystem& fs) : fFS(fs) {}

    int64_t GetLength(int32_t titleSet, bool bup, int32_t& startSector) override
    {
        startSector = -1;
        return fFS.GetFileSize(Name(titleSet, bup).c_str());
    }

    void ReadAt(int32_t titleSet, bool bup, void* buffer, int32_t length, int64_t offset) override
    {
        // A short read is raised as an error like a failed one, so the parser never works on a
        // buffer that is partly filled.
        const int32_t read = fFS.Read(Name(titleSet, bup).c_str(), offset, length, buffer);
        if (read < 0)
            LException::Throw(read);
        if (read != length)
            LException::Throw(kErrEndOfFile);
    }

    void WriteAt(int32_t, bool, const void*, int32_t, int64_t) override { LException::Throw(kErrParam); }

private:
    static std::string Name(int32_t titleSet, bool bup)
    {
        return VideoTSName(CIfoEdit::IfoFileName(titleSet, bup));
    }
    CSimpleFileSystem& fFS;
};

// FNV-1a, 64 bits: the disc's key comes from its navigation files and the sizes of its VOBs.
class DiscKey {
public:
    void Add(const uint8_t* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            fHash ^= bytes[i];
            fHash *= 0x100000001B3ULL;
        }
    }
    void Add(int64_t value)
    {
        uint8_t bytes[8];
        // The bytes are taken by shifting, lowest first, so the key doesn't depend on the
        // machine's byte order.
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
        Add(bytes, sizeof bytes);
    }
    int64_t Key() const
    {
        // Folds the upper bits of the hash into the 35 that are kept, so that they count too. A
        // result of 0 becomes 1, so a disc's key is never 0.
        const int64_t key = int64_t((fHash ^ (fHash >> 35)) & uint64_t(kDiscKeyMask));
        return key == 0 ? 1 : key;
    }

private:
    uint64_t fHash = 0xCBF29CE484222325ULL;
};

// The size goes in even when the contents can't, so a missing file still has its effect on the
// key. The limit is checked before the buffer is allocated, and a file that can't be read whole
// adds its size alone.
void AddFileToKey(CSimpleFileSystem& fs, const std::string& name, DiscKey& key)
{
    const int64_t size = fs.GetFileSize(name.c_str());
    key.Add(size);
    if (size <= 0 || size > CIfoEdit::kMaxIfoLength)
        return;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (fs.Read(name.c_str(), 0, int32_t(size), bytes.data()) == int32_t(size))
        key.Add(bytes.data(), bytes.size());
}

// The cells of an angle block that begins at cell `first` (1-based): the number of its last cell.
size_t AngleBlockEnd(const PGCI& chain, size_t first)
{
    const auto& cells = chain.cellPlayback.items;
    // Walks on from the first cell until one is marked as the last. In a block of cells 4 to 6
    // that begins at 4, the answer is 6; a block without an end mark runs to the chain's last
    // cell.
    size_t last = first;
    while (last < cells.size() && cells[last - 1]->category.C_BLOCK_MODE != kLastCellOfBlock)
        ++last;
    return last;
}

bool StartsAngleBlock(const C_PBI& cell)
{
    return cell.category.C_BLOCK_TYPE == kAngleBlock && cell.category.C_BLOCK_MODE == kFirstCellOfBlock;
}

// Whether cells [first, last] hold an angle block.
bool HasAngleBlock(const PGCI& chain, size_t first, size_t last)
{
    const auto& cells = chain.cellPlayback.items;
    // Cells are numbered from 1, so a `first` of 0 from a damaged program map ends the loop at
    // once instead of indexing before the list.
    for (size_t i = first; i >= 1 && i <= std::min(last, cells.size()); ++i)
        if (StartsAngleBlock(*cells[i - 1]))
            return true;
    return false;
}

// The sectors and play time of cells [first, last] (1-based) of a chain, taking angle `angle` (1 for the
// first) of each angle block. An interleaved block is read from that angle's first unit to the block's
// end, so that a reader that follows the navigation packs keeps that angle's units; a block whose angles
// lie one after the other is read as that angle's cell.
struct CellRun {
    // Sectors count from the start of the title set's VOBs; both ends of a range belong to it.
    std::vector<DVDSectorRange> ranges;
    int64_t duration = 0;
};

// Cells outside the chain are left out, so the run may come back empty. An angle beyond the
// block's last cell takes that last cell: angle 3 of a block of cells 4 and 5 reads cell 5.
CellRun Cells(const PGCI& chain, size_t first, size_t last, size_t angle)
{
    CellRun run;
    // Joins a range to the one before when they touch, so 100 to 199 and 200 to 299 become 100 to
    // 299. A range that ends before it begins is dropped.
    auto add = [&run](uint32_t from, uint32_t to) {
        if (to < from)
            return;
        if (!run.ranges.empty() && run.ranges.back().last + 1 == from)
            run.ranges.back().last = to;
        else
            run.ranges.push_back({from, to});
    };
    const auto& cells = chain.cellPlayback.items;
    last = std::min(last, cells.size());
    for (size_t i = first; i >= 1 && i <= last; ++i) {
        const C_PBI& cell = *cells[i - 1];
        if (StartsAngleBlock(cell)) {
            const size_t end = AngleBlockEnd(chain, i);
            const C_PBI& chosen = *cells[std::min(i + angle - 1, end) - 1];
            uint32_t to = chosen.C_LAST_VOBU_END_SECTOR;
            // With interleaved cells at 1000 to 1990 and 1010 to 2000, angle 1 reads 1000 to 2000
            // and angle 2 reads 1010 to 2000. Were they not interleaved, each angle would keep its
            // own cell's end.
            if (cell.category.C_INTERLEAVED != 0)
                for (size_t k = i; k <= end; ++k)
                    to = std::max(to, cells[k - 1]->C_LAST_VOBU_END_SECTOR);
            add(chosen.C_FIRST_VOBU_START_SECTOR, to);
            // Only the chosen cell's time counts, because the angles of a block play at the same
            // time, not in turn.
            run.duration += UNavPack::PTimeToSystemClock(chosen.C_PB_TIME);
            // Goes to the block's last cell, which the loop's step then passes, so the other
            // angles are not added as ordinary cells.
            i = end;
        } else if (cell.category.C_BLOCK_TYPE != kAngleBlock) {
            // Reached by cells outside angle blocks. A cell marked as part of a block whose first
            // cell lies before the run matches neither branch and adds nothing.
            add(cell.C_FIRST_VOBU_START_SECTOR, cell.C_LAST_VOBU_END_SECTOR);
            run.duration += UNavPack::PTimeToSystemClock(cell.C_PB_TIME);
        }
    }
    return run;
}

int32_t FormatCoding(dvdaudio::Coding coding)
{
    switch (coding) {
    case dvdaudio::Coding::AC3: return kDVDAudioCodingAC3;
    case dvdaudio::Coding::MPEG1:
    case dvdaudio::Coding::MPEG2: return kDVDAudioCodingMPEG;
    case dvdaudio::Coding::LPCM: return kDVDAudioCodingLPCM;
    case dvdaudio::Coding::DTS: return kDVDAudioCodingDTS;
    case dvdaudio::Coding::SDDS: return kDVDAudioCodingSDDS;
    }
    // Also ends the function for a value outside the enumeration.
    return kDVDAudioCodingSDDS;
}

// The stream attributes come from the title set, but which streams exist comes from the chain, so
// both are needed.
DVDVideoFormatInfo FormatOf(const VTSI& vtsi, const PGCI& chain)
{
    DVDVideoFormatInfo format;
    const V_ATR& video = vtsi.mat.titleVideo;
    format.videoCoding = video.V_CODING_MODE == 0 ? kDVDVideoCodingMPEG1 : kDVDVideoCodingMPEG2;
    const bool pal = video.V_TV_SYSTEM == 1;
    format.videoStandard = pal ? kDVDVideoStandardPAL : kDVDVideoStandardNTSC;
    static constexpr int32_t kWidths[] = {720, 704, 352, 352};
    format.width = kWidths[video.V_RESOLUTION & 3];
    // Resolution 3 has half the lines: 288 for PAL and 240 for NTSC.
    format.height = (pal ? 576 : 480) / (video.V_RESOLUTION == 3 ? 2 : 1);
    const size_t count = std::min<size_t>(vtsi.mat.VTS_AUDIO_COUNT, DVDVideoFormatInfo::kMaxAudioStreams);
    for (size_t i = 0; i < count; ++i) {
        // The same index serves the chain's control and the title set's attributes. Streams the
        // chain lacks are left out and the rest close up: with 0 and 2 present, 2 is stored as the
        // second entry, and streamNumber still tells which stream it is.
        const PGC_AST_CTL& control = chain.gi.astControls[i];
        if (!control.AUDIO_AVAILABLE)
            continue;
        const AST_ATR& attributes = vtsi.mat.titleAudio[i];
        // A reserved coding names no stream that could be played or copied.
        const std::optional<dvdaudio::CodingMode> mode = dvdaudio::FromIfo(attributes.A_CODING_MODE);
        if (!mode)
            continue;
        DVDVideoAudioFormat& audio = format.audio[size_t(format.audioCount++)];
        audio.coding = FormatCoding(mode->coding);
        audio.sampleRate = attributes.A_SAMPLE_FREQUENCY == 1 ? 96000 : 48000;
        // Quantization 0, 1 and 2 give 16, 20 and 24 bits; for the other codings the field isn't
        // used and 16 stands.
        audio.sampleSize = audio.coding == kDVDAudioCodingLPCM ? 16 + 4 * attributes.A_QUANTIZATION : 16;
        // The disc stores one less than the number of channels, so 1 is stereo and 5 is six
        // channels.
        audio.channels = attributes.A_CHANNELS + 1;
        audio.streamNumber = dvdaudio::StreamNumber(attributes.A_CODING_MODE, control.AUDIO_NUMBER);
        if (attributes.A_LANGUAGE_TYPE == 1)
            audio.languageCode = attributes.A_LANGUAGE_CODE;
    }
    return format;
}

}  // namespace

// Title 2, clip 3 has 0x02003 in the low 20 bits below the key. Clip 0 stands for the title
// itself, and title 0 with clip 0 for the disc. Larger numbers are cut to their field, so callers
// must keep within 255 titles and 4095 clips.
Int64 CDVDVideoLib::MakeUniqueID(int64_t discKey, int32_t title, int32_t clip)
{
    return ((discKey & kDiscKeyMask) << 20) | (int64_t(title & 0xFF) << 12) | int64_t(clip & 0xFFF);
}

void CDVDVideoSectors::SetSectors(int32_t titleSet, std::vector<DVDSectorRange> ranges,
                                  const DVDVobSizes& vobs)
{
    fTitleSet = titleSet;
    fVobs = vobs;
    fRanges = std::move(ranges);
    fSize = 0;
    // Both ends count, so a range of 10 to 19 adds ten sectors, or 20480 bytes. Widening comes
    // first so that the sum can't wrap at 32 bits.
    for (const DVDSectorRange& range : fRanges)
        fSize += (int64_t(range.last) - range.first + 1) * kSectorSize;
}

// Treats the ranges as one run of bytes. With ranges 10 to 19 and 50 to 59, offset 20480 lies just
// past the first and is read from sector 50. The result can be less than `count`, and is 0 when
// the offset is at or past the end; an error from the file system is returned even when earlier
// bytes were read.
int32_t CDVDVideoSectors::Read(CSimpleFileSystem* fs, int64_t offset, int32_t count, void* buffer) const
{
    if (fs == nullptr || offset < 0 || count < 0)
        return kErrParam;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    int64_t skipped = 0;  // bytes of the ranges before the current one
    const DVDVobSizes& segmentSizes = fVobs;
    for (const DVDSectorRange& range : fRanges) {
        const int64_t rangeBytes = (int64_t(range.last) - range.first + 1) * kSectorSize;
        while (done < count && offset + done < skipped + rangeBytes) {
            // The place in the title set's VOBs as one stream, then the segment that holds it.
            int64_t position = int64_t(range.first) * kSectorSize + (offset + done - skipped);
            int32_t segment = 0;
            // Takes off the size of each segment that lies wholly before the position. If the
            // first holds 1000 sectors, sector 1005 becomes sector 5 of the second; a segment of
            // size 0 is stepped over.
            while (segment < kVobSegments && position >= segmentSizes[size_t(segment)]) {
                position -= segmentSizes[size_t(segment)];
                ++segment;
            }
            // The navigation names sectors beyond the VOBs that are there. What was read so far is
            // returned, and the next call, finding nothing more, reports the end of the file.
            if (segment == kVobSegments)
                return done > 0 ? done : kErrEndOfFile;
            const int64_t inRange = skipped + rangeBytes - (offset + done);
            const int64_t inSegment = segmentSizes[size_t(segment)] - position;
            // One read must stay within the request, the range and the VOB file; the loop goes on
            // with whatever lies past the nearest of these limits.
            const int32_t want = int32_t(std::min<int64_t>({count - done, inRange, inSegment}));
            const int32_t got =
                fs->Read(TitleVobName(fTitleSet, segment + 1).c_str(), position, want, out + done);
            if (got < 0)
                return got;
            // A file that gives nothing where its size promised data would keep the loop turning
            // without progress, so it ends the read.
            if (got == 0)
                return done > 0 ? done : kErrEndOfFile;
            done += got;
        }
        skipped += rangeBytes;
        if (done == count)
            break;
    }
    return done;
}

namespace {

// Why a file of the disc was of no use: a file the file system does not have reads as empty.
std::string Unreadable(CSimpleFileSystem& fs, const std::string& name)
{
    return name + (fs.GetFileSize(name.c_str()) <= 0 ? " is missing" : " cannot be read");
}

constexpr int32_t kMaxTitleSets = 99;

// The information files that neither they nor their backups are there, which makes the navigation fail
// as a whole: the disc's own, and each title set's whose VOBs are there without it.
std::vector<std::string> MissingNavigation(CSimpleFileSystem& fs)
{
    std::vector<std::string> missing;
    const auto absent = [&fs](int32_t set, bool bup) {
        return fs.GetFileSize(VideoTSName(CIfoEdit::IfoFileName(set, bup)).c_str()) <= 0;
    };
    if (absent(0, false) && absent(0, true))
        missing.push_back(VideoTSName(CIfoEdit::IfoFileName(0, false)) + " is missing");
    // Stops at the first set with neither information file nor VOBs, taking it for the end of the
    // disc. A set that has VOBs but no information file is noted, and the search goes on past it.
    for (int32_t set = 1; set <= kMaxTitleSets; ++set) {
        const bool vobs = fs.GetFileSize(TitleVobName(set, 1).c_str()) > 0;
        if (absent(set, false) && absent(set, true)) {
            if (!vobs)
                break;
            missing.push_back(VideoTSName(CIfoEdit::IfoFileName(set, false)) + " is missing");
        }
    }
    return missing;
}

// The sectors the title set's VOBs hold, end to end.
int64_t VobSectors(const DVDVobSizes& sizes)
{
    int64_t bytes = 0;
    // A file system may answer a size of -1; it counts as empty and takes nothing from the sum.
    for (const int64_t size : sizes)
        bytes += std::max<int64_t>(size, 0);
    return bytes / kSectorSize;
}

}  // namespace

// Returns null when the navigation can't be read, but a disc without titles when it can and no
// title is usable. The caller must therefore look at the titles as well as the pointer. `why` is
// set on each way out, to an empty text if all went well, except when `fs` is null, where it's
// left as it was.
std::unique_ptr<CDVDVideoDisc> CDVDVideoDisc::CreateFromFileSystem(CSimpleFileSystem* fs, std::string* why)
{
    if (fs == nullptr)
        return nullptr;
    std::vector<std::string> notes;
    // Every reason a disc or one of its titles was not read goes to the caller, else to the log.
    ScopeExit tell([&] {
        // Runs on every return below, after the notes are complete, and from the catch block too.
        std::string text;
        for (const std::string& note : notes)
            text += (text.empty() ? "" : "; ") + note;
        if (why != nullptr)
            *why = text;
        else if (!text.empty())
            platform::Log("DVD-Video of " + fs->GetVolumeName() + " not read: " + text);
    });
    try {
        CIfoEdit edit;
        edit.Specify(std::make_unique<SimpleFileSystemIfoSource>(*fs));
        VMGI* manager = edit.GetVMGI();
        if (manager == nullptr) {
            const std::vector<std::string> missing = MissingNavigation(*fs);
            notes.insert(notes.end(), missing.begin(), missing.end());
            if (missing.empty())
                notes.push_back(Unreadable(*fs, VideoTSName(CIfoEdit::IfoFileName(0, false))));
            return nullptr;
        }

        DiscKey key;
        // The key covers the information files, not their backups, and the VOB sizes, not their
        // contents. Two copies of one disc thus get the same ids wherever they are stored.
        AddFileToKey(*fs, VideoTSName(CIfoEdit::IfoFileName(0, false)), key);
        std::map<int32_t, DVDVobSizes> vobSizes;
        for (int32_t set = 1; set <= edit.GetNumTitleSets(); ++set) {
            AddFileToKey(*fs, VideoTSName(CIfoEdit::IfoFileName(set, false)), key);
            DVDVobSizes& sizes = vobSizes[set];
            for (int32_t segment = 1; segment <= kVobSegments; ++segment) {
                // A missing segment is entered with the size the file system gives for it, so
                // taking a VOB away changes the key. The same sizes later place the sectors in
                // files.
                sizes[size_t(segment - 1)] = fs->GetFileSize(TitleVobName(set, segment).c_str());
                key.Add(sizes[size_t(segment - 1)]);
            }
        }

        auto disc = std::make_unique<CDVDVideoDisc>();
        const int64_t discKey = key.Key();
        disc->fID = CDVDVideoLib::MakeUniqueID(discKey, 0, 0);
        // Labels are written in plain letters; one in another script is left to the drive's name.
        const std::string label = fs->GetVolumeName();
        if (!label.empty() &&
            std::all_of(label.begin(), label.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
            disc->fName = {DVDVideoName::kLatin1, label};

        int32_t number = 0;
        for (const auto& entry : manager->titles.items) {
            // Counted before any title is skipped, so the numbers in ids and notes remain those of
            // the disc's own title table.
            ++number;
            VTSI* vtsi = edit.GetVTSI(entry->TT_VTS_NUMBER);
            const int32_t vtsTitle = entry->TT_VTS_TITLE_NUMBER;
            if (vtsi == nullptr)
                notes.push_back(
                    "title " + std::to_string(number) + ": " +
                    Unreadable(*fs, VideoTSName(CIfoEdit::IfoFileName(entry->TT_VTS_NUMBER, false))));
            // The title number comes from the disc and is checked against both the count it
            // declares and the capacity of the table before it's used as an index.
            if (vtsi == nullptr || vtsTitle < 1 || vtsTitle > vtsi->partsOfTitle.PTT_TITLE_COUNT ||
                size_t(vtsTitle) > PTT_SRPT::kCapacity)
                continue;
            const TTU& parts = *vtsi->partsOfTitle.titles[size_t(vtsTitle - 1)];
            const auto& chains = vtsi->titleChains.chains;

            CDVDVideoTitle title;
            title.fID = CDVDVideoLib::MakeUniqueID(discKey, number, 0);
            title.fAngles = std::max<int32_t>(1, entry->TT_ANGLE_COUNT);
            title.fTitleSet = entry->TT_VTS_NUMBER;
            title.fAspect = vtsi->mat.titleVideo.V_DISPLAY_RATIO == 3 ? kDVDAspect16x9 : kDVDAspect4x3;
            std::vector<DVDSectorRange> titleRanges;
            // The first chain that a chapter of the title really uses; the format is taken from
            // it. While it's null, no chapter has been found.
            const PGCI* formatChain = nullptr;
            int32_t chapter = 0;
            for (const PTT_ENTRY& part : parts.entries) {
                // Counted even if the chapter turns out to be unusable, so a bad entry leaves a
                // gap and doesn't shift the chapters after it.
                ++chapter;
                if (part.PTT_PGCN < 1 || part.PTT_PGCN > chains.size())
                    continue;
                const PGCI& chain = *chains[part.PTT_PGCN - 1];
                const auto& map = chain.programMap.entries;
                if (part.PTT_PGN < 1 || part.PTT_PGN > map.size())
                    continue;
                if (formatChain == nullptr)
                    formatChain = &chain;
                // The map holds the first cell of each program, so a program ends one cell before
                // the next begins. With a map of 1, 4, 6, program 2 is cells 4 to 5, and program 3
                // runs to the end of the chain.
                const size_t firstCell = map[part.PTT_PGN - 1];
                const size_t lastCell = part.PTT_PGN < map.size() ? size_t(map[part.PTT_PGN]) - 1
                                                                  : chain.cellPlayback.items.size();
                // A chapter with an angle block is one piece per angle; the title plays the first.
                const int32_t angles = HasAngleBlock(chain, firstCell, lastCell) ? title.fAngles : 1;
                for (int32_t angle = 1; angle <= angles && title.fClips.size() < kMaxClips; ++angle) {
                    CellRun run = Cells(chain, firstCell, lastCell, size_t(angle));
                    CDVDVideoClip clip;
                    // Numbered from 1 because clip 0 is the title's own id. The loop's limit keeps
                    // the number within its 12 bits.
                    clip.fID = CDVDVideoLib::MakeUniqueID(discKey, number, int32_t(title.fClips.size()) + 1);
                    clip.fChapter = chapter;
                    // 0 marks a chapter that has no choice of angles.
                    clip.fAngle = angles > 1 ? angle : 0;
                    clip.fDuration = run.duration;
                    // The title is built from angle 1 of each chapter, so its size and play time
                    // hold each passage once. The ranges are copied here, before the clip takes
                    // them over below.
                    if (angle == 1) {
                        for (const DVDSectorRange& range : run.ranges) {
                            // Cells joined ranges within a chapter; this does the same across
                            // chapters, so a title stored in one piece is mostly a single range.
                            if (!titleRanges.empty() && titleRanges.back().last + 1 == range.first)
                                titleRanges.back().last = range.last;
                            else
                                titleRanges.push_back(range);
                        }
                        title.fDuration += run.duration;
                    }
                    clip.SetSectors(title.fTitleSet, std::move(run.ranges), vobSizes[title.fTitleSet]);
                    title.fClips.push_back(std::move(clip));
                }
            }
            // No chapter led to a usable chain, so there is nothing to play and no format to give.
            if (formatChain == nullptr)
                continue;
            title.fFormat = FormatOf(*vtsi, *formatChain);
            const int64_t held = VobSectors(vobSizes[title.fTitleSet]);
            // Sectors count from 0: with 1000 held, a last sector of 999 fits, while 1000 is noted
            // as a need for 1001. The title is kept all the same, and the note tells why reading
            // it may stop early.
            if (!titleRanges.empty() && int64_t(titleRanges.back().last) >= held)
                notes.push_back("title " + std::to_string(number) + ": " +
                                (held == 0 ? TitleVobName(title.fTitleSet, 1) + " is missing"
                                           : "the VOBs of title set " + std::to_string(title.fTitleSet) +
                                                 " are cut short, holding " + std::to_string(held) +
                                                 " sectors where the title needs " +
                                                 std::to_string(int64_t(titleRanges.back().last) + 1)));
            title.SetSectors(title.fTitleSet, std::move(titleRanges), vobSizes[title.fTitleSet]);
            disc->fTitles.push_back(std::move(title));
        }
        // Added only when nothing else was noted, since any earlier note already gives a reason.
        if (disc->fTitles.empty() && notes.empty())
            notes.push_back("no title can be played");
        return disc;
    } catch (...) {
        // Must stay inside the handler, like DescribeCaught below, as both deal with the exception
        // being handled.
        LogCaught();
        // A disc whose navigation cannot be read holds no DVD-Video for the browser.
        const std::vector<std::string> missing = MissingNavigation(*fs);
        notes.insert(notes.end(), missing.begin(), missing.end());
        // A missing file explains the failure better than the exception's text, which is used only
        // when no file is missing.
        if (missing.empty())
            notes.push_back("the navigation cannot be read: " + platform::DescribeCaught());
        return nullptr;
    }
}
