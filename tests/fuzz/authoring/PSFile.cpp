// A layered image document from anywhere: reading it, decoding its pixels, composing its layers and
// reading its texts stay inside its bytes, and a failure is 'Fdmg' or 'nilP'.
#include "authoring/themes/CPSExternalLayerList.h"
#include "authoring/themes/CPSFile.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "support/FuzzRequire.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const CPSFile document(std::vector<uint8_t>(data, data + size), "fuzz.psd");
        TCFString value;
        document.GetTitle();
        document.GetStringForKey("id", value);
        document.GetDisplayAspectRatio();
        std::vector<int16_t> layers;
        int16_t items[1024];
        document.GetFolderItems(0, 7, 1024, items);
        for (int16_t i = 1; i <= document.GetLayerCount(); ++i) {
            layers.push_back(i);
            PSTextInfo text;
            try {
                document.GetTextLayerInfo(i, text);
            } catch (const LException& failure) {
                FuzzRequire(failure.GetErrorCode() == kErrFileDamaged);
            }
        }
        document.GetImageData();
        CPSExternalLayerList external;
        document.GetLayerListDataX(int16_t(layers.size()), layers.data(), &external);
    } catch (const LException& failure) {
        FuzzRequire(failure.GetErrorCode() == kErrFileDamaged || failure.GetErrorCode() == kErrNilPointer);
    }
    return 0;
}
