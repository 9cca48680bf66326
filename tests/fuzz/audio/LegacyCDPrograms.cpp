// A legacy CD programs file from disk: whatever its resources hold, reading a disc it lists answers the
// titles or one of the failures a damaged or foreign file gives, and never reads past a resource.
#include "audio/sources/CCDRemote.h"
#include "audio/sources/CCIDBRemote.h"
#include "core/LException.h"
#include "core/types/Formatting.h"
#include "platform/Errors.h"
#include "platform/Resources.h"

#include "support/FuzzRequire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    // The disc of the index's first entry, when there is one, else a disc of no entry.
    uint32_t id = 0x0C'29'17'2D;
    platform::ResourceMap map;
    if (platform::ResourceMap::Parse(bytes, map) == kNoErr)
        if (const platform::Resource* index = map.Get(platform::MakeResType("IndX"), CCDRemote::kIndexID);
            index && index->data.size() >= 10) {
            const uint8_t* key = index->data.data() + 4;
            id = uint32_t(key[0]) << 24 | uint32_t(BCD2Decimal(key[1])) << 16 |
                 uint32_t(BCD2Decimal(key[2])) << 8 | BCD2Decimal(key[3]);
        }
    tTitleLists lists(CTOC::kMaxTracks);
    try {
        CCDRemote::ReadPrograms(bytes, id, lists);
        FuzzRequire(lists.titles.size() == size_t(CTOC::kMaxTracks) + 1);
    } catch (const LException& failure) {
        const int32_t code = failure.GetErrorCode();
        FuzzRequire(code == 1 || code == CCDRemote::kErrNoIndex || code == CCIDBRemote::kErrDiscUnknown ||
                    code == kErrParam || code == kErrResourceMapDamaged);
    }
    for (int32_t j = 0; j < 4; ++j)
        try {
            (void)CCDRemote::XGetIndString(bytes, j);
        } catch (const LException& failure) {
            FuzzRequire(failure.GetErrorCode() == kErrParam);
        }
    return 0;
}
