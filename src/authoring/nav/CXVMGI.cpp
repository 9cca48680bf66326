/*
 * Builds the manager's information of an authored DVD (CXVMGI) and the information of one title
 * set (CXVTSI), each in full from its constructor. CreateData checks the input, fills the tables
 * in order and then derives the sector addresses from the finished length. CXVMGI has to run
 * first: it appends the menu chains and a blank attribute entry per title, and CXVTSI reads the
 * chain count and completes its own entry. The program chains themselves are filled by CXPGCI.
 * Each title gets a title set of its own, with one title and one chain in it.
 */
#include "authoring/nav/CXVMGI.h"

#include "authoring/nav/CXPGCI.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <cstring>

using namespace DVDUnitNS;

namespace {

constexpr uint16_t kEnglish = 0x656E;
constexpr uint8_t kMenuExists = 0x80;
constexpr uint8_t kTitleMenu = 2;
constexpr uint8_t kRootMenu = 3;
constexpr uint8_t kTextCharacterSet = 0x11;
constexpr uint8_t kTextVolume = 0x30;
constexpr uint8_t kTextTitle = 0x30;
constexpr uint8_t kTextSecond = 0x8D;
constexpr uint8_t kTextVolumeThird = 0xB0;
constexpr uint8_t kTextTitleThird = 0xB2;
constexpr uint8_t kTitleTypeBase = 0x14;
constexpr uint8_t kTitleTypeShort = 0x03;
constexpr uint8_t kTitleTypeItems = 0x20;
constexpr uint32_t kMaxTextBytes = 255;
constexpr uint32_t kMaxTimeMapEntries = 2047;
constexpr uint32_t kNoSector = 0xFFFFFFFF;

template <size_t N>
void SetId(uint8_t (&field)[N], const char* text)
{
    // The field has a fixed width: a shorter text is padded with zeros, and one that fills it has
    // no terminator.
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(N, std::strlen(text)));
}

bool MenuKindIsKnown(int menuKind)
{
    return menuKind >= 0 && menuKind <= 2;
}

void CheckTitles(int titleCount, const std::vector<CDVDTitleInfo>& titles)
{
    if (titleCount < 1 || titleCount > CXVMGI::kMaxTitles || size_t(titleCount) != titles.size())
        LException::Throw(kErrParam);
}

uint64_t ChapterDuration(const CDVDTitleInfo& title)
{
    uint64_t total = 0;
    for (const CDVDChapterInfo& chapter : title.chapters)
        total += chapter.duration;
    return total;
}

// Lists one piece per chapter, so a chapter, a cell and an address entry correspond one to one.
// Menus and titles both use it.
void AddCellAddresses(C_ADT& table, const CDVDTitleInfo& info)
{
    table.C_ADT_VOB_COUNT = uint16_t(info.vobIdCount);
    for (const CDVDChapterInfo& chapter : info.chapters) {
        auto piece = std::make_unique<CPI>(&table);
        piece->CPI_VOB_ID = uint16_t(chapter.vobCellId >> 16);
        piece->CPI_CELL_ID = uint8_t(chapter.vobCellId);
        piece->CPI_START_SECTOR = chapter.firstSector;
        piece->CPI_END_SECTOR = chapter.lastSector;
        table.items.push_back(std::move(piece));
    }
}

// A new chain with its search pointer in a table of chains; the pointer is returned for its flags.
template <class Table>
std::pair<PGCI_SRP*, PGCI*> AppendChain(Table& table, uint8_t form)
{
    auto srp = std::make_unique<PGCI_SRP>(&table, form);
    auto pgci = std::make_unique<PGCI>(&table);
    // The plain pointers are taken before the moves, which leave srp and pgci empty. The table
    // owns both objects from then on.
    const std::pair<PGCI_SRP*, PGCI*> made(srp.get(), pgci.get());
    table.Append(std::move(srp), std::move(pgci));
    return made;
}

LU& AppendEnglishUnit(PGCI_UT& table)
{
    auto srp = std::make_unique<LU_SRP>(&table);
    srp->LU_LANGUAGE_CODE = kEnglish;
    srp->LU_MENU_EXISTENCE = kMenuExists;
    auto unit = std::make_unique<LU>(&table);
    LU& made = *unit;
    table.Append(std::move(srp), std::move(unit));
    return made;
}

// The text in ISO Latin-1, at most 255 bytes; false when it is empty or does not convert.
bool Latin1(const TCFString& text, std::string& out)
{
    if (text.IsEmpty())
        return false;
    char buffer[kMaxTextBytes + 1] = {};
    // The size passed is one less than the buffer's, so its last byte stays zero and the copy into
    // out finds an end.
    if (!text.CStringWithEncoding(int32_t(kMaxTextBytes), buffer, kCFStringEncodingISOLatin1) || !buffer[0])
        return false;
    out = buffer;
    return true;
}

void AddText(TXTDT& texts, const std::string& text, uint8_t code)
{
    texts.AddText(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), code);
}

// Adds nothing when the text is empty or does not convert. The names have a fallback instead, so
// each text title holds at least one entry.
void AddOptionalText(TXTDT& texts, const TCFString& text, uint8_t code)
{
    std::string converted;
    if (Latin1(text, converted))
        AddText(texts, converted, code);
}

}  // namespace

// Maps a description to the coded video fields. Sizes not listed fall to resolution 0, 720 by 480
// among them; 352 by 288 gives 3. CreateVTS_TMAPT later reads V_TV_SYSTEM to choose its clock, so
// this must have run before it.
void SetVideoAttributes(V_ATR& out, const CDVDTitleInfo& info)
{
    out.V_CODING_MODE = info.mpegVersion == 2 ? 1 : 0;
    out.V_TV_SYSTEM = info.IsPAL() ? 1 : 0;
    out.V_DISPLAY_RATIO = info.widescreen ? 3 : 0;
    out.V_DISPLAY_MODE = info.widescreen ? 0 : 3;
    out.V_CC_FIELD1 = out.V_CC_FIELD2 = info.hasClosedCaptions ? 1 : 0;
    const bool fullHeight = info.height == 480 || info.height == 576;
    if (info.width == 704 && fullHeight)
        out.V_RESOLUTION = 1;
    else if (info.width == 352 && fullHeight)
        out.V_RESOLUTION = 2;
    else if (info.width == 352 && (info.height == 240 || info.height == 288))
        out.V_RESOLUTION = 3;
    else
        out.V_RESOLUTION = 0;
    out.V_LETTERBOXED = 0;
}

CXVMGI::CXVMGI(VMGI& vmgi, const CDVDTitleInfo& menuInfo, int titleCount,
               const std::vector<CDVDTitleInfo>& titles, int firstPlay, int menuKind, bool songLists, bool,
               const std::vector<uint32_t>& byArtist, const std::vector<uint32_t>& byAlbum,
               const std::vector<uint32_t>& byTitle, const std::vector<uint32_t>& pageKinds,
               const NavColours& colours)
    : vmgi(vmgi), menuInfo(menuInfo), titleCount(titleCount), titles(titles), firstPlay(firstPlay),
      menuKind(menuKind), songLists(songLists), songsByArtist(byArtist), songsByAlbum(byAlbum),
      songsByTitle(byTitle), pageKinds(pageKinds), colours(colours)
{
    CreateData();
}

// The tables come first because the length in sectors depends on what they hold. Addresses taken
// from a length measured earlier would point to the wrong place once another table grew.
void CXVMGI::CreateData()
{
    CheckTitles(titleCount, titles);
    if (!MenuKindIsKnown(menuKind) || menuInfo.chapters.empty())
        LException::Throw(kErrParam);
    CreateVMGI_MAT();
    CreateTT_SRPT();
    CreateVMGM_PGCI_UT();
    CreateVTS_ATRT();
    CreateTXTDT_MG();
    CreateVMGM_C_ADT();
    vmgi.menuVobus.sectors = menuInfo.vobuSectors;
    const uint32_t sectors = vmgi.GetLength() / kIfoSectorSize;
    // The information is counted twice, before and after the menu video, for its backup copy. With
    // 10 sectors of information and 500 of video, the last sector is 519, the information ends at
    // 9 and the video starts at 10.
    vmgi.mat.VMG_LAST_SECTOR = menuInfo.sectorCount + 2 * sectors - 1;
    vmgi.mat.VMGI_LAST_SECTOR = sectors - 1;
    vmgi.mat.VMGM_VOBS_SECTOR = sectors;
}

void CXVMGI::CreateVMGI_MAT()
{
    VMGI_MAT& mat = vmgi.mat;
    SetId(mat.VMG_ID, "DVDVIDEO-VMG");
    mat.VMG_VERSION = 0x0011;
    mat.category.VMG_REGION_MASK = 0;
    mat.volumeSet.VOLUME_COUNT = 1;
    mat.volumeSet.VOLUME_NUMBER = 1;
    mat.volumeSet.SIDE_ID = 1;
    // Inside the reserved area that players check is zero.
    mat.VMG_FIELD_2E = 0;
    mat.VTS_COUNT = uint16_t(titleCount);
    SetId(mat.PROVIDER_ID, "DYRNA INC.");
    std::memset(mat.VMG_POS_CODE, 0, sizeof mat.VMG_POS_CODE);
    SetVideoAttributes(mat.menuVideo, menuInfo);
    mat.VMGM_AUDIO_COUNT = 0;
    mat.VMGM_SPST_COUNT = 1;
    CXPGCI(mat.firstPlay, menuInfo, CXPGCI::kFirstPlay, 0, true, colours)
        .CreatePGCIForFP(menuKind != 0 ? firstPlay : 0);
}

void CXVMGI::CreateTT_SRPT()
{
    TT_SRPT& table = vmgi.titles;
    table.TT_COUNT = uint16_t(titleCount);
    for (int i = 0; i < titleCount; ++i) {
        const CDVDTitleInfo& title = titles[size_t(i)];
        auto entry = std::make_unique<TT_SRP>(&table);
        entry->TT_PLAYBACK_TYPE = kTitleTypeBase;
        // The durations are in ticks of 90 kHz, so this marks titles shorter than one second. A
        // title of 89999 ticks gets 0x14 | 0x03 = 0x17, and 0x37 if it also has menu items.
        if (ChapterDuration(title) < 90000)
            entry->TT_PLAYBACK_TYPE |= kTitleTypeShort;
        if (title.menuItemCount > 0)
            entry->TT_PLAYBACK_TYPE |= kTitleTypeItems;
        entry->TT_ANGLE_COUNT = 1;
        entry->TT_PTT_COUNT = uint16_t(title.chapters.size());
        entry->TT_PARENTAL_MASK = 0;
        // Title i + 1 of the disc is title 1 of title set i + 1, which matches the single title
        // CXVTSI gives its set.
        entry->TT_VTS_NUMBER = uint8_t(i + 1);
        entry->TT_VTS_TITLE_NUMBER = 1;
        table.items.push_back(std::move(entry));
    }
}

// Appends the manager's chains in the order on which CXPGCI bases its link numbers: pages, title
// dispatches, song lists, cell dispatch. With 3 pages, 2 titles and 40 songs these are chains 1 to
// 3, 4 to 5, 6 to 11 and 12. Changing the order would send links to the wrong chains.
void CXVMGI::CreateVMGM_PGCI_UT()
{
    LU& unit = AppendEnglishUnit(vmgi.menus);
    const int pages = menuInfo.ChapterCount();
    for (int i = 0; i < pages; ++i) {
        auto [srp, pgci] = AppendChain(unit, PGCI_SRP::kMenuForm);
        // Page 1 alone is an entry chain, so the player's title menu key leads there; the other
        // pages are reached through links.
        srp->PGC_ENTRY = i == 0;
        srp->PGC_MENU_TYPE = i == 0 ? kTitleMenu : 0;
        CXPGCI builder(*pgci, menuInfo, CXPGCI::kManagerMenu, i + 1, false, colours);
        if (menuKind == 0)
            builder.CreatePGCIForBlankMenu(titleCount, 0);
        else
            builder.CreatePGCIForMenuPage(titleCount, 0,
                                          size_t(i) < pageKinds.size() ? pageKinds[size_t(i)] : 1);
    }
    for (int t = 1; t <= titleCount; ++t) {
        const CDVDTitleInfo& title = titles[size_t(t - 1)];
        auto [srp, pgci] = AppendChain(unit, PGCI_SRP::kMenuForm);
        const int mode = menuKind != 0 && title.hasSongMenu ? -1 : 1;
        const int next = title.nextTitle;
        // When the title is over, play moves to the next title's dispatch chain, or to page 1 if
        // the next number is out of range.
        const int end = next >= 1 && next <= titleCount ? pages + next : 1;
        CXPGCI(*pgci, menuInfo, CXPGCI::kManagerMenu, pages + t, true, colours)
            .CreatePGCIForDispatch(t, mode, title.ChapterCount(), end);
    }
    int songs = 0;
    if (songLists) {
        songs = int(songsByTitle.size());
        const int chains = (songs + CXPGCI::kSongsPerChain - 1) / CXPGCI::kSongsPerChain;
        const std::vector<uint32_t>* lists[] = {&songsByArtist, &songsByAlbum, &songsByTitle};
        for (int list = 0; list < 3; ++list) {
            // The lists hold the same songs in different orders. CreatePGCIForCellDispatch works
            // out where each list starts from one common chain count, so a list of another length
            // would shift the starts.
            if (lists[list]->size() != size_t(songs))
                LException::Throw(kErrParam);
            for (int g = 0; g < chains; ++g) {
                auto [srp, pgci] = AppendChain(unit, PGCI_SRP::kMenuForm);
                // With 40 songs, the first chain takes 36 from position 0 and the second takes 4
                // from position 36. GetCount already includes the chain just appended and so gives
                // its own number.
                const int first = g * CXPGCI::kSongsPerChain;
                CXPGCI(*pgci, menuInfo, CXPGCI::kManagerMenu, int(unit.GetCount()), true, colours)
                    .CreatePGCIForSmartDispatch(*lists[list], first,
                                                std::min(CXPGCI::kSongsPerChain, songs - first),
                                                CXPGCI::kSelectorByArtist + list);
            }
        }
    }
    auto [srp, pgci] = AppendChain(unit, PGCI_SRP::kMenuForm);
    CXPGCI(*pgci, menuInfo, CXPGCI::kManagerMenu, int(unit.GetCount()), true, colours)
        .CreatePGCIForCellDispatch(titleCount, 0, songs);
}

void CXVMGI::CreateVTS_ATRT()
{
    VTS_ATRT& table = vmgi.titleSetAttributes;
    table.VTS_ATRT_COUNT = uint16_t(titleCount);
    for (int i = 0; i < titleCount; ++i) {
        // The entry is a blank to be completed: CXVTSI::CompleteManager fills in the attributes,
        // and CXVTSI::CreateData throws if the entry for its title is missing.
        auto attributes = std::make_unique<VTS_ATR>(&table);
        attributes->category.VTS_APPLICATION_TYPE = 0;
        table.items.push_back(std::move(attributes));
    }
}

void CXVMGI::CreateTXTDT_MG()
{
    TXTDT_MG& texts = vmgi.textData;
    SetId(texts.TXTDT_ID, "TXTDT_MG-VMG");
    auto srp = std::make_unique<TXTDT_LU_SRP>(&texts);
    srp->TXTDT_LANGUAGE_CODE = kEnglish;
    srp->TXTDT_CHARACTER_SET = kTextCharacterSet;
    auto unit = std::make_unique<TXTDT_LU>(&texts);

    std::string text;
    // The first text title describes the volume, and those after it follow the disc's titles in
    // order, so this call must come before the loop.
    unit->AddTitle();
    AddText(unit->texts, Latin1(menuInfo.name, text) ? text : std::string("DVD Video"), kTextVolume);
    AddOptionalText(unit->texts, menuInfo.text2, kTextSecond);
    AddOptionalText(unit->texts, menuInfo.text3, kTextVolumeThird);
    for (int t = 1; t <= titleCount; ++t) {
        const CDVDTitleInfo& title = titles[size_t(t - 1)];
        unit->AddTitle();
        AddText(unit->texts, Latin1(title.name, text) ? text : "Title " + std::to_string(t), kTextTitle);
        AddOptionalText(unit->texts, title.text2, kTextSecond);
        AddOptionalText(unit->texts, title.text3, kTextTitleThird);
    }
    // AddLU takes plain pointers, so both objects are released to it here.
    texts.AddLU(srp.release(), unit.release());
}

void CXVMGI::CreateVMGM_C_ADT()
{
    AddCellAddresses(vmgi.menuCells, menuInfo);
}

// The title reference needs something valid to bind to even when titleNumber is out of range, so
// it falls back to menuInfo. CreateData then rejects such a number before a table is written.
CXVTSI::CXVTSI(VTSI& vtsi, VMGI& vmgi, const CDVDTitleInfo& menuInfo, int titleCount,
               const std::vector<CDVDTitleInfo>& titles, int titleNumber, int menuKind, bool, bool,
               const NavColours& colours)
    : vtsi(vtsi), vmgi(vmgi), menuInfo(menuInfo), titleCount(titleCount), titles(titles),
      titleNumber(titleNumber),
      title(titleNumber >= 1 && size_t(titleNumber) <= titles.size() ? titles[size_t(titleNumber - 1)]
                                                                     : menuInfo),
      menuKind(menuKind), colours(colours)
{
    CreateData();
}

void CXVTSI::CreateData()
{
    CheckTitles(titleCount, titles);
    // The last two tests require a manager that CXVMGI has already filled: its attribute entries
    // and its menu unit are used below.
    if (titleNumber < 1 || titleNumber > titleCount || !MenuKindIsKnown(menuKind) ||
        vmgi.titleSetAttributes.items.size() < size_t(titleNumber) || vmgi.menus.units.empty())
        LException::Throw(kErrParam);
    CreateVTSI_MAT();
    CreatePTT_SRPT();
    CreateVTS_PGCIT();
    CreateVTSM_PGCI_UT();
    CreateVTS_TMAPT();
    CreateVTS_C_ADT();
    vtsi.titleVobus.sectors = title.vobuSectors;
    const uint32_t sectors = vtsi.GetLength() / kIfoSectorSize;
    // The layout is that of the manager, with the title's video between the information and its
    // backup. The title set has no menu video, so its menu address is 0 and the title video
    // follows the information directly.
    vtsi.mat.VTS_LAST_SECTOR = title.sectorCount + 2 * sectors - 1;
    vtsi.mat.VTSI_LAST_SECTOR = sectors - 1;
    vtsi.mat.VTSM_VOBS_SECTOR = 0;
    vtsi.mat.VTSTT_VOBS_SECTOR = sectors;
    CompleteManager();
}

void CXVTSI::CreateVTSI_MAT()
{
    VTSI_MAT& mat = vtsi.mat;
    SetId(mat.VTS_ID, "DVDVIDEO-VTS");
    mat.VTS_VERSION = 0x0011;
    mat.category.VTS_APPLICATION_TYPE = 0;
    mat.VTSM_AUDIO_COUNT = 0;
    mat.VTSM_SPST_COUNT = 0;
    SetVideoAttributes(mat.titleVideo, title);
    // Clamped because the count indexes both the description's streams and the attribute table.
    const int streams = std::clamp(title.audioStreamCount, 0, int(CDVDTitleInfo::kMaxAudioStreams));
    mat.VTS_AUDIO_COUNT = uint16_t(streams);
    for (int i = 0; i < streams; ++i) {
        const CDVDAudioStream& stream = title.audioStreams[size_t(i)];
        AST_ATR& audio = mat.titleAudio[size_t(i)];
        audio.A_CODING_MODE = stream.coding;
        // Quantization and sample rate come from the stream for coding 4 alone. Codings 2 and 3
        // store 0 for both, and the others store quantization 3 with rate 0.
        if (stream.coding == 4) {
            audio.A_QUANTIZATION = stream.quantization;
            audio.A_SAMPLE_FREQUENCY = stream.sampleRateCode;
        } else if (stream.coding == 2 || stream.coding == 3) {
            audio.A_QUANTIZATION = 0;
            audio.A_SAMPLE_FREQUENCY = 0;
        } else {
            audio.A_QUANTIZATION = 3;
            audio.A_SAMPLE_FREQUENCY = 0;
        }
        audio.A_CHANNELS = stream.channels;
        // A language named in the attributes is what a player offers the viewer by.
        if (stream.language != 0) {
            audio.A_LANGUAGE_TYPE = 1;
            audio.A_LANGUAGE_CODE = stream.language;
        }
    }
    mat.VTS_SPST_COUNT = title.hasSubpicture ? 1 : 0;
}

void CXVTSI::CreatePTT_SRPT()
{
    PTT_SRPT& table = vtsi.partsOfTitle;
    table.PTT_TITLE_COUNT = 1;
    TTU& unit = *table.titles[0];
    unit.entries.clear();
    // Chapter c is program c of chain 1. This agrees with the program map of the title chain,
    // where program c starts at cell c.
    for (int c = 1; c <= title.ChapterCount(); ++c)
        unit.entries.push_back(PTT_ENTRY{1, uint8_t(c)});
}

void CXVTSI::CreateVTS_PGCIT()
{
    auto [srp, pgci] = AppendChain(vtsi.titleChains, PGCI_SRP::kTitleForm);
    srp->PGC_ENTRY = 1;
    srp->PGC_TITLE_NUMBER = 1;
    // The cell dispatch chain is the last one in the manager's menu unit, so the count is also its
    // number. 0 leaves the cells without a command, as for a title without menu items or a disc
    // with a blank menu.
    const int cellDispatch =
        menuKind != 0 && title.menuItemCount > 0 ? int(vmgi.menus.units[0]->GetCount()) : 0;
    CXPGCI(*pgci, title, CXPGCI::kTitle, 1, false, colours)
        .CreatePGCIForTitle(titleCount, titleNumber, menuInfo.ChapterCount(), cellDispatch);
}

// Gives the title set a root menu chain without cells, whose commands jump straight to a menu
// chain of the manager.
void CXVTSI::CreateVTSM_PGCI_UT()
{
    LU& unit = AppendEnglishUnit(vtsi.menus);
    auto [srp, pgci] = AppendChain(unit, PGCI_SRP::kMenuForm);
    srp->PGC_ENTRY = 1;
    srp->PGC_MENU_TYPE = kRootMenu;
    const int back = title.menuReturnTitle;
    CXPGCI(*pgci, title, CXPGCI::kTitleSetMenu, 1, true, colours)
        .CreatePGCIForVTSM(back >= 1 && back <= titleCount ? back + 1 : 1);
}

namespace {

// The title's own layout does not hold together: the map cannot be made, and the user hears why.
[[noreturn]] void FailTimeMap(const char* why)
{
    LException::Throw(kErrAssertion, TCFString("The title's time map could not be made: ") + TCFString(why) +
                                         TCFString(". Nothing was written."));
}

}  // namespace

// The time map of each title chain: an entry every time unit of the chain's play (one second, or as
// many as keep the map within its most entries), each the start sector of the VOBU that plays at that
// moment. The moments are walked in order through the chain's cells; an entry whose next moment lies
// outside its cell marks a discontinuity, as does the last.
void CXVTSI::CreateVTS_TMAPT()
{
    VTS_TMAPT& maps = vtsi.timeMaps;
    const std::vector<uint32_t>& sectors = title.vobuSectors;
    const std::vector<uint32_t>& times = title.vobuTimes;
    // A second of play is 90000 ticks for PAL. For NTSC it is 30 frames of 3003 ticks, or 90090,
    // so that entries keep step with the frame count.
    const int64_t secondTicks = vtsi.mat.titleVideo.V_TV_SYSTEM == 1 ? 90000 : 90090;
    for (const DVDUnitRef<PGCI>& chain : vtsi.titleChains.chains) {
        auto map = std::make_unique<VTS_TMAP>(&maps);
        VTS_TMAP& made = *map;
        maps.items.push_back(std::move(map));
        maps.TMAP_COUNT = uint16_t(maps.items.size());
        const auto& cells = chain->cellPlayback.items;
        const int64_t duration = UNavPack::PTimeToSystemClock(chain->gi.PGC_PB_TIME);
        // Too short a chain keeps its map, already added and counted, but without entries, so maps
        // and chains still correspond by position.
        if (cells.empty() || duration < secondTicks)
            continue;
        // VOBU i plays from times[i] up to times[i + 1], so there must be one time more than there
        // are sectors.
        if (times.size() != sectors.size() + 1)
            FailTimeMap("its video units' times and places do not pair up");
        // Whole seconds of play, and the fewest seconds a unit that keeps their entries within the most.
        const int64_t seconds = duration / secondTicks;
        // A chain of 5000 seconds fails with units of 1 and 2 seconds (5000 and 2500 entries) and
        // settles on 3, which gives 1666.
        int64_t unitSeconds = 1;
        while (seconds / unitSeconds > kMaxTimeMapEntries)
            ++unitSeconds;
        const int64_t entries = seconds / unitSeconds;
        const int64_t interval = secondTicks * unitSeconds;
        made.TMAP_TIME_UNIT = uint8_t(unitSeconds);

        // Turns a start sector into an index shared by sectors and times. Searching for a cell's
        // last VOBU from its first keeps it from lying before the first.
        const auto find = [&sectors](uint32_t sector, size_t from) {
            for (size_t i = from; i < sectors.size(); ++i) {
                if (sectors[i] == sector)
                    return i;
            }
            FailTimeMap("a cell begins where no video unit does");
        };
        // The cell walked, its first and last VOBUs, and the VOBU the moment has reached within it.
        size_t cell = 0;
        size_t firstVobu = find(cells[0]->C_FIRST_VOBU_START_SECTOR, 0);
        size_t lastVobu = find(cells[0]->C_LAST_VOBU_START_SECTOR, firstVobu);
        size_t vobu = firstVobu;
        const int64_t base = times[firstVobu];
        int64_t placed = 0;
        // Entry 1 stands for the moment one interval after the start, not for the start itself. A
        // chain of 10.5 seconds tries moments 1 to 11; the last lies past the final cell, so the
        // walk runs out of cells and stops with 10 entries.
        while (placed <= entries) {
            const int64_t moment = base + interval * (placed + 1);
            const int64_t cellStart = times[firstVobu];
            const int64_t cellEnd = times[lastVobu + 1];
            if (moment >= cellStart && moment < cellEnd) {
                // The index is kept from one moment to the next, so a cell's VOBUs are passed over
                // once, not searched again for each entry.
                while (vobu <= lastVobu && !(times[vobu] <= moment && moment < times[vobu + 1]))
                    ++vobu;
                if (vobu > lastVobu || sectors[vobu] == kNoSector)
                    FailTimeMap("a moment of a cell falls in no video unit of it");
                auto entry = std::make_unique<TMAP_ENT>(&made);
                entry->TMAP_SECTOR = sectors[vobu];
                // With an interval of 3 seconds and a cell ending at 10, the entry at 9 is marked,
                // because the next moment, 12, lies outside the cell.
                entry->TMAP_DISCONTINUITY = moment + interval < cellStart || moment + interval >= cellEnd;
                made.items.push_back(std::move(entry));
                ++placed;
                continue;
            }
            // The moment lies outside this cell, so the same moment is tried against the next one;
            // placed does not change.
            if (++cell >= cells.size())
                break;
            firstVobu = find(cells[cell]->C_FIRST_VOBU_START_SECTOR, 0);
            lastVobu = find(cells[cell]->C_LAST_VOBU_START_SECTOR, firstVobu);
            vobu = firstVobu;
        }
        if (!made.items.empty())
            made.items.back()->TMAP_DISCONTINUITY = 1;
        made.TMAP_ENTRY_COUNT = uint16_t(made.items.size());
    }
}

void CXVTSI::CreateVTS_C_ADT()
{
    AddCellAddresses(vtsi.titleCells, title);
}

// Copies this title set's category and attributes into its entry in the manager, so the two agree.
// The table is written to a zeroed buffer to get its exact bytes, and the block from byte 256 on,
// where the attributes start, is taken. It must run after CreateVTSI_MAT has set them.
void CXVTSI::CompleteManager()
{
    VTS_ATR& attributes = *vmgi.titleSetAttributes.items[size_t(titleNumber - 1)];
    attributes.category.VTS_APPLICATION_TYPE = vtsi.mat.category.VTS_APPLICATION_TYPE;
    std::vector<uint8_t> bytes(kIfoSectorSize, 0);
    BitIO io(bytes);
    vtsi.mat.Write(&io);
    std::memcpy(attributes.VTS_ATTRIBUTES, bytes.data() + 256, sizeof attributes.VTS_ATTRIBUTES);
}
