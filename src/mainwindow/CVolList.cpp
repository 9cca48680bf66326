/*
 * Lists the mounted volumes with name, size and state, and turns away those that cannot be used.
 * ListVolumes gathers the facts about each volume and StateFlags turns them into bits; from these
 * StatusIndex picks the text of the row and RefusalIndex the error message, and an entry without
 * bits is usable. UpdateList puts the entries into the array that drawing and selection read, and
 * Draw calls it when there is no array yet. Rows and header both take their columns from
 * ColumnsFor, so they line up as long as they are equally wide.
 */
#include "mainwindow/CVolList.h"

#include "core/types/CArray.h"
#include "core/types/Formatting.h"
#include "core/types/UHFS.h"
#include "core/ui/UMessenger.h"
#include "framework/controls/UFWKIconServices.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

#include <array>
#include <filesystem>
#include <memory>

namespace {

constexpr uint16_t kSignatureMFS = 0xD2D7;
constexpr uint16_t kFSID55DF = 0x55DF;
constexpr uint16_t kFSID6375 = 0x6375;
constexpr int64_t kHFSMaxUsedBytes = 0x7FFFFFFF;
constexpr uint32_t kHFSMaxFiles = 65520;
constexpr int16_t kStatusBits = 12;
// A volume that only these keep from being copied can still be read as an HFS volume.
constexpr uint32_t kHFSReadable = kVolStartup | kVolApplication | kVolShared;

// The narrowest row and where its parts lie. A wider row keeps room for the longest state before it
// gives the rest to the name.
constexpr int kNarrowestRow = 330;
constexpr int kStatusRoom = 50;
constexpr int kIconLeft = 3;
constexpr int kIconTop = 2;
constexpr int kIconSize = 16;
constexpr int kNameLeft = 23;
constexpr int kNameWidth = 149;
constexpr int kSizeEnd = 225;
constexpr int kStatusLeft = 243;
constexpr int kBaseline = 14;
enum : int16_t { kHeaderName = 1, kHeaderSize, kHeaderState };

// The refusal of each reason, in the order in which they are reported.
struct Refusal {
    uint32_t flag;
    int16_t index;
};
constexpr std::array<Refusal, 12> kRefusals{{{kVolStartup, 4},
                                             {kVolApplication, 5},
                                             {kVolRemote, 6},
                                             {kVolShared, 8},
                                             {kVolISO, 11},
                                             {kVolHighSierra, 12},
                                             {kVolAudioCD, 13},
                                             {kVolMFS, 14},
                                             {kVolForeign, 7},
                                             {kVolFS55DF, 7},
                                             {kVolFS6375, 7},
                                             {kVolTooLargeForHFS, 18}}};

// The mount point of the volume that holds `path`: the longest mount point that is a prefix of it.
std::string MountPointOf(const std::string& path, const std::vector<platform::VolumeInfo>& volumes)
{
    std::string best;
    for (const platform::VolumeInfo& volume : volumes) {
        const std::string& mount = volume.mountPoint;
        // The character after the prefix has to be a slash, or /Volumes/Data would claim a path in
        // /Volumes/Data2. The root needs its own test because in /Users the character after its
        // slash is a letter.
        const bool inside =
            path == mount || mount == "/" ||
            (path.rfind(mount, 0) == 0 && path.size() > mount.size() && path[mount.size()] == '/');
        // The root holds every absolute path, so it wins only when no longer mount point fits.
        // With no match at all the result is empty.
        if (inside && mount.size() > best.size())
            best = mount;
    }
    return best;
}

std::vector<platform::VolumeInfo> MountedVolumes(const std::vector<tVolume>& volumes)
{
    std::vector<platform::VolumeInfo> infos;
    for (const tVolume& volume : volumes) {
        platform::VolumeInfo info;
        // A volume that cannot be queried is left out, so it never counts as the holder of a path.
        if (platform::GetVolume(volume.vRefNum, info) == 0)
            infos.push_back(info);
    }
    return infos;
}

tVolumeFacts FactsOf(const tVolume& volume, const std::vector<platform::VolumeInfo>& all, bool hfsCheck)
{
    tVolumeFacts facts;
    platform::VolumeInfo info;
    if (platform::GetVolume(volume.vRefNum, info) == 0) {
        facts.startup = info.mountPoint == MountPointOf("/", all);
        std::error_code failure;
        // Resolving symbolic links finds the volume on which the program really lies. With an
        // error code given, canonical reports a failure there instead of throwing, and the volume
        // then does not count as the program's.
        const std::string program =
            std::filesystem::canonical(QCoreApplication::applicationFilePath().toStdString(), failure)
                .string();
        facts.application = !failure && info.mountPoint == MountPointOf(program, all);
    }
    facts.remote = UHFS::IsRemote(volume.vRefNum);
    facts.shared = IsShared(volume.vRefNum);
    facts.fsID = UHFS::GetFSID(volume.vRefNum);
    facts.tooLargeForHFS = hfsCheck && CVolList::TooLargeForHFS(volume.vRefNum);
    return facts;
}

}  // namespace

// ---- the states of volumes

uint32_t CVolList::StateFlags(const tVolumeFacts& facts, bool hfsCheck)
{
    uint32_t flags = 0;
    // Starting up from a volume or running the program from it is no obstacle in the HFS check, so
    // these bits are left out there.
    if (!hfsCheck) {
        flags |= facts.startup ? kVolStartup : 0;
        flags |= facts.application ? kVolApplication : 0;
    }
    flags |= facts.remote ? kVolRemote : 0;
    flags |= facts.shared ? kVolShared : 0;
    // A High Sierra or audio CD signature outranks the file system ID, so such a disc gets its own
    // bit even when the ID says something else.
    uint16_t id = facts.fsID;
    if (facts.signature == kFSIDHighSierra || facts.signature == kFSIDAudioCD)
        id = facts.signature;
    switch (id) {
    // An ID of zero adds no bit, while an unlisted one makes the volume foreign.
    case 0: break;
    case kFSIDHighSierra: flags |= kVolHighSierra; break;
    case kFSIDISO9660: flags |= kVolISO; break;
    case kFSIDAudioCD: flags |= kVolAudioCD; break;
    case kFSID55DF: flags |= kVolFS55DF; break;
    case kFSID6375: flags |= kVolFS6375; break;
    default: flags |= kVolForeign; break;
    }
    // Added to whatever the switch has set and not in place of it, so an MFS volume with an
    // unlisted ID carries both bits.
    if (facts.signature == kSignatureMFS)
        flags |= kVolMFS;
    if (hfsCheck && facts.tooLargeForHFS)
        flags |= kVolTooLargeForHFS;
    return flags;
}

int16_t CVolList::RefusalIndex(uint32_t flags)
{
    // A network volume that is shared too is refused as a network volume; an MFS volume as MFS whatever
    // else its file system says.
    if ((flags & kVolShared) != 0 && (flags & kVolRemote) != 0 &&
        (flags & (kVolStartup | kVolApplication)) == 0)
        return 6;
    if ((flags & kVolMFS) != 0 && (flags & (kVolStartup | kVolApplication | kVolRemote | kVolShared |
                                            kVolISO | kVolHighSierra | kVolAudioCD)) == 0)
        return 14;
    // The first match in table order decides: a startup volume that is also remote gets 4, the
    // startup message, and not 6.
    for (const Refusal& refusal : kRefusals)
        if ((flags & refusal.flag) != 0)
            return refusal.flag == kVolHighSierra && (flags & kVolISO) != 0 ? 11 : refusal.index;
    return 0;
}

int16_t CVolList::StatusIndex(uint32_t flags)
{
    // The lowest set bit decides, not the order of kRefusals, and its number plus one is the
    // string index. Flags of 6 have bits 1 and 2 set and give index 2. A new flag therefore needs
    // its string at the matching place and kStatusBits raised.
    for (int16_t bit = 0; bit < kStatusBits; ++bit)
        if ((flags & (1u << bit)) != 0)
            return int16_t(bit + 1);
    return kUsableStatus;
}

bool CVolList::TooLargeForHFS(int16_t vRefNum)
{
    platform::VolumeInfo info;
    // Only HFS Plus volumes are measured; for the others, and for a volume that cannot be queried,
    // the answer is false.
    if (!UHFS::SystemSupportsHFSPlusAPI() || platform::GetVolume(vRefNum, info) != 0 ||
        info.fileSystem != "hfsplus")
        return false;
    tVolumeInfo counts;
    UHFS::GetVolumeInfo(vRefNum, counts);
    // Either limit is enough. Both are inclusive: 65520 files still fit and 65521 do not.
    return int64_t(info.totalBytes - info.freeBytes) > kHFSMaxUsedBytes || counts.fileCount > kHFSMaxFiles;
}

std::vector<tVolumeEntry> CVolList::ListVolumes(bool hfsCheck)
{
    std::vector<tVolume> volumes;
    UHFSExtras::GetVolumes(volumes, false);
    // Gathered before the loop, because finding the volume that holds a path means comparing all
    // mount points.
    const std::vector<platform::VolumeInfo> all = MountedVolumes(volumes);
    std::vector<tVolumeEntry> entries;
    for (const tVolume& volume : volumes) {
        const int64_t size = UHFS::GetVolumeSize(volume.vRefNum);
        // A volume whose size is reported as zero or less does not appear in the list.
        if (size > 0)
            entries.push_back({volume.vRefNum, size, StateFlags(FactsOf(volume, all, hfsCheck), hfsCheck)});
    }
    return entries;
}

CVolList::Columns CVolList::ColumnsFor(int width)
{
    // Up to a width of 380 nothing moves, since the first 50 beyond the narrowest row go to the
    // state. At 400 the extra is 20: the name gets 169, the size ends at 245 and the state starts
    // at 263.
    const int extra = std::max(0, width - kNarrowestRow - kStatusRoom);
    return Columns{kIconLeft, kNameLeft, kNameWidth + extra, kSizeEnd + extra, kStatusLeft + extra};
}

// ---- the list

CVolList::CVolList() = default;

CVolList::~CVolList() = default;

void CVolList::IVolList(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                        int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing)
{
    IArrayPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
    // The list is not filled here. UpdateList reads this flag when it runs, so a change made
    // before the first drawing still counts.
    fHFSCheck = false;
    SetDefaults(width, kRowHeight);
    SetSelectionFlags(kSelOnlyOne);
}

tVolumeEntry CVolList::GetEntry(int32_t row) const
{
    tVolumeEntry entry;
    const CArray* array = GetArray();
    // Rows count from 0 and array items from 1. A row out of range, or a list not yet filled,
    // gives a default entry.
    if (array != nullptr && row >= 0 && row < array->GetNumItems())
        array->GetArrayItem(&entry, row + 1);
    return entry;
}

int32_t CVolList::GetSelectedRow() const
{
    Point cell{0, 0};
    return GetSelect(true, &cell) ? cell.v : -1;
}

int16_t CVolList::CheckVolume(int32_t row, bool alert)
{
    const tVolumeEntry entry = GetEntry(row);
    // Any bit at all refuses the volume, and 0 is then returned in place of its reference number.
    if (entry.flags == 0)
        return entry.vRefNum;
    if (alert) {
        // The volume name has to be set before the error is posted, since the message takes it
        // from there.
        UMessenger::ParamText(TCFString(), UHFS::GetVolName(entry.vRefNum), TCFString(), TCFString());
        UMessenger::PostError(kRefusalStrings, RefusalIndex(entry.flags));
    }
    return 0;
}

int16_t CVolList::GetSelectedVolume(bool alert)
{
    const int32_t row = GetSelectedRow();
    return row >= 0 ? CheckVolume(row, alert) : 0;
}

int16_t CVolList::GetSelectedHFSVolume()
{
    const int32_t row = GetSelectedRow();
    if (row < 0)
        return 0;
    const tVolumeEntry entry = GetEntry(row);
    // Masks out the bits that do not hinder reading. A startup volume that is shared passes; one
    // that is also remote gives 0, without an alert.
    return (entry.flags & ~kHFSReadable) == 0 ? entry.vRefNum : 0;
}

void CVolList::UpdateList()
{
    // The selection is remembered by reference number, because a volume mounted or removed in the
    // meantime can shift the rows.
    const int32_t selectedRow = GetSelectedRow();
    const int16_t selected = selectedRow >= 0 ? GetEntry(selectedRow).vRefNum : 0;
    // The array is told only the size of an entry, so tVolumeEntry has to stay a plain structure
    // that can be copied as bytes.
    auto entries = std::make_unique<CArray>(int32_t(sizeof(tVolumeEntry)), 8);
    for (const tVolumeEntry& entry : ListVolumes(fHFSCheck))
        entries->Add(&entry);
    // Ownership of the new array passes to the pane here.
    SetArray(entries.release(), true);
    for (int32_t row = 0; row < GetArray()->GetNumItems(); ++row) {
        // If the selected volume is gone, no row matches and nothing is selected.
        if (selected != 0 && GetEntry(row).vRefNum == selected) {
            SelectCell(Point{int16_t(row), 0}, false, true);
            ScrollToSelection();
            break;
        }
    }
    Refresh();
}

void CVolList::SetInitialSelection(int16_t vRefNum)
{
    DeselectAll(true);
    // Before UpdateList has run there are no rows, and the call leaves nothing selected.
    const CArray* array = GetArray();
    if (array == nullptr)
        return;
    for (int32_t row = 0; row < array->GetNumItems(); ++row) {
        const tVolumeEntry entry = GetEntry(row);
        // Only usable volumes qualify. Zero accepts the first of them; a given volume that is
        // missing or refused leaves the list without a selection.
        if (entry.flags != 0 || (vRefNum != 0 && entry.vRefNum != vRefNum))
            continue;
        SelectCell(Point{int16_t(row), 0}, false, true);
        ScrollToSelection();
        return;
    }
}

void CVolList::Draw(Rect* area)
{
    // The first drawing only fills the list and relies on the Refresh in UpdateList for the next.
    // An empty list still has an array, so this does not repeat.
    if (GetArray() == nullptr) {
        UpdateList();
        return;
    }
    CArrayPane::Draw(area);
}

void CVolList::DrawCell(Point cell, const LongRect& rect)
{
    QPainter* painter = CurrentPainter();
    if (painter == nullptr)
        return;
    const tVolumeEntry entry = GetEntry(cell.v);
    const Columns at = ColumnsFor(int(rect.right - rect.left));
    platform::VolumeInfo info;
    if (platform::GetVolume(entry.vRefNum, info) == 0) {
        const TIconRef icon =
            UFWKIconServices::GetFileIcon(TFSSpec::FromPOSIXPath(info.mountPoint), nullptr, false);
        if (!icon.IsNull())
            icon.Icon().paint(
                painter, QRect(int(rect.left) + at.icon, int(rect.top) + kIconTop, kIconSize, kIconSize));
    }
    painter->setFont(GetTextFont());
    const QFontMetrics metrics(GetTextFont());
    const int baseline = int(rect.top) + kBaseline;
    const QString name = UHFS::GetVolName(entry.vRefNum).Ref();
    // Eliding in the middle keeps both ends of a long name, where similar names often differ.
    painter->drawText(QPoint(int(rect.left) + at.name, baseline),
                      metrics.elidedText(name, Qt::ElideMiddle, at.nameWidth));
    const QString size = BytesToSmartMBString(Int64(entry.size), true).Ref();
    // Text is drawn from its left edge, so its width is subtracted to align it right: a size 40
    // wide that ends at 225 starts at 185.
    painter->drawText(QPoint(int(rect.left) + at.sizeEnd - metrics.horizontalAdvance(size), baseline), size);
    painter->drawText(QPoint(int(rect.left) + at.status, baseline),
                      TCFString::Res(kStatusStrings, StatusIndex(entry.flags)).Ref());
}

TCFString CVolList::GetCellText(Point cell, int16_t) const
{
    const tVolumeEntry entry = GetEntry(cell.v);
    // One call to arg replaces all three places at once, so a volume name that contains %2 is not
    // filled in by mistake.
    return TCFString(QStringLiteral("%1, %2, %3")
                         .arg(UHFS::GetVolName(entry.vRefNum).Ref(),
                              BytesToSmartMBString(Int64(entry.size), true).Ref(),
                              TCFString::Res(kStatusStrings, StatusIndex(entry.flags)).Ref()));
}

// ---- the header

void CVolListHeader::IVolListHeader(CView* enclosure, int16_t width, int16_t height, int16_t hEncl,
                                    int16_t vEncl)
{
    IPane(enclosure, nullptr, width, height, hEncl, vEncl, kSizingStretch, kSizingKeepTop);
}

void CVolListHeader::Draw(Rect*)
{
    QPainter* painter = CurrentPainter();
    if (painter == nullptr)
        return;
    QFont font = painter->font();
    font.setPointSize(10);
    font.setBold(true);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    // Uses the header's own width, which has to match that of the rows for the titles to stand
    // above their columns.
    const CVolList::Columns at = CVolList::ColumnsFor(fWidth);
    const int baseline = kBaseline;
    painter->drawText(QPoint(at.name, baseline), TCFString::Res(CVolList::kHeaderStrings, kHeaderName).Ref());
    const QString size = TCFString::Res(CVolList::kHeaderStrings, kHeaderSize).Ref();
    painter->drawText(QPoint(at.sizeEnd - metrics.horizontalAdvance(size), baseline), size);
    painter->drawText(QPoint(at.status, baseline),
                      TCFString::Res(CVolList::kHeaderStrings, kHeaderState).Ref());
}
