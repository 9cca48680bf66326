#include "authoring/menus/CVTSBuilder.h"

#include "authoring/ifo/VMGI.h"
#include "authoring/ifo/VTSI.h"
#include "authoring/menus/CSubpicture.h"
#include "authoring/menus/UDVDMenuFrame.h"
#include "authoring/menus/UDVDMenuSettings.h"
#include "authoring/nav/CXVMGI.h"
#include "authoring/themes/CPSFile.h"
#include "authoring/themes/CVeskoTheme.h"
#include "authoring/themes/UVeskoThemes.h"
#include "core/BitIO.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr size_t kSector = UNavPack::kPackSize;
constexpr int kFrameWidth = 720;
constexpr char kMenuVOBName[] = "VIDEO_TS.VOB";

int FrameHeight(bool pal)
{
    return pal ? 576 : 480;
}

std::string PathIn(const TFSSpec& folder, const std::string& name)
{
    return folder.GetPOSIXPath() + "/" + name;
}

void ThrowIfFailed(int32_t result)
{
    if (result != 0)
        LException::Throw(result);
}

// A page at the theme's size as a picture of the DVD frame.
QImage ToFrame(const QImage& page, bool pal, bool smooth)
{
    if (page.isNull())
        LException::Throw(kErrNilPointer);
    QImage frame = page.size() == QSize(kFrameWidth, FrameHeight(pal))
                       ? page
                       : page.scaled(kFrameWidth, FrameHeight(pal), Qt::IgnoreAspectRatio,
                                     smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    frame = frame.convertToFormat(QImage::Format_ARGB32);
    if (frame.isNull())
        LException::Throw(kErrNilPointer);
    return frame;
}

}  // namespace

void ChapterList::Clear(uint16_t header)
{
    fHeader = header;
    fCells.clear();
    fNextSector = 0;
}

void ChapterList::Append(uint32_t firstSector, uint32_t duration, uint32_t nextSector)
{
    if (fCells.size() >= kMaxCells)
        LException::Throw(kErrParam);
    fCells.push_back(Cell{firstSector, firstSector, uint32_t(UDVDMenu::kMenuPresentationTime), duration});
    fNextSector = nextSector;
}

std::vector<uint8_t> ExtractUnit(DVDUnitNS::DVDUnit& unit)
{
    std::vector<uint8_t> bytes(unit.GetLength());
    BitIO io(bytes);
    unit.Write(&io);
    return bytes;
}

void DumpBuffer(const TFSSpec& file, const void* data, size_t length)
{
    ThrowIfFailed(platform::WriteFileAtomically(
        file.GetPOSIXPath(), std::span<const uint8_t>(static_cast<const uint8_t*>(data), length)));
}

CVTSBuilder::CVTSBuilder(const TCFString& discTitle, std::vector<DVDMenuAsset*>& assets,
                         std::vector<CDVDTitleInfo>& titles, const TFSSpec& folder, int32_t menuKind,
                         int32_t options)
    : fTitles(titles), fDiscTitle(discTitle), fFolder(folder), fMenuKind(menuKind), fOptions(options),
      fAssets(assets)
{
    Prepare(UVeskoThemes::GetCurrentTheme());
}

CVTSBuilder::CVTSBuilder(const TCFString& discTitle, std::vector<DVDMenuAsset*>& assets,
                         std::vector<CDVDTitleInfo>& titles, const TFSSpec& folder, int32_t menuKind,
                         int32_t options, const CVeskoTheme* theme)
    : fTitles(titles), fDiscTitle(discTitle), fFolder(folder), fMenuKind(menuKind), fOptions(options),
      fAssets(assets)
{
    Prepare(theme);
}

CVTSBuilder::~CVTSBuilder() = default;

void CVTSBuilder::Prepare(const CVeskoTheme* theme)
{
    fTitleSetCount = int32_t(std::min<size_t>(std::min(fAssets.size(), fTitles.size()), kMaxTitleSets));
    if (!theme || !theme->GetFile())
        LException::Throw(kErrNilPointer);
    fTheme = theme;
    // The renderers compose from the document and never change it.
    fThemeFile = const_cast<CPSFile*>(theme->GetFile());
    fDisplayAspect =
        fThemeFile->GetDisplayAspectRatio() > 1.5 ? UDVDMenu::kMPEGAspect16x9 : UDVDMenu::kMPEGAspect4x3;
    fMenuMeasurements = theme->GetVideoMeasurements(TitleButtonsWanted(fTitleSetCount));

    try {
        fFrameBuffer.assign(kBufferSize, 0);
        fSubpictureBuffer.assign(kBufferSize, 0);
        fSectorBuffer.assign(kBufferSize, 0);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }

    if (fMenuKind == kBlankMenu)
        fOptions = (fOptions & ~(kChapterMenus | kSlideMenus | kSmartMusicMenus | kShufflePlay)) | kAutoPlay |
                   kPlayContinuously;
    if (fOptions & kSmartMusicMenus) {
        InitSongInfos();
        if (fSongs.empty())
            fOptions &= ~kSmartMusicMenus;
        else
            CreateSongInfoIndexes();
    }
}

int32_t CVTSBuilder::TitleButtonsWanted(int32_t items)
{
    const int32_t preference = UDVDMenu::GetDVDNumberOfTitleButtons();
    return preference >= 1 && preference <= UDVDMenu::kMaxTitleButtons ? preference : items;
}

bool CVTSBuilder::IsVTSName(const TCFString& name)
{
    const std::string text = name.Lowercase().UTF8();
    if (text.size() != 12)
        return false;
    const std::string extension = text.substr(8);
    static constexpr std::array<const char*, 5> kExtensions{".bup", ".ifo", ".nvd", ".nvi", ".vob"};
    if (std::none_of(kExtensions.begin(), kExtensions.end(), [&](const char* e) { return extension == e; }))
        return false;
    const auto digit = [&text](size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])) != 0; };
    return text.compare(0, 8, "video_ts") == 0 ||
           (text.compare(0, 4, "vts_") == 0 && digit(4) && digit(5) && text[6] == '_' && digit(7));
}

void CVTSBuilder::CleanFolder(const std::vector<std::string>& written)
{
    std::vector<platform::FolderEntry> entries;
    ThrowIfFailed(platform::ListFolder(fFolder.GetPOSIXPath(), entries));
    for (const platform::FolderEntry& entry : entries) {
        if (!IsVTSName(TCFString(entry.name)) ||
            std::find(written.begin(), written.end(), entry.name) != written.end())
            continue;
        const std::string path = PathIn(fFolder, entry.name);
        const bool titleVOB =
            std::any_of(fTitles.begin(), fTitles.begin() + fTitleSetCount,
                        [&path](const CDVDTitleInfo& t) { return t.vobFile.GetPOSIXPath() == path; });
        if (!titleVOB)
            ThrowIfFailed(platform::DeleteFile(path));
    }
}

void CVTSBuilder::ChainTitles()
{
    // The last title returns to the menu: starting over would leave the viewer no way back to it.
    for (int32_t i = 0; i < fTitleSetCount; ++i)
        fTitles[size_t(i)].nextTitle = i + 1 < fTitleSetCount ? i + 2 : 0;
}

namespace {

// The folder's files, each written aside through the one aside file; they take their own names together
// once all are written, and every one not yet renamed is removed when that does not happen.
class WorkFiles {
public:
    explicit WorkFiles(const TFSSpec& folder) : fFolder(folder) {}
    WorkFiles(const WorkFiles&) = delete;
    WorkFiles& operator=(const WorkFiles&) = delete;

    // A name that opens the new, empty file made for `name`.
    TFSSpec Add(const std::string& name)
    {
        auto aside = std::make_unique<platform::AsideFile>();
        ThrowIfFailed(aside->Create(PathIn(fFolder, name)));
        fFiles.emplace_back(name, std::move(aside));
        return TFSSpec::FromPOSIXPath(fFiles.back().second->OpenablePath());
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        Add(name);
        ThrowIfFailed(fFiles.back().second->Output().WriteAt(0, bytes));
    }
    // Gives every file its own name; answers the names.
    std::vector<std::string> Commit()
    {
        std::vector<std::string> names;
        for (auto& [name, aside] : fFiles) {
            ThrowIfFailed(aside->Commit());
            names.push_back(name);
        }
        fFiles.clear();
        return names;
    }

private:
    TFSSpec fFolder;
    std::vector<std::pair<std::string, std::unique_ptr<platform::AsideFile>>> fFiles;
};

}  // namespace

void CVTSBuilder::BuildVTS(bool pal)
{
    if (fTitleSetCount < 1 || fTitleSetCount > kMaxTitleSets)
        LException::Throw(kErrParam);
    // Checked before anything is written, so that a build that cannot be made loses nothing.
    if (fMenuKind != kBlankMenu && fMenuKind != kSubpictureHighlights && fMenuKind != kRenderedHighlights)
        LException::Throw(kErrParam);
    ThrowIfFailed(platform::MakeFolders(fFolder.GetPOSIXPath()));
    const bool menu = fMenuKind != kBlankMenu;
    if ((fOptions & kPlayContinuously) && menu)
        ChainTitles();

    ChapterList cells;
    fMenuPageKinds.clear();
    WorkFiles files(fFolder);
    const TFSSpec menuVOB = files.Add(kMenuVOBName);
    switch (fMenuKind) {
    case kBlankMenu: CreateBlankMenu(menuVOB, cells, pal); break;
    case kSubpictureHighlights: CreateSubHiliteMenu(menuVOB, cells, pal); break;
    default: CreateMainHiliteMenu(menuVOB, cells, pal); break;
    }

    CDVDTitleInfo menuInfo;
    UDVDTitleInfo::SetInfoFromVobFile(menuVOB, menuInfo);
    menuInfo.vobFile = TFSSpec::FromPOSIXPath(PathIn(fFolder, kMenuVOBName));
    menuInfo.widescreen = fDisplayAspect > UDVDMenu::kMPEGAspect4x3 ? 1 : 0;
    menuInfo.titleNumber = CDVDTitleInfo::kMenuTitleNumber;
    menuInfo.nextTitle = 100;
    menuInfo.linkTarget2 = 0;
    menuInfo.linkTarget3 = 100;
    menuInfo.menuReturnTitle = 0;
    for (CDVDChapterInfo& chapter : menuInfo.chapters)
        chapter.stillTime = 255;
    menuInfo.name = fDiscTitle;

    for (auto& [name, bytes] : InformationFiles(menuInfo))
        files.Write(name, bytes);
    // Only a finished folder replaces what an earlier build left.
    CleanFolder(files.Commit());
}

std::vector<std::pair<std::string, std::vector<uint8_t>>>
CVTSBuilder::InformationFiles(const CDVDTitleInfo& menuInfo) const
{
    const bool menu = fMenuKind != kBlankMenu;
    const int32_t firstPlay = (fOptions & kAutoPlay) && menu ? 1 : CXVMGI::kStartAtMenu;
    const bool smart = (fOptions & kSmartMusicMenus) != 0;
    const bool shuffle = (fOptions & kShufflePlay) != 0;
    const NavColours colours = UDVDMenu::GetDVDNavColours();

    // Assets beyond the 99th have no title set.
    const std::vector<CDVDTitleInfo> titles(fTitles.begin(), fTitles.begin() + fTitleSetCount);
    DVDUnitNS::VMGI vmgi(nullptr);
    std::vector<std::unique_ptr<DVDUnitNS::VTSI>> sets;
    for (int32_t n = 1; n <= fTitleSetCount; ++n)
        sets.push_back(std::make_unique<DVDUnitNS::VTSI>(nullptr, uint8_t(n)));
    CXVMGI(vmgi, menuInfo, fTitleSetCount, titles, firstPlay, fMenuKind, smart, shuffle,
           fSongIndexes.artistIds, fSongIndexes.albumIds, fSongIndexes.titleIds, fMenuPageKinds, colours);

    uint32_t sector = vmgi.mat.VMG_LAST_SECTOR + 1;
    for (int32_t n = 1; n <= fTitleSetCount; ++n) {
        vmgi.titles.items[size_t(n - 1)]->TT_VTS_START_SECTOR = sector;
        DVDUnitNS::VTSI& set = *sets[size_t(n - 1)];
        CXVTSI(set, vmgi, menuInfo, fTitleSetCount, titles, n, fMenuKind, smart, shuffle, colours);
        sector += set.mat.VTS_LAST_SECTOR + 1;
    }

    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    const std::vector<uint8_t> manager = ExtractUnit(vmgi);
    files.emplace_back("VIDEO_TS.IFO", manager);
    files.emplace_back("VIDEO_TS.BUP", manager);
    for (int32_t n = 1; n <= fTitleSetCount; ++n) {
        const std::vector<uint8_t> set = ExtractUnit(*sets[size_t(n - 1)]);
        char name[32];
        for (const char* extension : {".IFO", ".BUP"}) {
            std::snprintf(name, sizeof name, "VTS_%02d_0%s", int(n), extension);
            files.emplace_back(name, set);
        }
    }
    return files;
}

void CVTSBuilder::WriteMenuCell(CBigFile& vob, ChapterList& cells, bool pal, const QImage& picture,
                                const QImage* overlay, const HLInfo& buttons, uint32_t pageKind)
{
    const int64_t length = vob.GetLength();
    if (length % int64_t(kSector) != 0)
        LException::Throw(kErrParam);
    const uint32_t first = uint32_t(length / int64_t(kSector));

    const QImage frame = ToFrame(picture, pal, true);
    const uint32_t stillLength = UDVDMenu::GWorldToMPEG(frame, fFrameBuffer, pal, nullptr, 1, fDisplayAspect);
    if (stillLength == 0)
        LException::Throw(kErrNilPointer);

    uint32_t unitLength = 0;
    if (overlay) {
        SubpictureInfo info;
        CSubpicture::InitSubpictureInfo(info, pal);
        unitLength = CSubpicture::GWorldToSubpicture(ToFrame(*overlay, pal, false), info, fSubpictureBuffer);
    } else {
        unitLength = CSubpicture::CreateBlankSubpicture(fSubpictureBuffer, pal);
    }
    if (unitLength <= CSubpicture::kHeaderSize)
        LException::Throw(kErrParam);

    std::fill(fSectorBuffer.begin(), fSectorBuffer.end(), uint8_t(0));
    const std::span<uint8_t> out(fSectorBuffer);
    const auto at = [&](uint32_t sector) { return out.subspan(size_t(sector - first) * kSector); };
    int64_t scr = 0;
    uint32_t next = UDVDMenu::MuxSystemSector(at(first), first, scr);
    next = UDVDMenu::MuxVideoFrame(at(next), std::span<const uint8_t>(fFrameBuffer).first(stillLength), next,
                                   scr, UDVDMenu::kMenuPresentationTime);
    const uint32_t lastVideo = next - 1;
    next =
        UDVDMenu::MuxSPUFrame(at(next),
                              std::span<const uint8_t>(fSubpictureBuffer)
                                  .subspan(CSubpicture::kHeaderSize, unitLength - CSubpicture::kHeaderSize),
                              next, scr, UDVDMenu::kMenuPresentationTime);

    const int64_t frameTicks = UDVDMenu::MenuFrameDuration(pal);
    std::array<MediaInformationEntry, 2> table{};
    table[0].mFirstSector = int32_t(first);
    table[0].mSectorCount = int32_t(next - first);
    table[0].mReferenceEndSector[0] = int32_t(lastVideo);
    table[0].mLastVideoSector = int32_t(lastVideo);
    table[0].mVideoStart = UDVDMenu::kMenuPresentationTime;
    table[0].mVideoEnd = table[0].mSequenceEndTime = UDVDMenu::kMenuPresentationTime + frameTicks;
    table[0].mNavWork = int32_t((uint32_t(cells.Count()) + 1) << 16 | 1);
    table[1].mFirstSector = int32_t(next);
    table[1].mVideoStart = table[1].mVideoEnd =
        UDVDMenu::kMenuPresentationTime + UDVDMenu::MenuCellDuration(pal);
    UNavPack::GenerateNavPacks(
        table, pal, [&out](UNavPack::Pack pack) { std::copy(pack.begin(), pack.end(), out.begin()); },
        std::span<const HLInfo>(&buttons, 1), 0, UDVDMenu::GetDVDNavColours());

    vob.Write(out.data(), int32_t(size_t(next - first) * kSector), length);
    cells.Append(first, uint32_t(UDVDMenu::MenuCellDuration(pal)), next);
    fMenuPageKinds.push_back(pageKind);
}
