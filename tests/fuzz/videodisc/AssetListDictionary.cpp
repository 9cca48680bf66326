// A project's asset list comes from its file: any property list must read as a list or fail with a
// code, and a list read once must write and read again the same.
#include "core/LException.h"
#include "core/types/CCFDictionary.h"
#include "support/FuzzRequire.h"
#include "videodisc/VeskoMediaAssetList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CCFDictionary dictionary;
    if (CCFDictionary::CreateFromData(std::span<const uint8_t>(data, size), dictionary) != 0)
        return 0;
    VeskoMediaAssetList list;
    try {
        list.InitializeWithDictionary(dictionary.GetDictionaryRef());
    } catch (const LException&) {
        list.DisposeAllAssets();
        return 0;
    }
    CCFDictionary saved;
    list.Save(saved.GetMutableDictionaryRef(true));
    VeskoMediaAssetList again;
    again.InitializeWithDictionary(saved.GetDictionaryRef());
    FuzzRequire(again.GetNumItems() == list.GetNumItems());
    FuzzRequire(again.GetNumberOfMissingAssets() == list.GetNumberOfMissingAssets());
    FuzzRequire(again.GetAssetListName() == list.GetAssetListName());
    again.DisposeAllAssets();
    list.DisposeAllAssets();
    return 0;
}
