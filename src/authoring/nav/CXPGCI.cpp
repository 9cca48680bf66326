/*
 * Fills a program chain of a DVD with its general information, its navigation commands and, where
 * it plays video, its program map and cells. Apart from first play, the Create methods start with
 * SetGI, then gather commands in a Commands object and store them together. The chains cooperate
 * through the player's general registers: one chain leaves a title, chapter or selector there, and
 * a dispatch chain reads it to choose what plays next. Links use computed chain numbers, so they
 * hold only while the manager's chains are appended in the order given in the header.
 */
#include "authoring/nav/CXPGCI.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "platform/Errors.h"

using namespace DVDUnitNS;

namespace {

// A title of more chapters than a program chain takes: its name and count, and what the user can do.
[[noreturn]] void FailTooManyChapters(const CDVDTitleInfo& title, int chapters)
{
    TCFString text =
        TCFString::CFPrintf("would have %d chapters, and a DVD title holds at most %d. Choose fewer "
                            "chapter markers, or split the movie.",
                            chapters, CXPGCI::kMaxCells);
    text =
        title.name.IsEmpty() ? TCFString("A title ") + text : QuotedName(title.name) + TCFString(" ") + text;
    LException::Throw(kErrFormatLimit, text);
}

constexpr uint32_t kFirstPlayUserOps = 0x01FFFFEF;
constexpr uint32_t kMenuPageUserOps = 0xC0;
constexpr uint8_t kInfiniteStill = 255;

// GPRM numbers.
enum Register : int {
    // CreatePGCIForFP loops from the first to the last of these to reset them, so they must stay
    // consecutive.
    kRegTitle = 0,
    kRegChapter = 1,
    kRegPage = 2,
    kRegSelector = 3,
    kRegSong = 4,
    kRegRandom = 5,
    kRegKindHigh = 6,
    kRegKindLow = 7
};

// Cuts the still off before narrowing it to a byte: 300 seconds become 255, the endless still,
// where a plain cast would give 44.
uint8_t StillTime(uint32_t seconds)
{
    return uint8_t(std::min<uint32_t>(seconds, kInfiniteStill));
}

}  // namespace

// The commands of one chain as they are made; stored only when the whole chain fits its table.
class CXPGCI::Commands {
public:
    // The reference is good until the next command joins the same list, as the vector may then
    // move its elements. Fill it at once and do not keep it.
    _NV_CMD& Pre() { return fPre.emplace_back(); }
    _NV_CMD& Post() { return fPost.emplace_back(); }
    _NV_CMD& Cell() { return fCell.emplace_back(); }
    // The number of the next pre-command, counting from 1, for GoTo targets.
    int NextLine() const { return int(fPre.size()) + 1; }
    _NV_CMD& PreAt(int line) { return fPre[size_t(line - 1)]; }

    // Writes the lists as one run: pre-commands, post-commands, cell commands. With 100, 3 and 1
    // of them, the post-commands start at index 100 and the cell command sits at 103. The limit
    // applies to the sum and is tested before the table is touched.
    void Store(PGC_CMDT& table) const
    {
        const size_t total = fPre.size() + fPost.size() + fCell.size();
        if (total > size_t(CXPGCI::kMaxCommands))
            LException::Throw(
                kErrFormatLimit,
                TCFString::CFPrintf("A menu of the disc would need %zu commands, and a DVD's program "
                                    "chain holds at most %d.",
                                    total, CXPGCI::kMaxCommands));
        table.PRE_CMD_COUNT = table.POST_CMD_COUNT = table.CELL_CMD_COUNT = 0;
        uint32_t index = 0;
        for (const auto* list : {&fPre, &fPost, &fCell}) {
            for (const _NV_CMD& cmd : *list) {
                CMD& unit = table.Command(index++);
                std::copy(cmd.bytes.begin(), cmd.bytes.end(), unit.CMD_BYTES);
            }
        }
        table.PRE_CMD_COUNT = uint16_t(fPre.size());
        table.POST_CMD_COUNT = uint16_t(fPost.size());
        table.CELL_CMD_COUNT = uint16_t(fCell.size());
    }

private:
    std::vector<_NV_CMD> fPre;
    std::vector<_NV_CMD> fPost;
    std::vector<_NV_CMD> fCell;
};

CXPGCI::CXPGCI(PGCI& pgci, const CDVDTitleInfo& titleInfo, int kind, int number, bool noCells,
               const NavColours& colours)
    : pgci(pgci), titleInfo(titleInfo), kind(kind), number(number), noCells(noCells), colours(colours)
{
}

// Sets the counts, play time, stream controls, next link and palette. With noCells the counts and
// time stay zero, which is how the chains made purely of commands are built. A manager menu page
// counts just the chapter its number names; the other kinds count the whole list.
void CXPGCI::SetGI()
{
    PGC_GI& gi = pgci.gi;
    uint32_t count = 0;
    uint64_t time = 0;
    uint64_t sectors = 0;
    if (!noCells) {
        if (kind == kManagerMenu) {
            if (number < 1 || number > titleInfo.ChapterCount())
                LException::Throw(kErrParam);
            const CDVDChapterInfo& chapter = titleInfo.chapters[size_t(number - 1)];
            count = 1;
            time = chapter.duration;
            sectors = uint64_t(chapter.lastSector) - chapter.firstSector + 1;
        } else {
            count = uint32_t(titleInfo.chapters.size());
            for (const CDVDChapterInfo& chapter : titleInfo.chapters) {
                time += chapter.duration;
                sectors += uint64_t(chapter.lastSector) - chapter.firstSector + 1;
            }
        }
    }
    // Tested before the count is narrowed to a byte, where 300 would pass as 44.
    if (count > uint32_t(kMaxCells))
        FailTooManyChapters(titleInfo, int(count));
    gi.cnt.PG_COUNT = gi.cnt.CELL_COUNT = uint8_t(count);
    gi.PGC_PB_TIME =
        UNavPack::SystemClockToPTime(uint32_t(std::min<uint64_t>(time, UINT32_MAX)), titleInfo.IsPAL());
    gi.PGC_UOP_CTL = 0;
    if (kind == kManagerMenu || kind == kTitle) {
        const int streams = std::clamp(titleInfo.audioStreamCount, 0, int(gi.astControls.kCount));
        for (int i = 0; i < streams; ++i) {
            gi.astControls[size_t(i)].AUDIO_AVAILABLE = 1;
            gi.astControls[size_t(i)].AUDIO_NUMBER = uint8_t(i);
        }
        if (titleInfo.hasSubpicture && sectors != 0)
            gi.spstControls[0].SPST_AVAILABLE = 1;
    }
    // A menu chain names itself as the next chain; a title chain names none and leaves through its
    // post-commands.
    gi.navigation.NEXT_PGCN = (kind == kManagerMenu || kind == kTitleSetMenu) ? uint16_t(number) : 0;
    if (count > 0)
        std::copy(colours.palette.begin(), colours.palette.end(), gi.palette.PGC_COLORS);
}

void CXPGCI::SetProgramMap(int count)
{
    pgci.programMap.entries.clear();
    for (int c = 1; c <= count; ++c)
        pgci.programMap.entries.push_back(uint8_t(c));
}

// One cell per chapter of the description, or chapter `number` alone for a menu page. A still time
// below 0 takes each chapter's own.
void CXPGCI::AddCells(int stillOverride, bool titleCells, int cellCommand)
{
    pgci.cellPlayback.items.clear();
    pgci.cellPositions.items.clear();
    size_t first = 0;
    size_t last = titleInfo.chapters.size();
    // A menu page passes a still of 255 and gets the one chapter of its number. SetGI has checked
    // that number by now, so it must run before this method.
    if (kind == kManagerMenu && stillOverride >= 0) {
        first = size_t(number - 1);
        last = first + 1;
    }
    if (last - first > size_t(kMaxCells))
        FailTooManyChapters(titleInfo, int(last - first));
    uint32_t previousVob = 0;
    for (size_t i = first; i < last; ++i) {
        const CDVDChapterInfo& chapter = titleInfo.chapters[i];
        auto cell = std::make_unique<C_PBI>(&pgci.cellPlayback);
        cell->C_PB_TIME = UNavPack::SystemClockToPTime(chapter.duration, titleInfo.IsPAL());
        cell->C_FIRST_VOBU_START_SECTOR = chapter.firstSector;
        cell->C_FIRST_ILVU_END_SECTOR = 0;
        cell->C_LAST_VOBU_START_SECTOR = chapter.lastVOBUSector;
        cell->C_LAST_VOBU_END_SECTOR = chapter.lastSector;
        const uint8_t still = stillOverride >= 0 ? uint8_t(stillOverride) : StillTime(chapter.stillTime);
        cell->category.C_STILL_TIME = still;
        // The high half is the VOB number and the low byte the cell: 0x00020003 is cell 3 of VOB
        // 2.
        const uint32_t vob = chapter.vobCellId >> 16;
        // A cell follows the last one without a break only in a title, within the same VOB, and
        // with no still or cell command to interrupt play. Cells in VOBs 1, 1 and 2 get the flags
        // 0, 1 and 0.
        const bool seamless = titleCells && vob == previousVob && still == 0 && cellCommand == 0;
        cell->category.C_SEAMLESS_PLAY = seamless;
        cell->category.C_STC_DISCONTINUITY = !seamless;
        cell->category.C_CMD_NUMBER = uint8_t(cellCommand);
        previousVob = vob;
        pgci.cellPlayback.items.push_back(std::move(cell));

        auto position = std::make_unique<C_POSI>(&pgci.cellPositions);
        // A menu page is addressed as a VOB of its own with one cell, so page 3 is VOB 3, cell 1,
        // whatever its vobCellId holds.
        if (kind == kManagerMenu && stillOverride >= 0) {
            position->C_VOB_ID = uint16_t(number);
            position->C_CELL_ID = 1;
        } else {
            position->C_VOB_ID = uint16_t(vob);
            position->C_CELL_ID = uint8_t(chapter.vobCellId);
        }
        pgci.cellPositions.items.push_back(std::move(position));
    }
}

// Resets the registers and jumps into the manager's menu chains. With 3 menu pages, first-play
// title 2 gives chain 5, that title's dispatch chain. This method skips SetGI, so it writes the
// zero counts and time itself.
void CXPGCI::CreatePGCIForFP(int firstPlay)
{
    Commands commands;
    for (int r = kRegTitle; r <= kRegKindLow; ++r)
        UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, r, r == kRegChapter || r == kRegPage ? 1 : 0);
    const int target = firstPlay == CDVDTitleInfo::kMenuTitleNumber ? 1 : MenuPages() + firstPlay;
    UDVDCmd::JumpSS(commands.Pre(), UDVDCmd::kManagerMenuPGC, 0, target);
    commands.Store(pgci.commands);
    pgci.gi.cnt.PG_COUNT = pgci.gi.cnt.CELL_COUNT = 0;
    pgci.gi.PGC_PB_TIME = UNavPack::SystemClockToPTime(0, titleInfo.IsPAL());
    pgci.gi.PGC_UOP_CTL = kFirstPlayUserOps;
}

void CXPGCI::CreatePGCIForMenuPage(int, int, uint32_t pageKind)
{
    SetGI();
    pgci.gi.PGC_UOP_CTL = kMenuPageUserOps;
    const int p = number;
    Commands commands;
    // Reaching page 1 ends a dispatch in progress: with the selector at 0, the next dispatch
    // counts as a fresh start.
    if (p == 1) {
        UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegSelector, 0);
        UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegRandom, 0);
    }
    // Entering page 1 walks on to the page last shown.
    if (p < MenuPages())
        UDVDCmd::CompareLink(commands.Pre(), UDVDCmd::kGreaterOrEqualValue, kRegPage, p + 1,
                             UDVDCmd::kLinkPGCN, p + 1, 0);
    // The rest runs only on the page that stays, since the link above leaves the chain. With 3
    // pages and GPRM2 at 3, page 1 links to 2 and page 2 to 3, which has no such test. To show
    // page 1 itself, GPRM2 must be lowered before entering it.
    UDVDCmd::SetSystem(commands.Pre(), UDVDCmd::kHighlightButton, 1, 0, 0);
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegPage, p);
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegKindHigh, int(pageKind >> 16));
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegKindLow, int(pageKind & 0xFFFF));
    UDVDCmd::Link(commands.Post(), UDVDCmd::kLinkPGCN, p, 0);
    commands.Store(pgci.commands);
    SetProgramMap(1);
    AddCells(kInfiniteStill, false, 0);
}

// Offers no choice: on entry it advances the title register and links to that title's dispatch
// chain. With 3 titles, the step after title 3 gives 4, which wraps to 1.
void CXPGCI::CreatePGCIForBlankMenu(int titleCount, int)
{
    SetGI();
    const int p = number;
    const int cells = titleInfo.ChapterCount();
    if (cells > kMaxCells)
        FailTooManyChapters(titleInfo, cells);
    Commands commands;
    if (p == 1) {
        UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegSelector, 0);
        UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegRandom, 0);
    }
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAddValue, kRegTitle, 1);
    UDVDCmd::CompareSet(commands.Pre(), UDVDCmd::kGreaterValue, kRegTitle, titleCount, UDVDCmd::kAssignValue,
                        kRegTitle, 1);
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegChapter, 1);
    // The register lies between 1 and titleCount here, so one of these links fires. From page 1,
    // title 2 goes to chain 3, which is its dispatch chain when there is a single menu page.
    for (int t = 1; t <= titleCount; ++t)
        UDVDCmd::CompareLink(commands.Pre(), UDVDCmd::kEqualValue, kRegTitle, t, UDVDCmd::kLinkPGCN, t + p,
                             0);
    for (int c = 1; c <= cells; ++c)
        UDVDCmd::CompareLink(commands.Pre(), UDVDCmd::kLessOrEqualValue, kRegPage, c, UDVDCmd::kLinkCN, c, 0);
    const int next = titleInfo.nextTitle;
    UDVDCmd::Link(commands.Post(), UDVDCmd::kLinkPGCN, next < 1 || next > titleCount ? 1 : next + 1, 0);
    commands.Store(pgci.commands);
    SetProgramMap(cells);
    AddCells(-1, false, 0);
    // The counts follow the cells written, should the menu video objects ever hold more than one.
    pgci.gi.cnt.PG_COUNT = pgci.gi.cnt.CELL_COUNT = uint8_t(cells);
}

// Picks a chapter of one title and jumps to it. A selector that already names the title means play
// has come back after a chapter, so the chapter advances or is drawn at random; otherwise this is
// a fresh start. Past cellCount it clears the state and links to endTarget. The GoTo targets are
// counted by hand: adding or removing a command means recounting them.
void CXPGCI::CreatePGCIForDispatch(int title, int mode, int cellCount, int endTarget)
{
    SetGI();
    Commands commands;
    const bool music = mode == -1;
    // Lines move up by one where a music title leaves out the chapter reset.
    const int nextChapter = music ? 5 : 6;
    const int randomTest = nextChapter + 1;
    const int rangeTest = randomTest + 2;
    const int play = rangeTest + 5;
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegTitle, title);
    UDVDCmd::CompareGoTo(commands.Pre(), UDVDCmd::kEqualValue, kRegSelector, title, nextChapter);
    if (!music)
        UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegChapter, 1);
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegSelector, title);
    UDVDCmd::GoTo(commands.Pre(), randomTest);
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAddValue, kRegChapter, 1);
    UDVDCmd::CompareGoTo(commands.Pre(), UDVDCmd::kEqualValue, kRegRandom, 0, rangeTest);
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kRandomValue, kRegChapter, cellCount);
    UDVDCmd::CompareGoTo(commands.Pre(), UDVDCmd::kLessOrEqualValue, kRegChapter, cellCount, play);
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegRandom, 0);
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegSelector, 0);
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegChapter, 1);
    UDVDCmd::Link(commands.Pre(), UDVDCmd::kLinkPGCN, endTarget, 0);
    UDVDCmd::JumpTT(commands.Pre(), title);
    commands.Store(pgci.commands);
}

// Turns a position in a song list into a title and chapter. The first chain of a list advances or
// draws the position; the later ones just search their share. A position beyond the share links to
// the next chain number, so a list's chains must be consecutive. A full first chain takes 10 + 1 +
// 36 * 3 + 2 = 121 of the 128 commands.
void CXPGCI::CreatePGCIForSmartDispatch(const std::vector<uint32_t>& songs, int32_t first, int32_t count,
                                        int32_t selector)
{
    SetGI();
    const int32_t n = int32_t(songs.size());
    if (first < 0 || count < 0 || count > kSongsPerChain || first + count > n)
        LException::Throw(kErrParam);
    Commands commands;
    if (first == 0) {
        // These ten commands rely on fixed lines: 4 advances, 5 tests random play, 8 tests the
        // range and 11 is the first line after them. A fresh start keeps the position already in
        // GPRM4.
        UDVDCmd::CompareGoTo(commands.Pre(), UDVDCmd::kEqualValue, kRegSelector, selector, 4);
        UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegSelector, selector);
        UDVDCmd::GoTo(commands.Pre(), 5);
        UDVDCmd::Set(commands.Pre(), UDVDCmd::kAddValue, kRegSong, 1);
        UDVDCmd::CompareGoTo(commands.Pre(), UDVDCmd::kEqualValue, kRegRandom, 0, 8);
        // Draws from 1 to GPRM7 and adds GPRM6, so the page kind serves as a song range: with 36
        // in both halves the draw falls in songs 37 to 72.
        UDVDCmd::Set(commands.Pre(), UDVDCmd::kRandomRegister, kRegSong, kRegKindLow);
        UDVDCmd::Set(commands.Pre(), UDVDCmd::kAddRegister, kRegSong, kRegKindHigh);
        UDVDCmd::CompareGoTo(commands.Pre(), UDVDCmd::kLessOrEqualValue, kRegSong, n, 11);
        UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegRandom, 0);
        UDVDCmd::SetLink(commands.Pre(), UDVDCmd::kAssignValue, kRegSelector, 0, UDVDCmd::kLinkPGCN, 1, 0);
    }
    if (first + count < n)
        UDVDCmd::CompareLink(commands.Pre(), UDVDCmd::kGreaterValue, kRegSong, first + count,
                             UDVDCmd::kLinkPGCN, number + 1, 0);
    for (int32_t i = first + 1; i <= first + count; ++i) {
        const uint32_t song = songs[size_t(i - 1)];
        const int nextSong = commands.NextLine() + 3;
        UDVDCmd::CompareGoTo(commands.Pre(), UDVDCmd::kGreaterValue, kRegSong, i, nextSong);
        UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegChapter, int(song & 0xFFFF));
        UDVDCmd::JumpTT(commands.Pre(), int(song >> 16));
    }
    // Reached when no song above took the position, as with an empty list: list play ends and page
    // 1 is shown.
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegRandom, 0);
    UDVDCmd::SetLink(commands.Pre(), UDVDCmd::kAssignValue, kRegSelector, 0, UDVDCmd::kLinkPGCN, 1, 0);
    commands.Store(pgci.commands);
}

// Continues whatever play the selector names. With 3 pages, 2 titles and 40 songs, title 2 goes to
// chain 5, and the lists, two chains each, start at 6, 8 and 10. An idle selector matches nothing
// and falls through to page 1.
void CXPGCI::CreatePGCIForCellDispatch(int titleCount, int, int songCount)
{
    SetGI();
    const int m = MenuPages();
    Commands commands;
    for (int t = 1; t <= titleCount; ++t)
        UDVDCmd::CompareLink(commands.Pre(), UDVDCmd::kEqualValue, kRegSelector, t, UDVDCmd::kLinkPGCN, m + t,
                             0);
    if (songCount > 0) {
        const int g = (songCount + kSongsPerChain - 1) / kSongsPerChain;
        for (int list = 0; list < 3; ++list)
            UDVDCmd::CompareLink(commands.Pre(), UDVDCmd::kEqualValue, kRegSelector, kSelectorByArtist + list,
                                 UDVDCmd::kLinkPGCN, m + titleCount + list * g + 1, 0);
    }
    UDVDCmd::SetLink(commands.Pre(), UDVDCmd::kAssignValue, kRegSelector, 0, UDVDCmd::kLinkPGCN, 1, 0);
    commands.Store(pgci.commands);
}

void CXPGCI::CreatePGCIForVTSM(int target)
{
    SetGI();
    Commands commands;
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegTitle, 0);
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegChapter, 0);
    UDVDCmd::JumpSS(commands.Pre(), UDVDCmd::kManagerMenuPGC, 0, target == 0 ? 1 : target);
    commands.Store(pgci.commands);
}

// Plays a title from the chapter in GPRM1, then hands over to the next title's dispatch chain or
// to page 1. The menu page count comes as a parameter because MenuPages() would count this title's
// own chapters here.
void CXPGCI::CreatePGCIForTitle(int titleCount, int title, int menuPages, int cellDispatch)
{
    SetGI();
    const int cells = titleInfo.ChapterCount();
    if (cells > kMaxCells)
        FailTooManyChapters(titleInfo, cells);
    Commands commands;
    UDVDCmd::Set(commands.Pre(), UDVDCmd::kAssignValue, kRegTitle, title);
    // The first c not below the register wins: chapter 3 fails against 1 and 2 and starts cell 3,
    // while 0 starts cell 1.
    for (int c = 1; c <= cells; ++c)
        UDVDCmd::CompareLink(commands.Pre(), UDVDCmd::kLessOrEqualValue, kRegChapter, c, UDVDCmd::kLinkCN, c,
                             0);
    UDVDCmd::Set(commands.Post(), UDVDCmd::kAssignValue, kRegChapter, 1);
    UDVDCmd::Set(commands.Post(), UDVDCmd::kAssignValue, kRegSelector, 0);
    const int next = titleInfo.nextTitle;
    UDVDCmd::CallSS(commands.Post(), UDVDCmd::kManagerMenuPGC, 1,
                    next >= 1 && next <= titleCount ? menuPages + next : 1);
    // This is cell command 1, the number AddCells puts in the cells below. After a cell the
    // dispatch decides what follows, so those cells are not marked seamless.
    if (cellDispatch > 0)
        UDVDCmd::CallSS(commands.Cell(), UDVDCmd::kManagerMenuPGC, 1, cellDispatch);
    commands.Store(pgci.commands);
    SetProgramMap(cells);
    AddCells(-1, true, cellDispatch > 0 ? 1 : 0);
}
