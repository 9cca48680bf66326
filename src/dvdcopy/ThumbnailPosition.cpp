/*
 * Picks the picture that stands for a DVD title and decodes it. MakeTitleThumbnail lets CDvdCheck
 * analyse the folder, copies the title's cell ranges out of the result and opens the title set's
 * VOB files as one CTitleSetVobs, in which a sector number times kSectorBytes is a byte offset.
 * MergedCells and FindThumbnailPosition turn the cells into such an offset, reading navigation
 * packs through a callback onto ReadAt. Only then does the set move into a MediaFile, which
 * decodes at that offset.
 */
#include "dvdcopy/ThumbnailPosition.h"

#include "dvdengine/reader/DvdCheck.h"
#include "dvdengine/remux/NavPack.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dvdcopy {

namespace {

namespace nav = dvdengine::remux::nav;

// A title set has at most nine title VOB files.
constexpr int kMostVobFiles = 9;
// The forward search entries for 240, 120, 60, 20, 15, 14 ... 5 VOBUs ahead follow the entry of the
// next VOBU with video.
constexpr int kFirstForwardEntry = 1;
constexpr int kForwardEntries = 15;
constexpr uint32_t kEntryValid = 0x80000000u;
// Bit 30 lies in neither mask and is ignored: 0xC0000123 is a valid entry with distance 0x123.
constexpr uint32_t kEntryDistance = 0x3FFFFFFFu;  // this value in the distance bits: no such VOBU
constexpr int kMostVobuSteps = 10;

int64_t ByteOf(uint32_t sector)
{
    return int64_t(sector) * kSectorBytes;
}

// The folder's entry of that name, whatever the case of its letters; empty when there is none.
std::string FindCaseBlind(const std::vector<platform::FolderEntry>& entries, const std::string& name)
{
    for (const platform::FolderEntry& entry : entries)
        if (::strcasecmp(entry.name.c_str(), name.c_str()) == 0)
            return entry.name;
    return {};
}

// The distance in sectors of the cell's picture from its first navigation pack: the second usable
// forward search entry. 0 when there is none.
uint32_t SecondForwardDistance(dvdengine::remux::ConstPack pack)
{
    int usable = 0;
    for (int entry = kFirstForwardEntry; entry < kFirstForwardEntry + kForwardEntries; ++entry) {
        const uint32_t value = dvdengine::remux::NavU32(pack, nav::kForwardSearch + 4 * size_t(entry));
        // The count goes up only after both tests pass, so unusable entries are passed over: with
        // 240 unusable and 120 and 60 usable, the distance for 60 is returned.
        if ((value & kEntryValid) != 0 && (value & kEntryDistance) != kEntryDistance && ++usable == 2)
            return value & kEntryDistance;
    }
    return 0;
}

}  // namespace

int32_t CTitleSetVobs::Open(const std::string& videoTS, int32_t titleSet,
                            std::unique_ptr<CTitleSetVobs>& vobs)
{
    vobs.reset();
    std::vector<platform::FolderEntry> entries;
    if (titleSet < 1 || titleSet > 99)
        return kErrParam;
    if (const int32_t error = platform::ListFolder(videoTS, entries))
        return error;
    // Until the end the set lives in this local pointer: an early return destroys it, which closes
    // the files opened so far, and leaves vobs null.
    std::unique_ptr<CTitleSetVobs> set(new CTitleSetVobs());
    for (int number = 1; number <= kMostVobFiles; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", int(titleSet), number);
        const std::string found = FindCaseBlind(entries, name);
        // Stops at the first gap, because the start of a later file depends on the lengths of
        // those before it.
        if (found.empty())
            break;
        Piece piece;
        piece.descriptor = ::open((videoTS + "/" + found).c_str(), O_RDONLY | O_CLOEXEC);
        if (piece.descriptor < 0)
            return platform::ErrorFromErrno(errno);
        struct stat status = {};
        // This descriptor is not in fFiles yet, so the destructor would not close it.
        if (::fstat(piece.descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(piece.descriptor);
            return kErrNotAFile;
        }
        // Lengths of 4096 and 2048 bytes give starts 0 and 4096 and an fLength of 6144.
        piece.start = set->fLength;
        piece.length = int64_t(status.st_size);
        set->fLength += piece.length;
        set->fFiles.push_back(piece);
    }
    if (set->fFiles.empty())
        return kErrFileNotFound;
    vobs = std::move(set);
    return kNoErr;
}

CTitleSetVobs::~CTitleSetVobs()
{
    for (const Piece& piece : fFiles)
        ::close(piece.descriptor);
}

// Works from its own offset and leaves fPosition alone, so it does not disturb Read and Seek. An
// error in a later piece is returned in place of the count already read.
int64_t CTitleSetVobs::ReadAt(int64_t offset, std::span<uint8_t> into)
{
    if (offset < 0)
        return kErrPosition;
    size_t done = 0;
    for (const Piece& piece : fFiles) {
        if (done == into.size())
            break;
        const int64_t at = offset + int64_t(done);
        if (at >= piece.start + piece.length)
            continue;
        // With pieces of 4096 and 2048 bytes, 2048 bytes wanted at 3072 come as 1024 from the end
        // of the first and 1024 from the start of the second.
        const size_t count =
            size_t(std::min<int64_t>(int64_t(into.size() - done), piece.start + piece.length - at));
        for (size_t got = 0; got < count;) {
            const ssize_t read = ::pread(piece.descriptor, into.data() + done + got, count - got,
                                         at - piece.start + int64_t(got));
            if (read < 0 && errno == EINTR)
                continue;
            if (read < 0)
                return platform::ErrorFromErrno(errno);
            if (read == 0)
                return int64_t(done + got);  // the file shrank since it was opened
            got += size_t(read);
        }
        done += count;
    }
    return int64_t(done);
}

int64_t CTitleSetVobs::Read(std::span<uint8_t> into)
{
    const int64_t got = ReadAt(fPosition, into);
    if (got > 0)
        fPosition += got;
    return got;
}

int32_t CTitleSetVobs::Seek(int64_t offset)
{
    // The end itself is a legal position; Read returns 0 there.
    if (offset < 0 || offset > fLength)
        return kErrPosition;
    fPosition = offset;
    return kNoErr;
}

std::vector<ThumbnailCell> MergedCells(std::vector<ThumbnailCell> cells)
{
    std::vector<ThumbnailCell> merged;
    for (const ThumbnailCell& cell : cells) {
        // Only neighbours in list order join: 0-99, 100-199 and 300-399 become 0-199 and 300-399.
        // The sum is 64-bit so that a last sector of 0xFFFFFFFF does not wrap and match a cell at
        // sector 0.
        if (!merged.empty() && uint64_t(merged.back().lastSector) + 1 == cell.firstSector)
            merged.back().lastSector = cell.lastSector;
        else
            merged.push_back(cell);
    }
    return merged;
}

int64_t FindThumbnailPosition(std::span<const ThumbnailCell> cells, const SectorReader& read)
{
    std::array<uint8_t, kSectorBytes> pack{};
    const auto readNavPack = [&](uint32_t sector) {
        return read(sector, pack) && dvdengine::remux::IsNavPack(pack);
    };

    // A picture some VOBUs into a cell is more typical of the title than its first frame.
    int64_t position = -1;
    for (const ThumbnailCell& cell : cells) {
        // A first sector that cannot be read or holds no navigation pack ends the search, but a
        // position from an earlier cell is kept.
        if (!readNavPack(cell.firstSector))
            break;
        if (const uint32_t distance = SecondForwardDistance(pack))
            position = ByteOf(cell.firstSector) + ByteOf(distance);
    }
    if (position >= 0)
        return position;
    if (cells.empty())
        return 0;

    // Without search entries: a few VOBUs into the longest cell, short of its middle.
    const ThumbnailCell* longest = &cells.front();
    for (const ThumbnailCell& cell : cells)
        if (int64_t(cell.lastSector) - cell.firstSector > int64_t(longest->lastSector) - longest->firstSector)
            longest = &cell;
    const int64_t length = (int64_t(longest->lastSector) + 1 - longest->firstSector) * kSectorBytes;
    const int64_t middle = ByteOf(longest->firstSector) + std::max<int64_t>(length, 0) / 2;
    uint32_t sector = longest->firstSector;
    // Each step goes to the sector after the current VOBU's end. For a cell of sectors 0-999 the
    // middle is sector 500; with end addresses of 199 the walk goes 0, 200, 400 and stops there,
    // because 600 is past the middle.
    for (int step = 0; step < kMostVobuSteps && readNavPack(sector); ++step) {
        const uint64_t next = uint64_t(sector) + dvdengine::remux::NavU32(pack, nav::kVobuEndAddress) + 1;
        if (int64_t(next) * kSectorBytes >= middle)
            break;
        sector = uint32_t(next);
    }
    return ByteOf(sector);
}

int32_t MakeTitleThumbnail(const std::string& videoTS, int32_t title, QImage& picture)
{
    picture = QImage();
    std::vector<platform::FolderEntry> entries;
    if (platform::ListFolder(videoTS, entries) != kNoErr || FindCaseBlind(entries, "VIDEO_TS.IFO").empty())
        return kErrFileNotFound;
    dvdengine::CDvdCheck checker;
    dvdengine::DvdCheckDisc disc;
    const dvdengine::HRESULT analysed = checker.ReadDvdDisc(&disc, dvdengine::_bstr_t(videoTS.c_str()));
    if (analysed != dvdengine::S_OK || title < 1 || size_t(title) > disc.titles.size()) {
        checker.RemoveStruct(&disc);
        return analysed != dvdengine::S_OK ? kErrFileNotFound : kErrParam;
    }
    const dvdengine::DvdCheckTitle& record = disc.titles[size_t(title - 1)];
    const int32_t titleSet = record.vtsNumber;
    std::vector<ThumbnailCell> cells;
    // Negative sectors must go before the conversion to unsigned, where -1 would become
    // 4,294,967,295.
    for (const dvdengine::DvdCheckCell& cell : record.cells)
        if (cell.firstSector >= 0 && cell.lastSector >= cell.firstSector)
            cells.push_back({uint32_t(cell.firstSector), uint32_t(cell.lastSector)});
    // The record refers into disc, so the title set number and the cells are copied out before
    // this call.
    checker.RemoveStruct(&disc);

    std::unique_ptr<CTitleSetVobs> vobs;
    if (const int32_t error = CTitleSetVobs::Open(videoTS, titleSet, vobs))
        return error;
    cells = MergedCells(std::move(cells));
    // The callback borrows vobs, so the search has to finish before the pointer is moved into the
    // MediaFile. A short read counts as a failed one.
    const int64_t position = FindThumbnailPosition(cells, [&vobs](uint32_t sector, std::span<uint8_t> pack) {
        return vobs->ReadAt(ByteOf(sector), pack) == int64_t(pack.size());
    });
    std::unique_ptr<platform::media::MediaFile> movie;
    if (const int32_t error = platform::media::MediaFile::Open(std::move(vobs), movie, "mpeg"))
        return error;
    return movie->DecodePictureAt(position, platform::media::kThumbnailBox, picture);
}

}  // namespace dvdcopy
