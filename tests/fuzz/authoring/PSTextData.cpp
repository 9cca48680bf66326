// A text layer's engine data from anywhere: following paths and reading tokens stays inside them,
// however deep they nest, and a failure is -50.
#include "authoring/themes/CPSFile.h"
#include "authoring/themes/CPSTextData.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "support/FuzzRequire.h"

#include <cstdint>

// Follows two fixed paths from the root dictionary, one to a style's font size and fill colour and
// one to a font's name, then skips the whole root. The results are not compared with anything: an
// input passes if the calls return or throw the one accepted code.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CPSTextData text(data, int32_t(size));
    try {
        // Names travel as intptr_t so that they can share a path with array indexes such as
        // intptr_t(0); the number before the path counts its steps.
        const auto key = [](const char* name) { return reinterpret_cast<intptr_t>(name); };
        const int32_t root = text.GetRootDict();
        const int32_t dict = text.GetDictElem(root, "EngineDict");
        const int32_t style = text.GetNestedElem(dict, 5, key("StyleRun"), key("RunArray"), intptr_t(0),
                                                 key("StyleSheet"), key("StyleSheetData"));
        double size = 0;
        text.GetDouble(text.GetDictElem(style, "FontSize"), size);
        uint32_t argb = 0;
        CPSFile::GetColorFromDict(text, text.GetDictElem(style, "FillColor"), argb);
        const int32_t font = text.GetNestedElem(root, 3, key("ResourceDict"), key("FontSet"), intptr_t(0));
        char name[256];
        text.GetToken(text.GetDictElem(font, "Name"), name, 255);
        int32_t count = 0;
        text.SkipDict(root, count);
    } catch (const LException& failure) {
        FuzzRequire(failure.GetErrorCode() == kErrParam);
    }
    return 0;
}
