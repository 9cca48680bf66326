/*
 * Asks fontconfig for the installed fonts of a PostScript name and reads the family and style from
 * the first one listed. The library's objects are held with their destroy functions, so the early
 * returns free them too.
 */
#include "platform/FontNames.h"

#include "platform/Errors.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <mutex>

namespace platform {

int32_t FindFontByPostScriptName(const char* postScriptName, std::string& family, bool& bold, bool& italic)
{
    family.clear();
    bold = italic = false;
    if (!postScriptName || !*postScriptName)
        return kErrParam;
    // fontconfig's configuration is process-wide; it is loaded once and only read afterwards.
    static std::once_flag loaded;
    std::call_once(loaded, [] { FcInit(); });
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    // Listed fonts carry only the properties named here, so one read below must also be in this
    // set.
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr), FcObjectSetDestroy);
    if (!pattern || !objects)
        return kErrParam;
    FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName));
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()), FcFontSetDestroy);
    if (!fonts || fonts->nfont < 1)
        return kErrParam;
    FcPattern* font = fonts->fonts[0];
    FcChar8* name = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &name) != FcResultMatch || !name)
        return kErrParam;
    // The string belongs to the font set, so it is copied before the set is freed.
    family = reinterpret_cast<const char*>(name);
    // These defaults stand when the font lacks the property.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    // Weights above bold count as bold too, and oblique counts as italic.
    bold = weight >= FC_WEIGHT_BOLD;
    italic = slant != FC_SLANT_ROMAN;
    return 0;
}

}  // namespace platform
