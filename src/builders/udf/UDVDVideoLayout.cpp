/*
 * Works out the sectors at which the files of a DVD-Video folder must lie so that the addresses
 * inside the information files hold. AddressesOf copies the needed numbers out of the editor, Plan
 * turns them and the file list into placements, and SpanSectors measures the result. Plan passes
 * its files to a Planner, which remembers where the last one ended and fails on an overlap, so
 * files have to be placed in disc order. Addresses of a title set's parts count from that set's
 * IFO; adding the set's start makes them count from VIDEO_TS.IFO, as the placements do.
 */
#include "builders/udf/UDVDVideoLayout.h"

#include "builders/dvdvideo/CIfoEdit.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <optional>

namespace UDVDVideoLayout {

namespace {

constexpr uint32_t kSectorSize = 2048;
constexpr int kMaxTitleVobs = 9;

uint64_t SectorsOf(uint64_t length)
{
    // Rounds up: 2049 bytes take 2 sectors, and an empty file takes none.
    return (length + kSectorSize - 1) / kSectorSize;
}

std::optional<size_t> Find(const std::vector<FileInfo>& files, const QString& name)
{
    // Where two names differ only by case, the first in the list wins.
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

// A VIDEO_TS folder whose files do not match what its information files say of them.
[[noreturn]] void FailLayout(int32_t code, const QString& name, const char* what)
{
    LException::Throw(code, QuotedName(TCFString(name)) + TCFString(" ") + TCFString(what) + TCFString("."));
}

// Collects placements in rising order. fEnd is the first sector after the last placed file, and
// nothing may start before it. The file list is held by reference and has to outlive the planner.
class Planner {
public:
    Planner(const std::vector<FileInfo>& files) : fFiles(files) {}

    // Places the file at `offset`; a required file that is missing fails.
    void Place(const QString& name, uint64_t offset, bool required)
    {
        const std::optional<size_t> index = Find(fFiles, name);
        if (!index) {
            if (required)
                FailLayout(kErrFileNotFound, name,
                           "is missing from the VIDEO_TS folder, and its information files "
                           "need it");
            return;
        }
        // A gap is fine and so is starting exactly at fEnd: with 100 sectors in use, offset 100
        // passes and 99 fails. The upper limit guards the narrowing to 32 bits below.
        if (offset < fEnd || offset > UINT32_MAX)
            FailLayout(kErrFileDamaged, name,
                       "does not fit where the information files place it: the file "
                       "before it is longer than they say");
        fPlan.push_back({*index, static_cast<uint32_t>(offset)});
        fEnd = offset + SectorsOf(fFiles[*index].length);
    }
    // The backup IFO ends at the set's last sector.
    void PlaceBackup(const QString& name, uint64_t base, uint32_t lastSector)
    {
        const std::optional<size_t> index = Find(fFiles, name);
        if (!index)
            FailLayout(kErrFileNotFound, name,
                       "is missing from the VIDEO_TS folder, and a DVD needs each "
                       "information file's backup");
        // lastSector is a position and not a count, hence the + 1. With base 1000 and lastSector
        // 499 the set ends before sector 1500, so a backup of 12 sectors goes to 1488.
        const uint64_t end = base + uint64_t(lastSector) + 1;
        const uint64_t sectors = SectorsOf(fFiles[*index].length);
        // Tested here because the unsigned subtraction below would wrap. An overlap with the file
        // before is left for Place to find.
        if (end < sectors)
            FailLayout(kErrFileDamaged, name, "is longer than the information files leave room for");
        Place(name, end - sectors, true);
    }
    uint64_t End() const { return fEnd; }
    std::vector<Placement> Take() { return std::move(fPlan); }

private:
    const std::vector<FileInfo>& fFiles;
    std::vector<Placement> fPlan;
    uint64_t fEnd = 0;
};

}  // namespace

IfoAddresses AddressesOf(const CIfoEdit& edit)
{
    const DVDUnitNS::VMGI* manager = edit.GetVMGI();
    if (!manager)
        Fail(kErrParam);
    IfoAddresses addresses;
    addresses.lastSector = manager->mat.VMG_LAST_SECTOR;
    addresses.menuVobs = manager->mat.VMGM_VOBS_SECTOR;
    // The editor counts title sets from 1. Pushing them in order puts set n at index n - 1, from
    // which Plan builds the file names.
    for (int32_t n = 1; n <= edit.GetNumTitleSets(); ++n) {
        const DVDUnitNS::VTSI* titleSet = edit.GetVTSI(n);
        if (!titleSet)
            Fail(kErrParam);
        addresses.titleSets.push_back({edit.GetTitleSetStart(n), titleSet->mat.VTS_LAST_SECTOR,
                                       titleSet->mat.VTSM_VOBS_SECTOR, titleSet->mat.VTSTT_VOBS_SECTOR});
    }
    return addresses;
}

std::vector<Placement> Plan(const std::vector<FileInfo>& files, const IfoAddresses& addresses)
{
    Planner planner(files);
    planner.Place("VIDEO_TS.IFO", 0, true);
    const std::optional<size_t> menu = Find(files, "VIDEO_TS.VOB");
    // An empty menu VOB counts as absent, so it needs no address.
    if (menu && files[*menu].length > 0) {
        if (addresses.menuVobs == 0)
            FailLayout(kErrFileDamaged, QStringLiteral("VIDEO_TS.VOB"),
                       "is there, but the information files "
                       "give it no place");
        planner.Place("VIDEO_TS.VOB", addresses.menuVobs, true);
    }
    planner.PlaceBackup("VIDEO_TS.BUP", 0, addresses.lastSector);

    for (size_t i = 0; i < addresses.titleSets.size(); ++i) {
        const TitleSetAddresses& titleSet = addresses.titleSets[i];
        const uint64_t start = titleSet.start;
        const QString prefix = QString::asprintf("VTS_%02d_", int(i + 1));
        // Sector 0 belongs to VIDEO_TS.IFO, so no title set can start there.
        if (start == 0)
            FailLayout(kErrFileDamaged, prefix + "0.IFO",
                       "belongs to no title, so nothing says where it lies");
        planner.Place(prefix + "0.IFO", start, true);
        const std::optional<size_t> menuVob = Find(files, prefix + "0.VOB");
        if (menuVob && files[*menuVob].length > 0) {
            if (titleSet.menuVobs == 0)
                FailLayout(kErrFileDamaged, prefix + "0.VOB",
                           "is there, but the information files give it no "
                           "place");
            planner.Place(prefix + "0.VOB", start + titleSet.menuVobs, true);
        }
        // There is one address for all title VOBs of a set, and the parts follow one another from
        // it. With start 1000, titleVobs 200 and a first part of 300 sectors, part 1 lies at 1200
        // and part 2 at 1500.
        uint64_t next = start + titleSet.titleVobs;
        for (int v = 1; v <= kMaxTitleVobs; ++v) {
            const QString name = prefix + QString::number(v) + ".VOB";
            const std::optional<size_t> vob = Find(files, name);
            // The numbering must be unbroken: without part 2, part 3 is not looked for.
            if (!vob)
                break;
            // Checked only once a part has been found, so a set without title VOBs may leave the
            // address at 0.
            if (titleSet.titleVobs == 0)
                FailLayout(kErrFileDamaged, name, "is there, but the information files give it no place");
            planner.Place(name, next, true);
            next += SectorsOf(files[*vob].length);
        }
        // Placed last, since it ends the set; this fails if the title VOBs reach into the sectors
        // it needs.
        planner.PlaceBackup(prefix + "0.BUP", start, titleSet.lastSector);
    }
    return planner.Take();
}

uint64_t SpanSectors(const std::vector<FileInfo>& files, const std::vector<Placement>& plan)
{
    // The placements hold indexes, so this needs the same file list that Plan was given. An empty
    // plan gives 0.
    uint64_t end = 0;
    for (const Placement& placed : plan)
        end = std::max(end, placed.offset + SectorsOf(files[placed.file].length));
    return end;
}

}  // namespace UDVDVideoLayout
