/*
 * Answers for a list row out of what the project saved: the constructor keeps the entry and the
 * last path, and the names, texts and saved keys are derived from those on each call.
 */
#include "videodisc/VeskoMediaAssetMissingMovie.h"

#include "core/types/CFTypes.h"

#include <utility>

namespace {

// No kind of its own is ever saved: the entry keeps the movie's.
constexpr int32_t kNoAssetKind = 0;

}  // namespace

VeskoMediaAssetMissingMovie::VeskoMediaAssetMissingMovie(CFDictionaryRef entry, std::string lastPath,
                                                         bool asked)
    : fEntry(entry), fLastPath(std::move(lastPath)), fAsked(asked)
{
    SetAssetType(kNoAssetKind);
}

void VeskoMediaAssetMissingMovie::GetMissingItemNames(std::vector<TCFString>& names) const
{
    if (!fAsked)
        names.push_back(GetFileName());
}

TCFString VeskoMediaAssetMissingMovie::GetFileName() const
{
    // "/Movies/a.mpg" gives "a.mpg"; a path without a slash is used whole.
    const size_t slash = fLastPath.rfind('/');
    return TCFString(slash == std::string::npos ? fLastPath : fLastPath.substr(slash + 1),
                     kCFStringEncodingUTF8);
}

void VeskoMediaAssetMissingMovie::Save(CFMutableDictionaryRef dictionary) const
{
    // The base class's Save is not called, so the kind set in the constructor never replaces the
    // one in the entry.
    CFDictionaryRef entry = fEntry.GetDictionaryRef();
    for (const TCFString& key : CFDictionaryGetKeys(entry))
        CFDictionarySetValue(dictionary, key, CFDictionaryGetValue(entry, key));
}

TCFString VeskoMediaAssetMissingMovie::GetAssetDescription(int32_t index) const
{
    CheckDescriptionIndex(index);
    TCFString text;
    CFArrayRef texts = nullptr;
    // Descriptions count from 1 and the array from 0: index 2 reads element 1. A short array or a
    // non-string element leaves the text empty.
    if (fEntry.GetArray(MediaAssetKeys::kDescriptions, texts) && index <= CFArrayGetCount(texts))
        if (CFStringRef saved = AsCFString(CFArrayGetValueAtIndex(texts, index - 1)))
            text = CFStringGetText(saved);
    // A title of blanks alone counts as none.
    return index == 1 && text.Ref().trimmed().isEmpty() ? GetFileName() : text;
}

TCFString VeskoMediaAssetMissingMovie::GetCellSummaryText() const
{
    return TCFString(missingmovietexts::kList, missingmovietexts::kRow).PlugParams(GetFileName());
}
