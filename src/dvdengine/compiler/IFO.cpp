/*
 * Converts the information files of a DVD-Video volume between their stored bytes and the object
 * model, for the video manager and for one title set. Import reads the stream into memory, checks
 * identifier and length, then loads the tables through the sector pointers of the management
 * table, with the VOBU lists first because later tables refer to them. For writing, GetBlkSize
 * refreshes the address tables and assigns the sector pointers, and Build then writes each table
 * where those pointers say. GetBlkSize therefore has to run before Build, on the same object and
 * with no change to the tables in between.
 */
#include "dvdengine/compiler/IFO.h"

#include "dvdengine/compiler/DVD.h"

#include <algorithm>
#include <cstring>

namespace dvdengine {

namespace {

constexpr size_t kSector = 2048;
// Offsets within one attribute block. Eight 24-byte extensions from 0x118 end at 0x1D8, so a block
// with extensions is longer than 0x100 bytes and would run into a block that starts 0x100 after
// it.
constexpr size_t kAudioAt = 0x004, kSubpictureCountAt = 0x054, kSubpictureAt = 0x056, kExtensionAt = 0x118;

// Turns a sector pointer into a byte offset, so sector 3 becomes 6144. A pointer of 0, which marks
// an absent table, becomes offset 0, and callers or table methods have to test for it.
size_t At(uint32_t sector)
{
    return size_t(sector) * kSector;
}

// The management table names the last sector of its file; a shorter file lost part of its tables.
void CheckLength(IfoIn bytes, uint32_t lastSector)
{
    // The sector number counts from zero, so a last sector of 9 demands 20480 bytes. The returned
    // span is dropped; the call is made for its range check.
    bytes.Bytes(0, (size_t(lastSector) + 1) * kSector);
}

// Compares exactly 12 bytes, without a terminator. On a mismatch, kind ends up in the last error
// detail and tells a manager file (4) from a title set file (2).
void CheckIdentifier(IfoIn bytes, size_t position, const char* expected, uint32_t titleSet, uint32_t kind)
{
    const auto id = bytes.Bytes(position, 12);
    if (std::memcmp(id.data(), expected, 12) != 0)
        ThrowBuildError(8200, L"Vmgm", 4, 2, titleSet, 0, 0, kind);
}

void WriteIdentifier(IfoOut& bytes, size_t position, const char* id)
{
    bytes.Bytes(position, std::span(reinterpret_cast<const uint8_t*>(id), 12));
}

// Sectors taken by a VOBU list, worked out from its last entry alone: a tail at sector 500 with a
// last offset of 99 gives 600. This relies on the tail being the entry that lies furthest into the
// VOB. An empty list gives 0.
uint32_t VOBSize(const CVOBU* tail)
{
    return tail ? tail->sector + static_cast<uint32_t>(tail->lastSectorOffset) + 1 : 0;
}

CVOBUExt* Tail(CVOBUExt* head)
{
    while (head && head->Next())
        head = head->Next();
    return head;
}

// A raw table whose stored length may run past the file: keep what the file holds of it.
std::vector<uint8_t> RawTable(IfoIn bytes, size_t position, uint64_t count)
{
    // Throws when the table starts at or past the end of the file; without it, the subtraction on
    // the next line could wrap around to a huge count.
    bytes.Bytes(position, 1);
    const size_t held = static_cast<size_t>(std::min<uint64_t>(count, bytes.Size() - position));
    const auto raw = bytes.Bytes(position, held);
    return {raw.begin(), raw.end()};
}

}  // namespace

// Audio and subpicture entries share the coding mode, language and code extension positions, but
// the language type sits in different bits. An audio first byte of 0x94 yields coding mode 4,
// multichannel set, language type 1 and application mode 0.
void CAST_SPST_ATR::Import(IfoIn bytes, size_t position, bool audio, bool withExtension,
                           size_t extensionPosition)
{
    const uint8_t b0 = bytes.U8(position);
    codingMode = b0 >> 5;
    language = bytes.U16(position + 2);
    codeExtension = bytes.U8(position + 5);
    if (!audio) {
        languageType = b0 & 3;
        return;
    }
    multichannel = b0 & 0x10;
    languageType = (b0 >> 2) & 3;
    applicationMode = b0 & 3;
    const uint8_t b1 = bytes.U8(position + 1);
    quantization = b1 >> 6;
    sampleRate = (b1 >> 4) & 3;
    channelsMinusOne = b1 & 7;
    applicationInfo = bytes.U8(position + 7);
    // Without the multichannel bit the extension is not read and keeps its earlier content, which
    // is zero after the reset in CDVDATR::Import.
    if (withExtension && multichannel) {
        const auto raw = bytes.Bytes(extensionPosition, extension.size());
        std::copy(raw.begin(), raw.end(), extension.begin());
    }
}

void CAST_SPST_ATR::Build(IfoOut& bytes, size_t position, bool audio, bool withExtension,
                          size_t extensionPosition) const
{
    bytes.U16(position + 2, language);
    bytes.U8(position + 5, codeExtension);
    if (!audio) {
        // Mask 0xE3 leaves bits 2 to 4 of the byte as the image has them, because the model has no
        // field for them.
        bytes.Bits(position, 0xE3, static_cast<uint8_t>(codingMode << 5 | (languageType & 3)));
        return;
    }
    bytes.U8(position, static_cast<uint8_t>(codingMode << 5 | multichannel << 4 | (languageType & 3) << 2 |
                                            (applicationMode & 3)));
    // Bit 3 lies outside the mask for the same reason: Import does not keep it, so Build must not
    // overwrite it.
    bytes.Bits(position + 1, 0xF7,
               static_cast<uint8_t>(quantization << 6 | (sampleRate & 3) << 4 | (channelsMinusOne & 7)));
    bytes.U8(position + 7, applicationInfo);
    // Written even when multichannel is off, in which case a freshly imported entry stores 24 zero
    // bytes.
    if (withExtension)
        bytes.Bytes(extensionPosition, extension);
}

// Starts from a default object, so entries beyond the stored counts do not keep data from an
// earlier import.
void CDVDATR::Import(IfoIn bytes, size_t position)
{
    *this = CDVDATR();
    // All video properties are packed into one 16-bit word. For example, 0x4F00 splits into coding
    // mode 1, standard 0, aspect 3 and display prohibit 3, with the low byte's flags and
    // resolution all zero.
    const uint16_t video = bytes.U16(position);
    codingMode = video >> 14;
    standard = (video >> 12) & 3;
    aspect = (video >> 10) & 3;
    displayProhibit = (video >> 8) & 3;
    cc1 = video & 0x80;
    cc2 = video & 0x40;
    resolution = (video >> 3) & 7;
    letterboxed = video & 4;
    film = video & 1;
    audioCount = bytes.U16(position + 2);
    subpictureCount = bytes.U16(position + kSubpictureCountAt);
    // Has to precede the loops, which index arrays of 8 and 32 entries by these stored counts.
    if (audioCount > audio.size() || subpictureCount > subpicture.size())
        ThrowBuildError(kIfoCountOutOfRange, L"Attributes", 1, 2, audioCount, subpictureCount);
    for (size_t i = 0; i < audioCount; ++i)
        audio[i].Import(bytes, position + kAudioAt + 8 * i, true, true, position + kExtensionAt + 24 * i);
    for (size_t i = 0; i < subpictureCount; ++i)
        subpicture[i].Import(bytes, position + kSubpictureAt + 6 * i, false, false, 0);
}

void CDVDATR::Build(IfoOut& bytes, size_t position, bool withExtensions) const
{
    bytes.U16(position, static_cast<uint16_t>(codingMode << 14 | (standard & 3) << 12 | (aspect & 3) << 10 |
                                              (displayProhibit & 3) << 8 | cc1 << 7 | cc2 << 6 |
                                              (resolution & 7) << 3 | letterboxed << 2 | int(film)));
    bytes.U16(position + 2, audioCount);
    for (size_t i = 0; i < audioCount && i < audio.size(); ++i)
        audio[i].Build(bytes, position + kAudioAt + 8 * i, true, withExtensions,
                       position + kExtensionAt + 24 * i);
    bytes.U16(position + kSubpictureCountAt, subpictureCount);
    for (size_t i = 0; i < subpictureCount && i < subpicture.size(); ++i)
        subpicture[i].Build(bytes, position + kSubpictureAt + 6 * i, false, false, 0);
}

// Drops the streams whose mask bit is clear and closes the gaps, so stream numbers change. With
// three audio streams and mask 0b101, entries 0 and 2 become 0 and 1 and the count becomes 2. Mask
// bits at or above the count have no effect.
void CDVDATR::SetStreamVectors(uint32_t audioMask, uint32_t subpictureMask)
{
    auto keep = [](auto& entries, uint16_t& count, uint32_t mask) {
        uint16_t kept = 0;
        // The write index never passes the read index, so compacting in place cannot overwrite an
        // entry that is still to be read.
        for (size_t i = 0; i < count && i < entries.size(); ++i)
            if (mask & (1u << i))
                entries[kept++] = entries[i];
        // Clears the vacated slots, so no dropped stream's attributes linger behind the new count.
        for (size_t i = kept; i < entries.size(); ++i)
            entries[i] = CAST_SPST_ATR();
        count = kept;
    };
    keep(audio, audioCount, audioMask);
    keep(subpicture, subpictureCount, subpictureMask);
}

// One 12-byte title record. A type byte of 0x3C, for instance, sets the four jlc flags and leaves
// the other three clear.
void CTT_SRP::Import(IfoIn bytes, size_t position)
{
    const uint8_t type = bytes.U8(position);
    multiOrRandom = type & 0x40;
    jlcCell = type & 0x20;
    jlcPrePost = type & 0x10;
    jlcButton = type & 0x08;
    jlcTitle = type & 0x04;
    chapterSearchProhibited = type & 0x02;
    timeSearchProhibited = type & 0x01;
    angles = bytes.U8(position + 1);
    chapters = bytes.U16(position + 2);
    parentalMask = bytes.U16(position + 4);
    titleSet = bytes.U8(position + 6);
    titleInSet = bytes.U8(position + 7);
    startSector = bytes.U32(position + 8);
}

void CTT_SRP::Build(IfoOut& bytes, size_t position) const
{
    bytes.U8(position,
             static_cast<uint8_t>(multiOrRandom << 6 | jlcCell << 5 | jlcPrePost << 4 | jlcButton << 3 |
                                  jlcTitle << 2 | chapterSearchProhibited << 1 | int(timeSearchProhibited)));
    bytes.U8(position + 1, angles);
    bytes.U16(position + 2, chapters);
    bytes.U16(position + 4, parentalMask);
    bytes.U8(position + 6, titleSet);
    bytes.U8(position + 7, titleInSet);
    bytes.U32(position + 8, startSector);
}

// Recomputes angles, chapters and multiOrRandom from the title set's program chains and leaves the
// other fields alone. Chains are matched by titleInSet, which must be set beforehand. With a null
// title set or no matching chain, both counts become 0 and the flag false.
void CTT_SRP::Update(const CVTSI* vts)
{
    uint32_t counted = 0;
    bool oneSequential = true;
    uint32_t maxRun = 0, chapterCount = 0;
    if (vts) {
        for (const auto& srp : vts->titles.pgcs) {
            // Only chains with block mode 0 or 1 count; other members of a chain block would
            // inflate the number of chains and chapters.
            if (srp->titleNumber != titleInSet || !(srp->blockMode == 0 || srp->blockMode == 1))
                continue;
            ++counted;
            if (srp->pgc.randomPrograms != 0 || srp->pgc.stillTime != 0)
                oneSequential = false;
            uint32_t run = 1;
            uint16_t last = 0;
            // The longest run of a cell plus the later angle cells after it gives the angle count.
            // Cells plain, first angle, later angle, later angle, plain produce runs 1, 1, 2, 3,
            // 1, hence 3 angles. Later angle cells are left out of the chapter count, as they play
            // in place of the first one.
            for (const CC_PBI& cell : srp->pgc.cells) {
                if (cell.LaterAngleCell()) {
                    ++run;
                } else {
                    run = 1;
                    // A chapter is counted when its number differs from that of the previous
                    // counted cell, so chapter numbers 1, 1, 2, 3, 3 add 3. Because last starts at
                    // 0 in each chain, leading cells without a chapter add nothing.
                    if (cell.chapter != last)
                        ++chapterCount;
                    last = cell.chapter;
                }
                maxRun = std::max(maxRun, run);
            }
        }
    }
    angles = static_cast<uint8_t>(std::min<uint32_t>(maxRun, 255));
    chapters = static_cast<uint16_t>(chapterCount);
    multiOrRandom = counted > 1 || !oneSequential;
}

void CTT_SRPT::Import(IfoIn bytes, size_t position)
{
    titles.clear();
    if (position == 0)
        ThrowBuildError(8199, L"TT_SRP", 3, 2);
    const uint16_t n = bytes.U16(position);
    const uint32_t end = bytes.U32(position + 4);
    // The stored end is the offset of the table's last byte: 8 header bytes plus 12 per title,
    // minus one. Three titles must therefore give 43; another value is refused before a record is
    // read.
    if (end != 12u * n + 7 || n > kMaxTitles)
        ThrowBuildError(8199, L"TT_SRP", 3, 2, end, 0, 0, 1);
    for (uint16_t i = 0; i < n; ++i) {
        CTT_SRP title;
        title.Import(bytes, position + 8 + 12 * size_t(i));
        titles.push_back(title);
    }
}

void CTT_SRPT::Build(IfoOut& bytes, size_t position) const
{
    // Position 0 means that no sector was assigned; writing there would overwrite the identifier
    // at the start of the file.
    if (titles.empty() || position == 0)
        return;
    bytes.U16(position, static_cast<uint16_t>(titles.size()));
    bytes.U32(position + 4, static_cast<uint32_t>(12 * titles.size() + 7));
    for (size_t i = 0; i < titles.size(); ++i)
        titles[i].Build(bytes, position + 8 + 12 * i);
}

// Appends one search entry per run of neighbouring chains with the same title number. The chains
// of a title must be adjacent, since only the preceding number is remembered, and a leading run
// numbered 0 adds nothing. Titles beyond kMaxTitles are dropped without an error. The title set
// must not be null.
void CTT_SRPT::AddVTSI(const CVTSI* vts)
{
    uint8_t previous = 0;
    for (const auto& srp : vts->titles.pgcs) {
        if (srp->titleNumber == previous)
            continue;
        previous = srp->titleNumber;
        if (titles.size() >= kMaxTitles)
            return;
        CTT_SRP title;
        title.jlcCell = title.jlcPrePost = title.jlcButton = title.jlcTitle = true;
        title.angles = 1;
        title.chapters = 1;
        title.titleSet = static_cast<uint8_t>(vts->number);
        title.titleInSet = srp->titleNumber;
        // Needs titleInSet from the line above to find the chains, and replaces the provisional
        // angle and chapter counts. The start sector stays 0 here.
        title.Update(vts);
        titles.push_back(title);
    }
}

CVMGI::CVMGI()
{
    static const char kProvider[] = "BELKA TARVENDIL (QZ)";
    // Copies the 20 characters without the terminator; the other 20 bytes of the field stay zero.
    std::copy(kProvider, kProvider + 20, provider.begin());
}

namespace {

// The fields that the two management tables share: identifier, last sectors, version, category, end
// of the table and the sector pointers.
template <class MAT>
void ImportCommon(MAT& mat, IfoIn bytes, size_t position, const char* identifier, uint32_t titleSet,
                  uint32_t kind)
{
    // Comes first, so that a file of the wrong kind is reported as such and not as one with odd
    // lengths or tables.
    CheckIdentifier(bytes, position, identifier, titleSet, kind);
    mat.lastSectorOfSet = bytes.U32(position + 0x0C);
    mat.lastSectorOfIfo = bytes.U32(position + 0x1C);
    CheckLength(bytes, mat.lastSectorOfIfo);
    mat.version = bytes.U16(position + 0x20);
    mat.category = bytes.U32(position + 0x22);
    mat.matEnd = bytes.U32(position + 0x80);
    // The array size sets how many pointers are read: 8 for the manager, 10 for a title set.
    for (size_t i = 0; i < mat.pointers.size(); ++i)
        mat.pointers[i] = bytes.U32(position + 0xC0 + 4 * i);
}

template <class MAT>
void BuildCommon(const MAT& mat, IfoOut& bytes, size_t position, const char* identifier)
{
    WriteIdentifier(bytes, position, identifier);
    bytes.U32(position + 0x0C, mat.lastSectorOfSet);
    bytes.U32(position + 0x1C, mat.lastSectorOfIfo);
    bytes.U16(position + 0x20, mat.version);
    bytes.U32(position + 0x22, mat.category);
    bytes.U32(position + 0x80, mat.matEnd);
    for (size_t i = 0; i < mat.pointers.size(); ++i)
        bytes.U32(position + 0xC0 + 4 * i, mat.pointers[i]);
}

}  // namespace

void CVMGI::Import(IfoIn bytes, size_t position)
{
    ImportCommon(*this, bytes, position, "DVDVIDEO-VMG", 0, 4);
    volumeWord = bytes.U32(position + 0x26);
    sideWord = bytes.U32(position + 0x2A);
    titleSets = bytes.U16(position + 0x3E);
    const auto raw = bytes.Bytes(position + 0x40, provider.size());
    std::copy(raw.begin(), raw.end(), provider.begin());
    // A byte offset from the start of the file, unlike the sector pointers, so it is used without
    // At().
    firstPlayStart = bytes.U32(position + 0x84);
    menuAttributes.Import(bytes, position + 0x100);
}

void CVMGI::Build(IfoOut& bytes, size_t position) const
{
    BuildCommon(*this, bytes, position, "DVDVIDEO-VMG");
    bytes.U32(position + 0x26, volumeWord);
    bytes.U32(position + 0x2A, sideWord);
    bytes.U16(position + 0x3E, titleSets);
    bytes.Bytes(position + 0x40, provider);
    bytes.U32(position + 0x84, firstPlayStart);
    menuAttributes.Build(bytes, position + 0x100);
}

void CVTSI_MAT::Import(IfoIn bytes, size_t position, uint32_t titleSet)
{
    ImportCommon(*this, bytes, position, "DVDVIDEO-VTS", titleSet, 2);
    menuAttributes.Import(bytes, position + 0x100);
    titleAttributes.Import(bytes, position + 0x200);
}

void CVTSI_MAT::Build(IfoOut& bytes, size_t position) const
{
    BuildCommon(*this, bytes, position, "DVDVIDEO-VTS");
    // The menu block has no room for multichannel extensions before the title block starts.
    menuAttributes.Build(bytes, position + 0x100, false);
    titleAttributes.Build(bytes, position + 0x200);
}

// Returns the complete stream or throws; a read that delivers fewer bytes than Stat announced is
// an error, not a shorter result. The title set number serves only as an error detail.
std::vector<uint8_t> ReadIfoStream(IStream* stream, uint32_t titleSet)
{
    tagSTATSTG stat;
    const HRESULT statResult = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(statResult))
        ThrowBuildError(8198, L"Vmgm", 4, 2, titleSet, static_cast<uint32_t>(statResult), 0, 1);
    const uint64_t size = stat.cbSize;
    // Read takes a 32-bit count, so a larger size would be cut off by the cast below.
    if (size >= (uint64_t(1) << 32))
        ThrowBuildError(8197, L"Vmgm", 4, 2, titleSet, static_cast<uint32_t>(size >> 32),
                        static_cast<uint32_t>(size), 2);
    std::vector<uint8_t> bytes(size);
    ULONG read = 0;
    const HRESULT readResult = stream->Read(bytes.data(), static_cast<ULONG>(size), &read);
    if (FAILED(readResult))
        ThrowBuildError(8196, L"Vmgm", 4, 2, titleSet, static_cast<uint32_t>(readResult), 0, 3);
    if (read != size)
        ThrowBuildError(8196, L"Vmgm", 4, 2, titleSet, read, static_cast<uint32_t>(size), 4);
    return bytes;
}

void CVMGM::Import(IStream* stream)
{
    const std::vector<uint8_t> bytes = ReadIfoStream(stream, 0);
    Import(bytes);
}

void CVMGM::Import(std::span<const uint8_t> image)
{
    const IfoIn bytes(image);
    // Must stay alive until the end of the function, because the table imports below draw on its
    // step budget.
    const ImportWork work(image.size());
    vmgi.Import(bytes, 0);
    titleSets = vmgi.titleSets;
    titleSearch.Import(bytes, At(vmgi.pointers[1]));
    // Precedes the first-play, menu and cell imports, which all take menuHead as an argument.
    menuAddressMap.Import(bytes, At(vmgi.pointers[7]), menuHead, menuTail, &alloc);
    if (vmgi.firstPlayStart != 0)
        vmgi.firstPlay.ImportFP(bytes, vmgi.firstPlayStart, menuHead);
    menus.Import(bytes, At(vmgi.pointers[2]), kVMGM, menuHead);
    // The stored value is the offset of the last byte, hence the added one. Widening to 64 bits
    // first keeps a stored 0xFFFFFFFF from wrapping to a length of 0; RawTable then cuts the
    // length to what the file holds.
    if (vmgi.pointers[3] != 0)
        parental = RawTable(bytes, At(vmgi.pointers[3]), uint64_t(bytes.U32(At(vmgi.pointers[3]) + 4)) + 1);
    if (vmgi.pointers[5] != 0)
        text = RawTable(bytes, At(vmgi.pointers[5]), uint64_t(bytes.U32(At(vmgi.pointers[5]) + 16)) + 21);
    menuCells.Import(bytes, At(vmgi.pointers[6]), menuHead, menuTail);
    // Finishing comes after the cell table import, for the menu units and the first-play chain
    // alike.
    for (auto& unit : menus.units)
        unit->VOBUListFinishImport(menuHead);
    vmgi.firstPlay.VOBUListFinishImport(menuHead);
}

// Lays out the manager file and returns its length in sectors. It changes the object: the address
// tables are refreshed, and the pointers, end offsets and title set count in vmgi are overwritten
// for Build to use.
uint32_t CVMGM::GetBlkSize()
{
    menuCells.Update(menuHead);
    menuAddressMap.Update(menuHead);
    const size_t n = titleSearch.titles.size();
    const uint32_t searchBlocks = n ? Sectors(12 * n + 8) : 0;
    const uint32_t firstPlaySize = vmgi.firstPlay.pgcs.empty() ? 0 : vmgi.firstPlay.GetSize();
    vmgi.titleSets = static_cast<uint16_t>(titleSets);
    vmgi.firstPlayStart = firstPlaySize ? 0x400 : 0;
    // The first-play chain directly follows the 1024-byte table. A chain of 300 bytes puts the
    // last byte at 1323; without one it is 1023.
    vmgi.matEnd = firstPlaySize + 0x3FF;
    vmgi.pointers[1] = Sectors(1024 + uint64_t(firstPlaySize));
    uint32_t next = vmgi.pointers[1] + searchBlocks;
    // Assigns the next free sector and moves on. With next at 2, a table of 3 blocks gets pointer
    // 2 and next becomes 5; a table of 0 blocks gets pointer 0 and takes no space. The order of
    // the calls is the order of the tables in the file.
    auto place = [&next](uint32_t& pointer, uint32_t blocks) {
        pointer = blocks ? next : 0;
        next += blocks;
    };
    place(vmgi.pointers[2], menus.GetBlkSize());
    place(vmgi.pointers[3], Sectors(parental.size()));
    place(vmgi.pointers[4], Sectors(780 * uint64_t(titleSets) + 8));
    place(vmgi.pointers[5], Sectors(text.size()));
    place(vmgi.pointers[6], menuCells.GetBlkSize());
    place(vmgi.pointers[7], menuAddressMap.GetBlkSize());
    vmgi.lastSectorOfIfo = next - 1;
    vmgi.pointers[0] = menuAddressMap.count ? next : 0;
    // The file's sectors count twice, because a backup copy follows the menu VOBs. With 8 file
    // sectors and 100 menu sectors the set spans 116, so its last sector is 115.
    vmgi.lastSectorOfSet = VOBSize(Tail(menuHead)) + 2 * next - 1;
    return next;
}

// Writes into an image that must hold the number of sectors GetBlkSize returned; a field past its
// end throws. Some attribute bits are merged with what the image already holds, so it should start
// zeroed.
void CVMGM::Build(std::span<uint8_t> image, const CDVD* dvd)
{
    IfoOut bytes(image);
    vmgi.Build(bytes, 0);
    if (vmgi.firstPlayStart != 0)
        vmgi.firstPlay.Build(bytes, vmgi.firstPlayStart, kFirstPlay);
    menus.Build(bytes, At(vmgi.pointers[2]), kVMGM);
    titleSearch.Build(bytes, At(vmgi.pointers[1]));
    BuildVTS_ATRT(bytes, At(vmgi.pointers[4]), dvd);
    // The parental and text tables are kept as they were read, so a rebuilt file still has them.
    if (vmgi.pointers[3] != 0)
        bytes.Bytes(At(vmgi.pointers[3]), parental);
    if (vmgi.pointers[5] != 0)
        bytes.Bytes(At(vmgi.pointers[5]), text);
    menuAddressMap.Build(bytes, At(vmgi.pointers[7]), menuHead);
    menuCells.Build(bytes, At(vmgi.pointers[6]), menuHead);
}

// Writes a header of 8 bytes, one 4-byte offset per title set, then 776-byte records. With two
// title sets the records start at 16 and 792 and the stored end is 1567. Title sets have to be
// numbered without gaps from 1 to titleSets, otherwise the missing number is thrown.
void CVMGM::BuildVTS_ATRT(IfoOut& bytes, size_t position, const CDVD* dvd) const
{
    if (position == 0)
        return;
    const uint32_t s = titleSets;
    bytes.U16(position, static_cast<uint16_t>(s));
    bytes.U32(position + 4, 780 * s + 7);
    for (uint32_t i = 0; i < s; ++i) {
        const CVTSI* vts = dvd ? dvd->GetVTSI(i + 1) : nullptr;
        if (!vts)
            ThrowBuildError(8215, L"Vmgm", 4, 4, i + 1);
        const uint32_t record = 4 * s + 8 + 776 * i;
        bytes.U32(position + 8 + 4 * i, record);
        // 0x307 is 775, the offset of the last byte within a 776-byte record.
        bytes.U32(position + record, 0x00000307);
        bytes.U32(position + record + 4, vts->mat.category);
        // The title block starts 256 bytes after the menu block, which leaves no room for the
        // menu's extensions here either.
        vts->mat.menuAttributes.Build(bytes, position + record + 8, false);
        vts->mat.titleAttributes.Build(bytes, position + record + 264);
    }
}

void CVTSI::Import(IStream* stream)
{
    const std::vector<uint8_t> bytes = ReadIfoStream(stream, number);
    Import(bytes);
}

// Loads one title set, whose number must already be set because errors report it. Chapters need
// the imported chains, and time maps need chains that went through VOBUListSync, so these steps
// cannot be swapped.
void CVTSI::Import(std::span<const uint8_t> image)
{
    const IfoIn bytes(image);
    const ImportWork work(image.size());
    mat.Import(bytes, 0, number);
    const auto& p = mat.pointers;
    // Only the title chains are demanded up front; the chapter table is optional and simply
    // skipped when its pointer is 0.
    if (p[3] == 0)
        ThrowBuildError(kIfoMissingTable, L"Vmgm", 4, 2, number, 3);
    titleAddressMap.Import(bytes, At(p[9]), titleHead, titleTail, &alloc);
    menuAddressMap.Import(bytes, At(p[7]), menuHead, menuTail, &alloc);
    menus.Import(bytes, At(p[4]), kVTSM, menuHead);
    titles.Import(bytes, At(p[3]), 0, kVTS, titleHead);
    if (p[2] != 0)
        ImportChapters(bytes, At(p[2]));
    if (titleHead)
        titleCells.Import(bytes, At(p[8]), titleHead, titleTail);
    if (menuHead)
        menuCells.Import(bytes, At(p[6]), menuHead, menuTail);
    titles.VOBUListSync();
    CTMAPT::Import(bytes, At(p[5]), titles, titleHead);
    titles.VOBUListFinishImport(titleHead);
    for (auto& unit : menus.units)
        unit->VOBUListFinishImport(menuHead);
}

// Gives chains their title number and cells their chapter number from the part-of-title table.
// Each title has a list of 4-byte pairs, chain number and program, and its k-th pair starts
// chapter k. Later pairs overwrite earlier ones: starts at programs 1, 3 and 5 of one chain leave
// programs 1 and 2 in chapter 1, 3 and 4 in chapter 2, and the rest in chapter 3.
void CVTSI::ImportChapters(IfoIn bytes, size_t position)
{
    const uint16_t count = bytes.U16(position);
    const uint64_t end = uint64_t(bytes.U32(position + 4)) + 1;
    auto& pgcs = titles.pgcs;
    for (uint16_t t = 1; t <= count; ++t) {
        const uint64_t from = bytes.U32(position + 8 + 4 * size_t(t - 1));
        // A title's list ends where the next title's begins, and the last one at the end of the
        // table. If the offsets run backwards, the loop below does not execute.
        const uint64_t to = t < count ? bytes.U32(position + 8 + 4 * size_t(t)) : end;
        uint16_t k = 1;
        for (uint64_t at = from; at + 4 <= to; at += 4, ++k) {
            const uint16_t pgcNumber = bytes.U16(position + at);
            const uint16_t program = bytes.U16(position + at + 2);
            // A pair naming no existing chain is skipped, but k still advances, so the following
            // chapters keep their numbers.
            if (pgcNumber == 0 || pgcNumber > pgcs.size())
                continue;
            for (size_t p = pgcNumber - 1; p < pgcs.size(); ++p) {
                // Following chains belong to the same title until one that is marked as an entry.
                if (p != size_t(pgcNumber - 1) && pgcs[p]->entry)
                    break;
                pgcs[p]->titleNumber = static_cast<uint8_t>(t & 0x7F);
                // Charged per chain and cell, because many pairs may name the same chain and each
                // of them walks its cells again.
                ImportWork::Spend(1 + pgcs[p]->pgc.cells.size());
                // The first pair claims all cells, including those before its program, so no cell
                // of the chain is left without a chapter.
                for (CC_PBI& cell : pgcs[p]->pgc.cells)
                    if (k == 1 || program == 0 || cell.program >= program)
                        cell.chapter = k;
            }
        }
    }
}

// Lays out the title set file and returns its length in sectors, storing the pointers in mat for
// Build. A title set without title VOBUs cannot be laid out and throws.
uint32_t CVTSI::GetBlkSize()
{
    menuCells.Update(menuHead);
    menuAddressMap.Update(menuHead);
    titleCells.Update(titleHead);
    titleAddressMap.Update(titleHead);
    if (!titleHead)
        ThrowBuildError(kIfoMissingTable, L"Vmgm", 4, 2, number, 9);
    auto& p = mat.pointers;
    mat.matEnd = 0x7FF;
    // The management table fills sector 0 completely, as its end offset 0x7FF shows, so the
    // part-of-title table starts at sector 1.
    p[2] = 1;
    p[3] = 1 + titles.GetPTTBlkSize();
    uint32_t next = p[3] + Sectors(titles.GetSize());
    auto place = [&next](uint32_t& pointer, uint32_t blocks, bool always = false) {
        // Reserves a sector even for an empty table, so the title cell and VOBU address pointers
        // are never 0.
        if (always)
            blocks = std::max<uint32_t>(blocks, 1);
        pointer = blocks ? next : 0;
        next += blocks;
    };
    place(p[4], menus.GetBlkSize());
    place(p[5], CTMAPT::GetBlkSize(titles));
    place(p[6], menuCells.GetBlkSize());
    place(p[7], menuAddressMap.GetBlkSize());
    place(p[8], titleCells.GetBlkSize(), true);
    place(p[9], titleAddressMap.GetBlkSize(), true);
    mat.lastSectorOfIfo = next - 1;
    const uint32_t menuSize = VOBSize(Tail(menuHead));
    p[0] = menuAddressMap.count ? next : 0;
    p[1] = menuAddressMap.count ? next + menuSize : next;
    // Title VOBs follow the menu VOBs, and the backup copy comes last. With 10 file, 50 menu and
    // 1000 title sectors, the title VOBs start at 60 and the last sector is 60 + 1000 - 1 + 10 =
    // 1069.
    mat.lastSectorOfSet = p[1] + VOBSize(Tail(titleHead)) - 1 + next;
    return next;
}

// Follows the pointers that GetBlkSize left in mat, so the writing order is free, and needs an
// image of the length it returned.
void CVTSI::Build(std::span<uint8_t> image)
{
    IfoOut bytes(image);
    const auto& p = mat.pointers;
    mat.Build(bytes, 0);
    menus.Build(bytes, At(p[4]), kVTSM);
    titles.Build(bytes, At(p[3]), kVTS);
    titles.BuildPTT(bytes, At(p[2]));
    menuAddressMap.Build(bytes, At(p[7]), menuHead);
    menuCells.Build(bytes, At(p[6]), menuHead);
    titleAddressMap.Build(bytes, At(p[9]), titleHead);
    titleCells.Build(bytes, At(p[8]), titleHead);
    CTMAPT::Build(bytes, At(p[5]), titles);
}

}  // namespace dvdengine
