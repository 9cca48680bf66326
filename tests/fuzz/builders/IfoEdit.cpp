// The information files of a volume from outside, as the IFO editor reads them before it patches cells
// (the input is the files, tests/support/InputFiles.h; a missing backup reads as its IFO). Any bytes give
// an editor or an error; every cell it lists is found again at its first sector, writing a cell back as
// it was read changes no byte, and every write lands inside its file.
#include "builders/dvdvideo/CIfoEdit.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include "support/FuzzRequire.h"
#include "support/InputFiles.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kNames[] = {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO",
                                  "VTS_01_0.BUP", "VTS_02_0.IFO", "VTS_02_0.BUP"};

class MemorySource : public IfoFileSource {
public:
    explicit MemorySource(InputFiles& files) : fFiles(files) {}

    int64_t GetLength(int32_t titleSet, bool bup, int32_t& startSector) override
    {
        startSector = -1;
        const std::vector<uint8_t>* file = Find(titleSet, bup);
        return file ? int64_t(file->size()) : 0;
    }

    void ReadAt(int32_t titleSet, bool bup, void* buffer, int32_t length, int64_t offset) override
    {
        const std::vector<uint8_t>& file = Existing(titleSet, bup);
        FuzzRequire(length >= 0 && offset >= 0 && offset + length <= int64_t(file.size()));
        std::memcpy(buffer, file.data() + offset, size_t(length));
    }

    void WriteAt(int32_t titleSet, bool bup, const void* buffer, int32_t length, int64_t offset) override
    {
        std::vector<uint8_t>& file = Existing(titleSet, bup);
        FuzzRequire(length >= 0 && offset >= 0 && offset + length <= int64_t(file.size()));
        std::memcpy(file.data() + offset, buffer, size_t(length));
    }

private:
    std::vector<uint8_t>* Find(int32_t titleSet, bool bup)
    {
        auto found = fFiles.find(CIfoEdit::IfoFileName(titleSet, bup));
        if (found == fFiles.end() && bup)
            found = fFiles.find(CIfoEdit::IfoFileName(titleSet, false));
        return found == fFiles.end() ? nullptr : &found->second;
    }

    std::vector<uint8_t>& Existing(int32_t titleSet, bool bup)
    {
        std::vector<uint8_t>* file = Find(titleSet, bup);
        if (!file)
            LException::Throw(kErrFileNotFound);
        return *file;
    }

    InputFiles& fFiles;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputFiles files = SplitInput({data, size}, kNames);
    const InputFiles read = files;
    CIfoEdit edit;
    try {
        edit.Specify(std::make_unique<MemorySource>(files));
    } catch (const LException&) {
        return 0;
    }
    FuzzRequire(edit.GetNumTitleSets() >= 0 && edit.GetNumTitleSets() <= CIfoEdit::kMaxTitleSets);
    const std::vector<DVDCellInfo>& cells = edit.GetCells();
    // Every lookup walks all cells, and a few kilobytes of chains can name a cell many thousand times:
    // the lookups are checked on at most 256 cells spread over the list.
    const size_t step = std::max<size_t>(1, cells.size() / 256);
    for (size_t i = 0; i < cells.size(); i += step) {
        const DVDCellInfo& cell = cells[i];
        FuzzRequire(cell.cell != nullptr);
        DVDCellInfo found;
        if (cell.firstSector <= cell.lastSector)
            FuzzRequire(edit.FindCellForSector(cell.firstSector, found) &&
                        found.firstSector <= cell.firstSector && cell.firstSector <= found.lastSector);
        FuzzRequire(edit.FindNextCellForSector(cell.firstSector, 0, found) &&
                    found.firstSector == cell.firstSector);
        FuzzRequire(edit.FindPreviousCellForSector(cell.firstSector, 0, found) &&
                    found.firstSector == cell.firstSector);
        edit.FindNextAlignedCellForSector(0, cell.firstSector, 1, found);
    }
    VTSTitleInfo title;
    for (int32_t index = 0; index < 256 && edit.GetIndVTSTitleInfo(index, title); ++index)
        FuzzRequire(title.titleSet >= 1 && title.titleSet <= CIfoEdit::kMaxTitleSets);
    for (size_t i = 0; i < cells.size() && i < 64; ++i) {
        try {
            edit.FlushCell(cells[i].cell);
        } catch (const LException&) {
            // A backup that differs there is left as it is.
        }
    }
    // A missing backup was served by its IFO, which then took both writes.
    FuzzRequire(files == read);
    return 0;
}
