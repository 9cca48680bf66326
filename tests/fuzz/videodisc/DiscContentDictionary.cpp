// A video project's disc content comes from its file: any property list must open as content or fail
// with a code, must never reach into the user's preferences, and content opened once must save and open
// again the same.
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCFDictionary.h"
#include "support/FuzzRequire.h"
#include "videodisc/disc/CDataMediaAssetList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CVeskoPrefs prefs(false);
    gPrefs = &prefs;
    CCFDictionary dictionary;
    if (CCFDictionary::CreateFromData(std::span<const uint8_t>(data, size), dictionary) != 0)
        return 0;
    const CVideoDiscSettings before = CVideoDiscSettings::FromPrefs();
    CDataMediaAssetList content;
    try {
        content.OpenFromDictionary(dictionary);
    } catch (const LException&) {
        FuzzRequire(CVideoDiscSettings::FromPrefs() == before);
        return 0;
    }
    FuzzRequire(CVideoDiscSettings::FromPrefs() == before);
    const CCFDictionary saved = content.CreateDictionary();
    CDataMediaAssetList again;
    again.OpenFromDictionary(saved);
    FuzzRequire(again.AssetList().GetNumItems() == content.AssetList().GetNumItems());
    FuzzRequire(again.AssetList().GetAssetListName() == content.AssetList().GetAssetListName());
    FuzzRequire(again.AssetList().GetMaxVideoBitRate() == content.AssetList().GetMaxVideoBitRate());
    FuzzRequire(again.GetProjectSettings() == content.GetProjectSettings());
    return 0;
}
