#include "dvdcopy/ui/SourceFileTypes.h"

#include "core/types/TCFString.h"
#include "disc/UDiscImage.h"

namespace {

// The Open chooser's texts: its title, then the names of its kinds of file.
constexpr int16_t kChooserTexts = 8176;
constexpr int16_t kDiscImagesText = 2;
constexpr int16_t kVideoFoldersText = 3;

}  // namespace

LFileTypeList DiscImageFileTypes()
{
    QStringList suffixes;
    for (const std::string_view suffix : UDiscImage::OfferedDiskImageSuffixes())
        suffixes << QString::fromLatin1(suffix.data(), qsizetype(suffix.size()));
    return {FileTypeFilter{0, TCFString(kChooserTexts, kDiscImagesText).Ref(), suffixes, {}}};
}

LFileTypeList SourceFileTypes()
{
    LFileTypeList types = DiscImageFileTypes();
    // Folders are always listed; this kind hides the files, so that the folder to open is easy to see.
    types.push_back(FileTypeFilter{0, TCFString(kChooserTexts, kVideoFoldersText).Ref(), {}, {"VIDEO_TS"}});
    return types;
}
