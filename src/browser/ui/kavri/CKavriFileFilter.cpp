/*
 * Finds what the recorder's player should open for a file, and accepts only files that have such a
 * target. The lookup tries the file's own name, then its folder, then a sibling, and the first
 * match wins. An invalid spec means no match.
 */
#include "browser/ui/kavri/CKavriFileFilter.h"

#include "core/Log.h"

#include <filesystem>

namespace {

constexpr const char* kPackageSuffix = ".kavri";

bool IsRecorderFile(const TCFString& name)
{
    return name.HasAnySuffix({".kavrir", ".kavrii", ".kavrip", ".kavri"});
}

// The file's name with another extension, in the file's folder.
TFSSpec Sibling(const std::filesystem::path& file, const std::string& extension)
{
    std::filesystem::path sibling = file;
    // Only the last extension is replaced: a.b.mpg gives a.b.kavrir.
    sibling.replace_extension(extension);
    return TFSSpec::FromPOSIXPath(sibling.string());
}

}  // namespace

ExportLauncher::DesktopApplication CKavriFileFilter::GetKavriPlayer()
{
    return ExportLauncher::FindDefaultApplication(kRecordingType);
}

bool CKavriFileFilter::FileAccepted(const TFSSpec& file, const FInfo&)
{
    return GetKavriPlayer().IsValid() && GetFileSpecForPlaying(file).IsValid();
}

TFSSpec CKavriFileFilter::GetFileSpecForPlaying(const TFSSpec& file)
{
    try {
        if (!file.IsValid())
            return {};
        if (IsRecorderFile(file.GetName()))
            return file;
        const std::filesystem::path path(file.GetPOSIXPath());
        const std::filesystem::path folder = path.parent_path();
        // Only the direct parent counts: Show.kavri/a.mpg yields Show.kavri, but
        // Show.kavri/sub/a.mpg does not match here.
        if (TCFString(folder.filename().string(), kCFStringEncodingUTF8).HasSuffix(TCFString(kPackageSuffix)))
            return TFSSpec::FromPOSIXPath(folder.string());
        const TFSSpec propertyList = Sibling(path, ".kavrir");
        if (propertyList.Exists())
            return propertyList;
    } catch (...) {
        LogCaught();
    }
    return {};
}
