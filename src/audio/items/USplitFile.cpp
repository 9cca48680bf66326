#include "audio/items/USplitFile.h"

#include "audio/files/CSD2File.h"
#include "audio/items/CAiffFile.h"
#include "audio/items/CWaveFile.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"

#include <iterator>

namespace {

// The channel suffixes of the left and the right file, in the order they are tried.
struct SuffixPair {
    const char* left;
    const char* right;
};
constexpr SuffixPair kSuffixes[] = {{".1", ".2"}, {" 1", " 2"}, {"_1", "_2"},
                                    {".L", ".R"}, {" L", " R"}, {"_L", "_R"}};

TCFString WithoutEnd(const TCFString& text, int32_t count)
{
    return text.Substring(0, text.Length() - count);
}

// The partner's suffix in the letter case of the one `text` ends in: names here are told apart by case.
TCFString PartnerSuffix(const TCFString& text, const TCFString& found, const TCFString& partner)
{
    const TCFString own = text.Substring(text.Length() - found.Length(), found.Length());
    return own == found ? partner : partner.Lowercase();
}

}  // namespace

bool USplitFile::HasSplitName(const TFSSpec& file, TCFString& baseName, TCFString& extension, TFSSpec& left,
                              TFSSpec& right)
{
    const TCFString name = file.GetName();
    const auto partnerNamed = [&](const TCFString& partnerName) {
        return TFSSpec(file.GetVolume(), file.GetParentID(), partnerName);
    };
    // The pair is the file and the partner, in channel order; true when the partner exists.
    const auto pairWith = [&](const TCFString& partnerName, bool fileIsLeft) {
        const TFSSpec partner = partnerNamed(partnerName);
        left = fileIsLeft ? file : partner;
        right = fileIsLeft ? partner : file;
        return partner.Exists();
    };
    for (const SuffixPair& pair : kSuffixes) {
        const TCFString L(pair.left);
        const TCFString R(pair.right);
        // The channel suffix after the extension: Take.aif.L.
        if (name.HasSuffix(L) || name.HasSuffix(R)) {
            const bool isLeft = name.HasSuffix(L);
            const TCFString stem = WithoutEnd(name, (isLeft ? L : R).Length());
            baseName = stem.RemoveSuffix();
            extension = stem.Suffix();
            if (!baseName.IsEmpty() &&
                pairWith(baseName + extension + PartnerSuffix(name, isLeft ? L : R, isLeft ? R : L), isLeft))
                return true;
            continue;
        }
        // The channel suffix before the extension: Take.L.aif.
        extension = name.Suffix();
        const TCFString stem = WithoutEnd(name, extension.Length());
        if (stem.HasSuffix(L) || stem.HasSuffix(R)) {
            const bool isLeft = stem.HasSuffix(L);
            baseName = WithoutEnd(stem, (isLeft ? L : R).Length());
            if (!baseName.IsEmpty() &&
                pairWith(baseName + PartnerSuffix(stem, isLeft ? L : R, isLeft ? R : L) + extension, isLeft))
                return true;
        }
    }
    return false;
}

TCFString USplitFile::GetBaseName(const TCFString& name)
{
    for (const SuffixPair& pair : kSuffixes) {
        TCFString result;
        bool matched = false;
        for (const TCFString& suffix : {TCFString(pair.left), TCFString(pair.right)})
            if (!matched && name.HasSuffix(suffix)) {
                result = WithoutEnd(name, suffix.Length()).RemoveSuffix();
                matched = true;
            }
        const TCFString stem = name.RemoveSuffix();
        for (const TCFString& suffix : {TCFString(pair.left), TCFString(pair.right)})
            if (!matched && stem.HasSuffix(suffix)) {
                result = WithoutEnd(stem, suffix.Length());
                matched = true;
            }
        if (matched)
            return result.IsEmpty() ? name : result;
    }
    return name;
}

bool USplitFile::BelongsToSplitStereo(const TFSSpec& file)
{
    TCFString baseName, extension;
    TFSSpec left, right;
    return HasSplitName(file, baseName, extension, left, right) && IsMonoFile(left) && IsMonoFile(right);
}

bool USplitFile::IsMonoFile(const TFSSpec& file)
{
    // Split pairs are made of the files whose frames their items read as stored: AIFF, WAVE and Sound
    // Designer II files.
    const auto channels = [&]() -> int {
        CBigFile data(file, false);
        data.Open(kFileReadPermission);
        QelAIFFInfo info;
        std::vector<QelRegionRec> regions;
        std::vector<QelMarkerRec> markers;
        for (const DescribeSoundFile describe : {&CAiffFile::GetAIFFInfo, &CWaveFile::GetWaveInfo})
            try {
                if (describe(&data, info, regions, markers))
                    return info.channels;
            } catch (const LException&) {
                // Not of this kind.
            }
        return CSD2File::ReadCoreResources(file).channels;
    };
    try {
        return channels() == 1;
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}
