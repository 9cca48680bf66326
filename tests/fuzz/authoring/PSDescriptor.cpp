// A text layer's descriptor from anywhere: looking up and skipping its items stays inside it, however
// deep it nests, and a failure is -50.
#include "authoring/themes/CPSDescriptor.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "support/FuzzRequire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CPSDescriptor descriptor(data, int32_t(size));
    try {
        char name[256];
        int32_t count = 0;
        descriptor.GetDictInfo(0, name, count);
        for (const char* key : {"Txt ", "AntA", "EngineData", "none"}) {
            uint32_t type = 0;
            int32_t pos = descriptor.GetDictElem(0, key, type);
            if (pos != 0x3F3F3F3F)
                descriptor.SkipItem(pos, type);
        }
        int32_t pos = 0;
        descriptor.SkipDict(pos);
    } catch (const LException& failure) {
        FuzzRequire(failure.GetErrorCode() == kErrParam);
    }
    return 0;
}
