/*
 * Names the information file that an analysis read and resizes a title's lists, setting each count
 * from its list so that the two cannot drift apart.
 */
#include "dvdengine/reader/DvdCheckRecords.h"

#include <algorithm>

namespace dvdengine {

CString InformationFileName(const DvdCheckDisc& disc, int32_t titleSet)
{
    const bool backup =
        std::find(disc.fromBackup.begin(), disc.fromBackup.end(), titleSet) != disc.fromBackup.end();
    CString name;
    if (titleSet == 0)
        name = backup ? "VIDEO_TS.BUP" : "VIDEO_TS.IFO";
    else
        name.Format(backup ? "VTS_%02d_0.BUP" : "VTS_%02d_0.IFO", titleSet);
    return name;
}

int32_t SetTitleCells(DvdCheckTitle& title, int32_t n)
{
    title.cells.assign(n > 0 ? static_cast<size_t>(n) : 0, DvdCheckCell{});
    title.cellCount = static_cast<int32_t>(title.cells.size());
    // Returns the number asked for, which for a negative n differs from the stored count of 0.
    return n;
}

int32_t MoreTitleCells(DvdCheckTitle& title, int32_t n)
{
    if (title.cells.empty()) {
        SetTitleCells(title, n);
        return 0;
    }
    // The old count is the index of the first new cell: adding 2 to 3 cells returns 3. Growing the
    // list can move it, so references to its cells must not be kept across this call.
    const int32_t first = title.cellCount;
    if (n > 0) {
        title.cells.resize(title.cells.size() + static_cast<size_t>(n));
        title.cellCount = static_cast<int32_t>(title.cells.size());
    }
    return first;
}

void SetTitleChapter(DvdCheckTitle& title, int32_t n)
{
    title.chapters.assign(n > 0 ? static_cast<size_t>(n) : 0, 0);
    title.chapterCount = static_cast<int32_t>(title.chapters.size());
}

void SetTitleName(DvdCheckTitle& title, const char* text)
{
    // Cleared first, so an empty text also removes an earlier name.
    title.name = _bstr_t();
    if (text != nullptr && text[0] != 0)
        title.name = _bstr_t(text);
}

void DeleteTitle(DvdCheckTitle& title)
{
    title = DvdCheckTitle{};
}

}  // namespace dvdengine
