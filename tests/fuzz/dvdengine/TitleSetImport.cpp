// The compiler's import of a whole source volume, its video manager and every title set, from a VIDEO_TS
// folder's information files (tests/support/InputFiles.h); without VIDEO_TS.IFO the title sets alone, as
// a title-set-only source is imported. Whatever they hold, the import gives a build error or a model; a
// title taken out of it is refused with a build error only when its title set is missing, and holds only
// that title's chains and the VOBUs of their cells.
#include "dvdengine/DVDStorage.h"
#include "dvdengine/compiler/DVD.h"

#include "support/FuzzRequire.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <set>

using namespace dvdengine;

namespace {

constexpr const char* kNames[] = {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO",
                                  "VTS_01_0.BUP", "VTS_02_0.IFO", "VTS_02_0.BUP"};

void CheckTitle(const CDVD& dvd, uint32_t title)
{
    uint32_t inSet = 0;
    const uint32_t set = dvd.GetVTS(title, &inSet);
    for (const bool all : {true, false}) {
        CDVDATR attributes;
        std::unique_ptr<CPGCI_LU> chains;
        try {
            chains = dvd.ExtractTitle(title, attributes, all, 0);
        } catch (const CDVDBuildError&) {
            FuzzRequire(dvd.GetVTSI(set) == nullptr);
            continue;
        }
        if (!chains)
            continue;
        FuzzRequire(dvd.GetVTSI(set) != nullptr);
        std::set<std::pair<uint16_t, uint8_t>> cells;
        for (const auto& chain : chains->pgcs) {
            FuzzRequire(chain->titleNumber == inSet);
            for (const CC_PBI& cell : chain->pgc.cells)
                cells.insert({cell.vobId, cell.cellId});
        }
        BulkAlloc alloc;
        for (CVOBUExt* node = dvd.GetTitleVobuList(chains.get(), title, alloc); node; node = node->Next())
            FuzzRequire(cells.count({node->vobId, node->cellId}) == 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const auto where = folder / "VIDEO_TS";
    const InputFiles files = WriteInput(where, {data, size}, kNames);
    TComPtr<IStorage> storage(new DVDStorage(_bstr_t((where.string() + "/").c_str()), false));
    CDVD dvd;
    try {
        dvd.Import(storage.Get(), files.count("VIDEO_TS.IFO") == 0);
    } catch (const CDVDBuildError&) {
        return 0;
    }
    for (uint32_t title = 0; title <= dvd.GetTitleCount() + 1 && title < 40; ++title)
        CheckTitle(dvd, title);
    return 0;
}
