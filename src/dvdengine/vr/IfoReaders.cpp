/*
 * Parses DVD information files held in memory as byte images and fills the shared `DvdCheckDisc`
 * model with titles, chapters, streams, cells and sectors. The video manager goes first, since it
 * sizes the title list and gives each title the set number and in-set number by which the title
 * set reader later finds it. Within a set, the chapter table names program chains, the chain table
 * picks the chains so named, and the chain reader fills in the title's cells and streams. Offsets
 * and counts from the image are checked with `Require`, and `Parsed` turns a refusal into a failed
 * result. The recording manager takes a separate path and derives titles from fixed-size records.
 */
#include "dvdengine/vr/IfoReaders.h"

#include "dvdengine/reader/DvdDisc.h"
#include "platform/ByteStream.h"
#include "platform/DvdAudioCoding.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace dvdengine {

namespace {

// Table pointers in the file headers count in these sectors; offsets inside a table count in bytes
// from its start.
constexpr uint32_t kSector = 2048;
// The format's bounds.
constexpr int32_t kMaxTitles = 99;
constexpr int32_t kMaxChapters = 999;
constexpr int32_t kMaxTitleSets = 99;

// Broken bounds end here, whichever check found them, as an end-of-file error. It does not return,
// so code after a failed `Require` may rely on the condition.
[[noreturn]] void Refuse()
{
    platform::Fail(kErrEndOfFile);
}

void Require(bool condition)
{
    if (!condition)
        Refuse();
}

// True when the identifier at the start of the image is `identifier`, exactly.
bool HasIdentifier(const _DVDVR_CVirtFile& file, const char* identifier)
{
    const size_t length = std::strlen(identifier);
    // The size is tested first so that the comparison cannot run past a short image.
    return file.Size() >= length && std::memcmp(file.Bytes().data(), identifier, length) == 0;
}

// The first title of the set with that number within the set.
DvdCheckTitle* FindTitle(CDvdDisc& disc, int32_t vtsNumber, int32_t vtsTitleNumber, int32_t* index = nullptr)
{
    // The pointer returned points into this vector, so it must not be kept across a change of the
    // title list. `index` receives the title's 1-based number on the disc and is left alone when
    // nothing matches.
    std::vector<DvdCheckTitle>& titles = disc.Disc().titles;
    for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i].vtsNumber == vtsNumber && titles[i].vtsTitleNumber == vtsTitleNumber) {
            if (index != nullptr)
                *index = static_cast<int32_t>(i + 1);
            return &titles[i];
        }
    return nullptr;
}

// The end (one past the last byte) of a table whose last-byte offset is at `table` + 4; it must lie
// inside the image.
uint32_t TableEnd(const _DVDVR_CVirtFile& file, uint32_t table)
{
    // Summed in 64 bits: an offset near 4 GiB would wrap in 32 bits and pass the check as a small
    // number.
    const uint64_t end = uint64_t{table} + file.DVD_ReadMDWord(table + 4) + 1;
    Require(end <= file.Size());
    return static_cast<uint32_t>(end);
}

// What the parse stored before it failed stays stored; nothing is rolled back. Callers must go by
// the result, or, like `MenuListsCells`, set a default that holds on failure.
template <class Parse>
bool Parsed(Parse parse)
{
    try {
        parse();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The menu cell address table sits at the same place in the video manager's and a title set's file.
constexpr uint32_t kMenuCellTablePointer = 216;
constexpr uint32_t kCellTableHeader = 8;
constexpr uint32_t kCellTableEntry = 12;

// Whether the menu domain plays any cell, and so needs its menu VOB. A menu of commands alone (a first
// menu that only jumps on, as authoring tools write for a disc that starts with its title) lists none,
// and its VOB is rightly absent. A table that cannot be read counts as listing cells: the VOB then
// decides, as for any menu.
bool MenuListsCells(const _DVDVR_CVirtFile& file)
{
    // Starts at 1 so that a refusal halfway leaves the answer at "lists cells".
    uint32_t entries = 1;
    Parsed([&] {
        if (file.DVD_ReadMDWord(kMenuCellTablePointer) == 0) {
            entries = 0;
            return;
        }
        const uint32_t table = file.TableOffset(kMenuCellTablePointer);
        const uint32_t end = TableEnd(file, table);
        // Two cells take 8 + 2 * 12 = 32 bytes, and (32 - 8) / 12 gives 2. The comparison keeps a
        // table no longer than its header from wrapping the unsigned subtraction.
        entries = end > table + kCellTableHeader ? (end - table - kCellTableHeader) / kCellTableEntry : 0;
    });
    return entries > 0;
}

}  // namespace

// Copies the bytes, so the caller's buffer need not outlive the image.
_DVDVR_CVirtFile::_DVDVR_CVirtFile(const uint8_t* bytes, uint32_t length)
    : size(length), data(bytes, bytes + length)
{
}

// The image begins as zeros, so a video manager or title set read before its bytes are filled in
// fails the identifier test.
_DVDVR_CVirtFile::_DVDVR_CVirtFile(uint32_t length) : size(length), data(length, 0) {}

// This and the two wider reads each make their own reader, so no position is carried between calls
// and fields can be read in any order. Multi-byte values are big-endian.
uint8_t _DVDVR_CVirtFile::GetByte(uint32_t offset) const
{
    platform::BigEndianReader reader(data);
    reader.Seek(offset);
    return reader.U8();
}

uint16_t _DVDVR_CVirtFile::GetWord(uint32_t offset) const
{
    platform::BigEndianReader reader(data);
    reader.Seek(offset);
    return reader.U16();
}

uint32_t _DVDVR_CVirtFile::DVD_ReadMDWord(uint32_t offset) const
{
    platform::BigEndianReader reader(data);
    reader.Seek(offset);
    return reader.U32();
}

uint32_t _DVDVR_CVirtFile::TableOffset(uint32_t pointerOffset) const
{
    // A pointer of 2 gives byte 4096. The product is taken in 64 bits so that a large sector
    // number is refused instead of wrapping into the image. Callers test for a zero pointer first,
    // since zero means the table is absent and would otherwise yield the start of the file.
    const uint64_t start = uint64_t{DVD_ReadMDWord(pointerOffset)} * kSector;
    Require(start < size);
    return static_cast<uint32_t>(start);
}

// --- Video manager

_DVDVR_CVMGI::_DVDVR_CVMGI(uint32_t length, CDvdDisc& disc) : _DVDVR_CVirtFile(length), fDisc(disc) {}

// Returns the file size the header declares, or 0 on failure. Zero cannot be a success, because
// the smallest declared size is one sector.
uint32_t _DVDVR_CVMGI::ReadData()
{
    readLength = size;
    if (!HasIdentifier(*this, "DVDVIDEO-VMG"))
        return 0;
    uint64_t ifoSize = 0;
    const bool parsed = Parsed([&] {
        // The header holds the number of the last sector, hence the + 1: a value of 9 means 10
        // sectors, 20,480 bytes. An image shorter than that is refused before its tables are read.
        ifoSize = (uint64_t{DVD_ReadMDWord(28)} + 1) * kSector;
        Require(ifoSize <= size);
        vtsCount = GetWord(62);
        Require(vtsCount <= kMaxTitleSets);
        // Read as signed, so a start sector with the top bit set counts as no menu.
        hasMenuVobs = static_cast<int32_t>(DVD_ReadMDWord(192)) > 0 && MenuListsCells(*this);
        if (DVD_ReadMDWord(196) != 0)
            ReadTT_SRPT(TableOffset(196));
        if (DVD_ReadMDWord(216) != 0)
            fDisc.SetActiveTitle(0);
    });
    if (!parsed)
        return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(ifoSize, UINT32_MAX));
}

// Makes the disc's title list and links each title to its title set. The set readers depend on the
// two numbers stored at the end of the loop; without them `FindTitle` has nothing to match.
void _DVDVR_CVMGI::ReadTT_SRPT(uint32_t table)
{
    srptTitleCount = GetWord(table);
    Require(srptTitleCount <= kMaxTitles);
    const uint32_t end = TableEnd(*this, table);
    // All the 12-byte entries must fit behind the 8-byte header before the title list is touched.
    Require(uint64_t{table} + 8 + 12 * uint64_t(srptTitleCount) <= end);
    // With `dvdPlusVr` at 1 the title list is kept as it is, and entries with no title in it are
    // skipped below.
    if (fDisc.Disc().dvdPlusVr != 1)
        fDisc.SetTitles(srptTitleCount);
    for (int32_t i = 0; i < srptTitleCount; ++i) {
        const uint32_t entry = table + 8 + 12 * static_cast<uint32_t>(i);
        const int32_t chapters = GetWord(entry + 2);
        Require(chapters <= kMaxChapters);
        fDisc.SetActiveTitle(i + 1);
        DvdCheckTitle* title = fDisc.Title(i + 1);
        if (title == nullptr)
            continue;
        // Assigned, not merged: the low byte starts at zero, and `ReadVTS_PTT_SRPT` later adds the
        // video bits there.
        title->attributes = GetByte(entry + 1) * 256;
        SetTitleChapter(*title, chapters);
        title->vtsNumber = GetByte(entry + 6);
        title->vtsTitleNumber = GetByte(entry + 7);
    }
}

// --- Title set

_DVDVR_CVTSI::_DVDVR_CVTSI(uint32_t length, CDvdDisc& disc, int32_t index)
    : _DVDVR_CVirtFile(length), vtsIndex(index), fDisc(disc)
{
}

// On false, fields and titles set before the refusal keep their new values.
bool _DVDVR_CVTSI::ReadData()
{
    readLength = size;
    if (!HasIdentifier(*this, "DVDVIDEO-VTS"))
        return false;
    return Parsed([&] { ReadVTSI_MAT(); });
}

void _DVDVR_CVTSI::ReadVTSI_MAT()
{
    // A file shorter than it says it is has been cut.
    Require((uint64_t{DVD_ReadMDWord(28)} + 1) * kSector <= size);
    audioCount = GetWord(514);
    Require(audioCount <= 8);
    // All eight slots are reset, not just those in use, so a repeated read leaves nothing from the
    // one before.
    for (int32_t i = 0; i < 8; ++i) {
        DvdCheckStream& stream = audioAttributes[i];
        stream = {};
        if (i >= audioCount)
            continue;
        const uint32_t entry = 516 + 8 * static_cast<uint32_t>(i);
        const uint8_t first = GetByte(entry);
        // A reserved coding is kept as 0, which names no stream.
        stream.format = int32_t(dvdaudio::StreamNumber(first >> 5u, 0));
        stream.channels = GetByte(entry + 1) & 7;
        // The two bytes hold a language code only when the type bits are 1. A first byte of 0x04
        // gives (0x04 >> 2) & 3 = 1, so the code is read; 0x00 gives 0 and the language stays 0.
        stream.language = ((first >> 2) & 3) == 1 ? GetWord(entry + 2) : 0;
    }
    subpictureCount = GetWord(596);
    Require(subpictureCount <= 32);
    // As with audio, unused slots are cleared. A subpicture whose type bits are not 1 keeps both
    // language and format at 0.
    for (int32_t j = 0; j < 32; ++j) {
        DvdCheckStream& stream = subpictureAttributes[j];
        stream = {};
        const uint32_t entry = 598 + 6 * static_cast<uint32_t>(j);
        if (j < subpictureCount && (GetByte(entry) & 3) == 1) {
            stream.language = GetWord(entry + 2);
            stream.format = GetByte(entry + 5);
        }
    }
    const uint8_t video = GetByte(512);
    // Must be set before the chapter and chain tables are read, as both copy these bits into
    // titles. A byte of 0x1C has bits in both masks and gives 4 | 2 = 6.
    videoFlags = ((video & 0x30) != 0 ? 4 : 0) | ((video & 0x0C) != 0 ? 2 : 0);
    // The menu VOB lies between its start and the title VOBs' start; a set whose two starts are equal
    // (an empty menu, as a jump pad leaves), or whose menus play no cell, has no menu VOB file at all.
    const uint32_t menuStart = DVD_ReadMDWord(192);
    hasMenuVobs = menuStart != 0 && menuStart < DVD_ReadMDWord(196) && MenuListsCells(*this);
    hasTitleVobs = true;
    // The order of these tables matters: the chain table reads only chains that the chapter table
    // has named, and the VOBU map tests the sector ranges that the chains gave the titles.
    if (DVD_ReadMDWord(200) != 0)
        ReadVTS_PTT_SRPT(TableOffset(200));
    if (DVD_ReadMDWord(204) != 0)
        ReadVTS_PGCIT(TableOffset(204));
    if (DVD_ReadMDWord(224) != 0)
        GetC_ADT(*this, TableOffset(224), fDisc.Disc());
    if (DVD_ReadMDWord(228) != 0)
        ReadVTS_VOBU_ADMAP(TableOffset(228));
    if ((GetByte(513) & 0x38) != 0)
        fDisc.Disc().dvdPlusVr = 0;
}

// Gives the set's titles their file name and chapters. Each chapter is stored as chain number *
// 256 + program number, the form `ReadVTS_PGCIT` and `ReadPGCI` work on.
void _DVDVR_CVTSI::ReadVTS_PTT_SRPT(uint32_t table)
{
    pttTitleCount = GetWord(table);
    Require(pttTitleCount <= kMaxTitles);
    const uint32_t end = TableEnd(*this, table);
    const uint32_t entriesStart = 8 + 4 * static_cast<uint32_t>(pttTitleCount);
    Require(uint64_t{table} + entriesStart <= end);
    // Title t's entries as offsets in the image, each range inside the table.
    std::vector<uint32_t> starts;
    // One more start than there are titles: the last is the table's end, which closes the last
    // title's range. With two titles at offsets 16 and 28 and a table of 36 bytes, the ranges hold
    // 3 and 2 entries of 4 bytes.
    for (int32_t t = 0; t <= pttTitleCount; ++t) {
        uint64_t start =
            t < pttTitleCount ? uint64_t{table} + DVD_ReadMDWord(table + 8 + 4 * uint32_t(t)) : end;
        Require(start >= uint64_t{table} + entriesStart && start <= end);
        // Starts may repeat, giving a title no entries, but never go back; otherwise the unsigned
        // length taken below would wrap.
        Require(starts.empty() || start >= starts.back());
        starts.push_back(static_cast<uint32_t>(start));
    }
    const int32_t vtsNumber = vtsIndex + 1;
    CString name;
    name.Format("VTS_%02d_1.VOB", vtsNumber);
    DvdCheckDisc& disc = fDisc.Disc();
    for (int32_t t = 1; t <= std::min(pttTitleCount, disc.titleCount); ++t)
        if (DvdCheckTitle* title = FindTitle(fDisc, vtsNumber, t))
            SetTitleName(*title, name.c_str());
    for (int32_t t = 1; t <= pttTitleCount; ++t) {
        DvdCheckTitle* title = FindTitle(fDisc, vtsNumber, t);
        if (title == nullptr)
            continue;
        title->attributes |= videoFlags & 6;
        const uint32_t start = starts[static_cast<size_t>(t - 1)];
        const int32_t n = static_cast<int32_t>((starts[static_cast<size_t>(t)] - start) / 4);
        // Ends the whole loop, so this title and those after it keep the chapters they had.
        if (n > 254)
            break;
        // Only a count of exactly 99 is replaced by the number of entries found here. Any other
        // count stands, and the loop below stops at the smaller of the two.
        if (title->chapterCount == 99)
            SetTitleChapter(*title, n);
        for (int32_t k = 0; k < n && k < title->chapterCount; ++k) {
            const uint32_t entry = start + 4 * static_cast<uint32_t>(k);
            // Chain 2, program 3 becomes 2 * 256 + 3 = 515.
            title->chapters[static_cast<size_t>(k)] = GetWord(entry) * 256 + GetByte(entry + 3);
        }
    }
}

// Reads each chain that belongs to a known title and is named by one of its chapters. The chapters
// must already be filled in, or every chain would be passed over.
void _DVDVR_CVTSI::ReadVTS_PGCIT(uint32_t table)
{
    const int32_t chainCount = GetWord(table);
    const uint32_t end = TableEnd(*this, table);
    Require(uint64_t{table} + 8 + 8 * uint64_t(chainCount) <= end);
    const int32_t vtsNumber = vtsIndex + 1;
    for (int32_t k = 1; k <= chainCount; ++k) {
        const uint32_t entry = table + 8 + 8 * static_cast<uint32_t>(k - 1);
        const uint8_t category = GetByte(entry);
        // Chain offsets count from the start of this table, not from the file.
        const uint64_t chain = uint64_t{table} + DVD_ReadMDWord(entry + 4);
        Require(chain < end);
        int32_t titleNumber = 0;
        // The low seven bits of the category are the title's number within the set; the top bit,
        // used below, marks the chain that begins the title.
        DvdCheckTitle* title = FindTitle(fDisc, vtsNumber, category & 0x7F, &titleNumber);
        if (title == nullptr || title->chapterCount <= 0)
            continue;
        // Still valid after an earlier chain of the same title was read, because `ReadPGCI`
        // rewrites only a chapter's low byte and keeps the chain number above it.
        const bool used = std::any_of(title->chapters.begin(), title->chapters.end(),
                                      [k](int32_t chapter) { return chapter / 256 == k; });
        if (!used)
            continue;
        _DVDVR_CPGCI reader(*this, static_cast<uint32_t>(chain), fDisc, titleNumber);
        reader.ReadPGCI(audioAttributes, audioCount, subpictureAttributes, subpictureCount,
                        (category & 0x80) != 0);
        // The set's video attributes have the last word on both low bits, replacing bit 0 as
        // `ReadPGCI` left it. Set flags of 6 give 1 | 2 = 3; bits above these two are kept.
        title->videoFlags = (title->videoFlags & ~3) | ((videoFlags & 4) != 0 ? 1 : 0) | (videoFlags & 2);
    }
}

void _DVDVR_CVTSI::ReadVTS_VOBU_ADMAP(uint32_t map)
{
    // The first word is the offset of the table's last byte. Three entries make 4 + 12 = 16 bytes,
    // so it holds 15, and 15 / 4 rounds down to 3.
    const uint32_t count = DVD_ReadMDWord(map) / 4;
    Require(uint64_t{map} + 4 + 4 * uint64_t{count} <= size);
    maxVobuStart = 0;
    for (uint32_t i = 0; i < count; ++i)
        maxVobuStart = std::max(maxVobuStart, static_cast<int32_t>(DVD_ReadMDWord(map + 4 + 4 * i)));
    DvdCheckDisc& disc = fDisc.Disc();
    // Walks the titles of the whole disc, not just this set's. A title whose range runs backwards
    // clears `dvdPlusVr` and ends the walk, leaving the titles after it untouched.
    for (DvdCheckTitle& title : disc.titles) {
        if (title.firstSector > title.lastSector) {
            disc.dvdPlusVr = 0;
            return;
        }
        if (title.firstSector >= 0 && title.lastSector > 0) {
            title.vobuStarts.assign(1, 0);
            title.vobuCount = 1;
        }
        for (DvdCheckCell& cell : title.cells)
            if (cell.lastSector >= 0)
                cell.lastVobuSector = 0;
    }
}

// --- Recording manager

CVRMI::CVRMI(uint32_t length, CDvdDisc& disc) : _DVDVR_CVirtFile(length), fDisc(disc) {}

// Returns the image size, or 0 when it is too short to hold the count byte at 1024. There is no
// `Parsed` here: the size tests come before the reads they cover.
uint32_t CVRMI::ReadData()
{
    readLength = size;
    if (size <= 1024)
        return 0;
    DvdCheckDisc& disc = fDisc.Disc();
    fDisc.SetTitles(2 * GetByte(1024));
    int32_t next = 0;
    for (int32_t r = 1; r <= 49 && r <= disc.titleCount; ++r) {
        const uint64_t record = 6144 + uint64_t(r - 1) * 512;
        // The furthest field read is the four bytes at 28, so 32 bytes must be present. Record 3
        // lies at 6144 + 2 * 512 = 7168.
        if (record + 32 > size)
            break;
        const uint32_t at = static_cast<uint32_t>(record);
        const uint8_t type = GetByte(at);
        const int32_t last = static_cast<int32_t>(DVD_ReadMDWord(at + 28));
        DvdCheckTitle& title = disc.titles[static_cast<size_t>(r - 1)];
        if (type == 2)
            title.recordingType2 = 1;
        if (type == 1 && last > maxRecordingLast)
            maxRecordingLast = last;
        // Records store only their last sector, so each title starts where the previous used
        // record ended. Last sectors 99 and 249 give the ranges 0 to 99 and 100 to 249. A record
        // of type 0 takes no part and does not move `next`.
        if (type != 0) {
            title.firstSector = next;
            title.lastSector = last;
            // Adding 1 to the largest value would overflow a signed integer.
            next = last < INT32_MAX ? last + 1 : last;
        }
    }
    return size;
}

// --- Program chains

_DVDVR_CPGCI::_DVDVR_CPGCI(const _DVDVR_CVirtFile& file, uint32_t chain, CDvdDisc& disc, int32_t title)
    : fFile(file), fChain(chain), fTitle(disc.Title(title))
{
    // `title` is the 1-based number on the disc. An unknown one leaves a null pointer here, which
    // `ReadPGCI` refuses.
    if (fTitle != nullptr)
        fTitle->titleIndex = title;
}

// Reads one chain into its title. An `entry` chain starts the title's time and cells afresh, while
// another chain adds to them, so a title's entry chain has to be read first. Returns the distance
// from the chain's start to the end of its cell position table.
uint32_t _DVDVR_CPGCI::ReadPGCI(const DvdCheckStream* audioAttributes, int32_t audioCount,
                                const DvdCheckStream* subpictureAttributes, int32_t subpictureCount,
                                bool entry)
{
    Require(fTitle != nullptr);
    const _DVDVR_CVirtFile& f = fFile;
    const uint32_t c = fChain;
    const int32_t programs = f.GetByte(c + 2);
    const int32_t cells = f.GetByte(c + 3);
    const uint32_t mapOffset = f.GetWord(c + 230);
    const uint32_t playbackOffset = f.GetWord(c + 232);
    const uint32_t positionOffset = f.GetWord(c + 234);
    // Every table the chain names lies inside the file.
    Require(uint64_t{c} + 236 <= f.Size());
    // A zero offset means the table is absent, which is allowed only when the chain has no cells,
    // or no programs for the map below.
    if (cells > 0)
        Require(playbackOffset != 0 && positionOffset != 0);
    if (programs > 0)
        Require(mapOffset != 0);
    Require(uint64_t{c} + mapOffset + uint64_t(programs) <= f.Size());
    Require(uint64_t{c} + playbackOffset + 24 * uint64_t(cells) <= f.Size());
    Require(uint64_t{c} + positionOffset + 4 * uint64_t(cells) <= f.Size());

    DvdCheckTitle& title = *fTitle;
    uint8_t time[4] = {f.GetByte(c + 4), f.GetByte(c + 5), f.GetByte(c + 6), f.GetByte(c + 7)};
    // The top two bits of the last time byte give the frame rate, 3 for 30 frames per second and 1
    // for 25. Anything but 3 sets bit 0.
    if ((time[3] >> 6) != 3)
        title.videoFlags |= 1;
    const double seconds = _DVDVR_GetPB_TM(time);
    // An entry chain of 600 seconds followed by one of 300 gives 900.
    title.playSeconds = entry ? seconds : title.playSeconds + seconds;
    for (uint32_t i = 0; i < 16; ++i)
        title.palette[i] = f.DVD_ReadMDWord(c + 164 + 4 * i);

    // Streams come from the first chain that enables any; later chains leave a filled list alone.
    // The attributes describe the set's streams, and the chain's controls decide which of them
    // exist in this title and under what number.
    if (title.audio.empty() && audioAttributes != nullptr) {
        const std::array<int32_t, 8> numbers = AudioStreamNumbers(f, c + 12);
        for (int32_t i = 0; i < audioCount && i < 8; ++i) {
            if (numbers[static_cast<size_t>(i)] < 0)
                continue;
            DvdCheckStream stream = audioAttributes[i];
            stream.streamNumber = numbers[static_cast<size_t>(i)];
            title.audio.push_back(stream);
        }
        title.audioCount = static_cast<int32_t>(title.audio.size());
    }
    if (title.subpictures.empty() && subpictureAttributes != nullptr) {
        for (int32_t j = 0; j < subpictureCount && j < 32; ++j) {
            const uint32_t control = c + 28 + 4 * static_cast<uint32_t>(j);
            const uint8_t first = f.GetByte(control);
            if ((first & 0x80) == 0)
                continue;
            DvdCheckStream stream = subpictureAttributes[j];
            // The second byte is consulted only when the first gives number 0: bytes 0x81 0x03
            // give stream 1, and 0x80 0x03 give stream 3.
            stream.streamNumber = (first & 0x1F) != 0 ? first & 0x1F : f.GetByte(control + 1) & 0x1F;
            title.subpictures.push_back(stream);
        }
        title.subpictureCount = static_cast<int32_t>(title.subpictures.size());
    }

    // An entry chain fills the cells from index 0; another chain writes from the index
    // `MoreTitleCells` returns.
    const int32_t firstCell = entry ? (SetTitleCells(title, cells), 0) : MoreTitleCells(title, cells);
    // Carried from cell to cell by `GetC_PBI`, so the cells must be visited in order.
    int32_t angle = 0;
    for (int32_t i = 0; i < cells; ++i)
        GetC_PBI(c + playbackOffset + 24 * static_cast<uint32_t>(i), firstCell + i, angle);
    for (int32_t i = 0; i < cells; ++i) {
        const uint32_t position = c + positionOffset + 4 * static_cast<uint32_t>(i);
        const int32_t vobId = f.GetWord(position);
        // Added to the angle that `GetC_PBI` put in the top byte, so that loop has to run first.
        // VOB 2, cell 5 adds (1 << 8) + 5 = 261. The sum stays within 24 bits and cannot disturb
        // the angle.
        title.cells[static_cast<size_t>(firstCell + i)].position +=
            (((vobId - 1) & 0xFFFF) << 8) + f.GetByte(position + 3);
    }

    // A chapter's low byte, the program number, becomes the 0-based entry cell of its program.
    auto entryCell = [&](int32_t program) {
        // The map counts cells from 1. A stored 0 becomes -1, which the range tests below reject.
        return f.GetByte(c + mapOffset + static_cast<uint32_t>(program)) - 1;
    };
    if (programs == title.chapterCount) {
        for (int32_t k = 0; k < programs; ++k) {
            int32_t& chapter = title.chapters[static_cast<size_t>(k)];
            const int32_t cell = entryCell(k);
            // Rewrites a chapter only while its low byte still holds the expected program number.
            // Chapter 515 (chain 2, program 3) with map byte 7 becomes 2 * 256 + 6 = 518.
            if ((chapter & 0xFF) == k + 1 && cell >= 0 && cell < title.cellCount)
                chapter = (chapter & ~0xFF) | cell;
        }
    } else if (title.chapterCount > 0 && programs > 0) {
        int32_t& chapter = title.chapters[0];
        const int32_t cell = entryCell(0);
        if ((chapter & 0xFF) == cells + 1 && cell >= 0 && cell < title.cellCount)
            chapter = (chapter & ~0xFF) | cell;
    }
    return positionOffset + 4 * static_cast<uint32_t>(cells);
}

// Fills one cell from its 24-byte playback entry and widens the title's sector range to include
// it. It assigns the cell's position, so it must run before the VOB and cell numbers are added.
uint32_t _DVDVR_CPGCI::GetC_PBI(uint32_t entry, int32_t cellIndex, int32_t& angle)
{
    const _DVDVR_CVirtFile& f = fFile;
    DvdCheckTitle& title = *fTitle;
    Require(cellIndex >= 0 && cellIndex < title.cellCount);
    const int32_t blockMode = f.GetByte(entry) >> 6;
    // Block modes 0 and 1 start again at angle 0, and 2 and 3 go on to the next. A block with
    // modes 1, 2, 3 gets angles 0, 1, 2, and an ordinary cell after it is back at 0.
    angle = blockMode <= 1 ? 0 : angle + 1;
    uint8_t time[4] = {f.GetByte(entry + 4), f.GetByte(entry + 5), f.GetByte(entry + 6),
                       f.GetByte(entry + 7)};
    DvdCheckCell& cell = title.cells[static_cast<size_t>(cellIndex)];
    cell.firstSector = static_cast<int32_t>(f.DVD_ReadMDWord(entry + 8));
    cell.lastSector = static_cast<int32_t>(f.DVD_ReadMDWord(entry + 20));
    cell.playSeconds = _DVDVR_GetPB_TM(time);
    cell.position = (angle & 0xFF) << 24;
    // The title's first cell replaces the old range; taking the minimum with a leftover value
    // could keep a stale start.
    if (cellIndex == 0) {
        title.firstSector = cell.firstSector;
        title.lastSector = cell.lastSector;
    } else {
        title.firstSector = std::min(title.firstSector, cell.firstSector);
        title.lastSector = std::max(title.lastSector, cell.lastSector);
    }
    return 24;
}

// Gives each of the eight audio slots its stream number, or -1 when the control's top bit is
// clear. Controls are two bytes apart and only the first byte counts.
std::array<int32_t, 8> AudioStreamNumbers(const _DVDVR_CVirtFile& file, uint32_t controls)
{
    std::array<int32_t, 8> numbers{};
    uint32_t seen = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint8_t control = file.GetByte(controls + 2 * i);
        int32_t number = (control & 0x80) != 0 ? control & 7 : -1;
        // A number already taken is replaced by the slot's own index, so controls 0x80 and 0x80
        // give streams 0 and 1.
        if (number >= 0 && (seen >> number) & 1)
            number = static_cast<int32_t>(i);
        if (number >= 0)
            seen |= 1u << number;
        numbers[i] = number;
    }
    return numbers;
}

void GetC_ADT(const _DVDVR_CVirtFile& file, uint32_t table, DvdCheckDisc& disc)
{
    const uint32_t vobIds = file.GetWord(table);
    const uint32_t end = file.DVD_ReadMDWord(table + 4);
    // `end` is the offset of the last byte. Two entries make 8 + 24 = 32 bytes, so it is 31, and
    // (31 - 7) / 12 gives 2. The test for 7 keeps the subtraction from wrapping.
    const uint32_t count = vobIds != 0 && end >= 7 ? (end - 7) / 12 : 0;
    Require(uint64_t{table} + 8 + 12 * uint64_t{count} <= file.Size());
    int32_t highest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = table + 8 + 12 * i;
        // Only entries whose start sector lies before their last sector count towards the highest
        // cell number.
        if (file.DVD_ReadMDWord(entry + 4) < file.DVD_ReadMDWord(entry + 8))
            highest = std::max<int32_t>(highest, file.GetByte(entry + 2));
    }
    // One past the highest number found, so a table without a counted entry gives 1.
    disc.cellIdBound = highest + 1;
}

}  // namespace dvdengine
