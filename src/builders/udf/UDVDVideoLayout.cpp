#include "builders/udf/UDVDVideoLayout.h"

#include "core/Failure.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace UDVDVideoLayout {

namespace {

constexpr uint32_t kSectorSize = 2048;
constexpr size_t kMaxIfoLength = 1024 * 1024;
constexpr int kMaxTitleSets = 99;
constexpr int kMaxTitleVobs = 9;

uint64_t SectorsOf(uint64_t length)
{
    return (length + kSectorSize - 1) / kSectorSize;
}

std::optional<size_t> Find(const std::vector<FileInfo>& files, const QString& name)
{
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

// The fields of an information table that place files.
struct IfoFields {
    uint32_t lastSector = 0;  // of the video manager or title set, from its IFO's first sector
    uint32_t menuVobs = 0;
    uint32_t titleVobs = 0;                        // a title set's
    uint16_t titleSets = 0;                        // the video manager's
    std::array<uint32_t, kMaxTitleSets> starts{};  // the video manager's title-set start sectors
};

IfoFields ReadIfo(const std::vector<FileInfo>& files, const ReadFile& read, size_t index, bool manager)
{
    const std::vector<uint8_t> bytes = read(index, std::min<uint64_t>(files[index].length, kMaxIfoLength));
    const char* identifier = manager ? "DVDVIDEO-VMG" : "DVDVIDEO-VTS";
    if (bytes.size() < 200 || std::memcmp(bytes.data(), identifier, 12) != 0)
        Fail(kErrParam);
    platform::BigEndianReader in(bytes);
    IfoFields fields;
    in.Seek(12);
    fields.lastSector = in.U32();
    in.Seek(192);
    fields.menuVobs = in.U32();
    if (!manager) {
        fields.titleVobs = in.U32();
        return fields;
    }
    in.Seek(62);
    fields.titleSets = in.U16();
    if (fields.titleSets > kMaxTitleSets)
        Fail(kErrParam);
    in.Seek(196);
    const uint32_t titleSearch = in.U32();
    if (titleSearch == 0 && fields.titleSets > 0)
        Fail(kErrParam);
    in.Seek(size_t(titleSearch) * kSectorSize);
    const uint16_t titles = in.U16();
    in.Skip(6);
    for (uint16_t t = 0; t < titles; ++t) {
        in.Skip(6);
        const uint8_t titleSet = in.U8();
        in.Skip(1);
        const uint32_t start = in.U32();
        if (titleSet < 1 || titleSet > fields.titleSets || start == 0)
            Fail(kErrParam);
        uint32_t& known = fields.starts[titleSet - 1];
        if (known != 0 && known != start)
            Fail(kErrParam);
        known = start;
    }
    return fields;
}

class Planner {
public:
    Planner(const std::vector<FileInfo>& files) : fFiles(files) {}

    // Places the file at `offset`; a required file that is missing fails.
    void Place(const QString& name, uint64_t offset, bool required)
    {
        const std::optional<size_t> index = Find(fFiles, name);
        if (!index) {
            if (required)
                Fail(kErrParam);
            return;
        }
        if (offset < fEnd || offset > UINT32_MAX)
            Fail(kErrParam);  // the IFOs put it over the file before it
        fPlan.push_back({*index, static_cast<uint32_t>(offset)});
        fEnd = offset + SectorsOf(fFiles[*index].length);
    }
    // The backup IFO ends at the set's last sector.
    void PlaceBackup(const QString& name, uint64_t base, uint32_t lastSector)
    {
        const std::optional<size_t> index = Find(fFiles, name);
        if (!index)
            Fail(kErrParam);
        const uint64_t end = base + uint64_t(lastSector) + 1;
        const uint64_t sectors = SectorsOf(fFiles[*index].length);
        if (end < sectors)
            Fail(kErrParam);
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

std::vector<Placement> Plan(const std::vector<FileInfo>& files, const ReadFile& read)
{
    const std::optional<size_t> vmgIfo = Find(files, "VIDEO_TS.IFO");
    if (!vmgIfo)
        Fail(kErrParam);
    const IfoFields manager = ReadIfo(files, read, *vmgIfo, true);
    Planner planner(files);
    planner.Place("VIDEO_TS.IFO", 0, true);
    const std::optional<size_t> menu = Find(files, "VIDEO_TS.VOB");
    if (menu && files[*menu].length > 0) {
        if (manager.menuVobs == 0)
            Fail(kErrParam);
        planner.Place("VIDEO_TS.VOB", manager.menuVobs, true);
    }
    planner.PlaceBackup("VIDEO_TS.BUP", 0, manager.lastSector);

    for (int n = 1; n <= manager.titleSets; ++n) {
        const uint64_t start = manager.starts[n - 1];
        const QString prefix = QString::asprintf("VTS_%02d_", n);
        const std::optional<size_t> ifo = Find(files, prefix + "0.IFO");
        if (start == 0 || !ifo)
            Fail(kErrParam);
        const IfoFields titleSet = ReadIfo(files, read, *ifo, false);
        planner.Place(prefix + "0.IFO", start, true);
        const std::optional<size_t> menuVob = Find(files, prefix + "0.VOB");
        if (menuVob && files[*menuVob].length > 0) {
            if (titleSet.menuVobs == 0)
                Fail(kErrParam);
            planner.Place(prefix + "0.VOB", start + titleSet.menuVobs, true);
        }
        uint64_t next = start + titleSet.titleVobs;
        for (int v = 1; v <= kMaxTitleVobs; ++v) {
            const QString name = prefix + QString::number(v) + ".VOB";
            const std::optional<size_t> vob = Find(files, name);
            if (!vob)
                break;
            if (titleSet.titleVobs == 0)
                Fail(kErrParam);
            planner.Place(name, next, true);
            next += SectorsOf(files[*vob].length);
        }
        planner.PlaceBackup(prefix + "0.BUP", start, titleSet.lastSector);
    }
    return planner.Take();
}

uint64_t SpanSectors(const std::vector<FileInfo>& files, const std::vector<Placement>& plan)
{
    uint64_t end = 0;
    for (const Placement& placed : plan)
        end = std::max(end, placed.offset + SectorsOf(files[placed.file].length));
    return end;
}

}  // namespace UDVDVideoLayout
