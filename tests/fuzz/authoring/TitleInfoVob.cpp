// A VOB read back to describe a title: whatever its navigation packs claim, the walk stays in the file
// and ends, refusing a damaged one as damaged, and a description it gives builds information files or is
// refused: as past a limit of the format, or as a layout that does not hold together.
#include "authoring/nav/CDVDTitleInfo.h"
#include "authoring/nav/CXVMGI.h"

#include "core/LException.h"
#include "media/streams/video/DVDUtils.h"
#include "platform/Errors.h"
#include "support/FuzzRequire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dvdutils::MemoryPackSource vob(std::span<const uint8_t>(data, size));
    CDVDTitleInfo title;
    try {
        UDVDTitleInfo::SetInfoFromVob(vob, title);
    } catch (const LException& failure) {
        FuzzRequire(failure.GetErrorCode() == kErrFileDamaged);
        return 0;
    }
    FuzzRequire(uint64_t(title.sectorCount) * dvdutils::kPackSize == size);
    FuzzRequire(title.vobuTimes.size() == title.vobuSectors.size() + 1);
    FuzzRequire(!title.chapters.empty());
    for (const CDVDChapterInfo& cell : title.chapters)
        FuzzRequire(cell.firstSector <= cell.lastVOBUSector && cell.lastSector < title.sectorCount);

    const std::vector<CDVDTitleInfo> titles{title};
    const std::vector<uint32_t> none;
    try {
        DVDUnitNS::VMGI vmgi(nullptr);
        CXVMGI(vmgi, title, 1, titles, CXVMGI::kStartAtMenu, 1, false, false, none, none, none, none);
        DVDUnitNS::VTSI vtsi(nullptr, 1);
        CXVTSI(vtsi, vmgi, title, 1, titles, 1, 1, false, false);
        FuzzRequire(vtsi.GetLength() % 2048 == 0);
    } catch (const LException& failure) {
        const int32_t code = failure.GetErrorCode();
        FuzzRequire(code == kErrParam || code == kErrFormatLimit || code == kErrAssertion);
    }
    return 0;
}
