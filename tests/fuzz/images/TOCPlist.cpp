// The ".TOC.plist" of an audio CD's volume comes from whatever mounted it. Any bytes give a TOC or none;
// a TOC written back into a list in either format is read again unchanged, and any bytes read as a TOC
// give a disc id without fault.
#include "images/cd/UCDUtils.h"

#include "platform/Plist.h"
#include "support/FuzzRequire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UCDUtils::DiscIDOfTOC({data, size});
    std::vector<uint8_t> toc;
    if (!UCDUtils::TOCFromPlist({data, size}, toc))
        return 0;
    const uint32_t id = UCDUtils::DiscIDOfTOC(toc);
    platform::PlistDictionary list;
    list[UCDUtils::kTOCKey] = platform::PlistData(toc);
    for (const platform::PlistFormat format : {platform::PlistFormat::kXml, platform::PlistFormat::kBinary}) {
        std::vector<uint8_t> bytes;
        FuzzRequire(platform::WritePlist(list, format, bytes) == 0);
        std::vector<uint8_t> again;
        FuzzRequire(UCDUtils::TOCFromPlist(bytes, again) && again == toc &&
                    UCDUtils::DiscIDOfTOC(again) == id);
    }
    return 0;
}
