/*
 * Puts the photos of a disc's slideshows into ordinary folders on its data part, with a viewer and
 * a batch file to show them on Windows. AddSlideshowFiles drives the work: AddSlideshowPhotos
 * makes a root folder for each slideshow and returns the names used, and MakeSlideshowBatchFile
 * turns those names into commands. Folders and photos get names not yet taken in the builder,
 * while an existing batch file is replaced. A disc without slideshows gets none of this.
 */
#include "videodisc/disc/CVideoDisc.h"

#include "builders/CISOBuilder.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/Resources.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/disc/CVideoDiscBuilding.h"

#include <filesystem>
#include <system_error>
#include <utility>

using namespace videodisc;

namespace {

// Windows Latin-1 (code page 1252) for the characters it has beyond ISO Latin-1.
uint8_t CP1252Of(char16_t c)
{
    // These fill the range 0x80 to 0x9F, where the two character sets differ. The bytes 0x81,
    // 0x8D, 0x8F, 0x90 and 0x9D have no character in the code page and so no entry.
    static constexpr std::pair<char16_t, uint8_t> kExtra[] = {
        {u'\u20AC', 0x80}, {u'\u201A', 0x82}, {u'\u0192', 0x83}, {u'\u201E', 0x84}, {u'\u2026', 0x85},
        {u'\u2020', 0x86}, {u'\u2021', 0x87}, {u'\u02C6', 0x88}, {u'\u2030', 0x89}, {u'\u0160', 0x8A},
        {u'\u2039', 0x8B}, {u'\u0152', 0x8C}, {u'\u017D', 0x8E}, {u'\u2018', 0x91}, {u'\u2019', 0x92},
        {u'\u201C', 0x93}, {u'\u201D', 0x94}, {u'\u2022', 0x95}, {u'\u2013', 0x96}, {u'\u2014', 0x97},
        {u'\u02DC', 0x98}, {u'\u2122', 0x99}, {u'\u0161', 0x9A}, {u'\u203A', 0x9B}, {u'\u0153', 0x9C},
        {u'\u017E', 0x9E}, {u'\u0178', 0x9F}};
    // From 0xA0 up the code point is the byte: U+00E9 becomes 0xE9. The range 0x80 to 0x9F is left
    // out because there it means control characters.
    if (c >= 0xA0 && c <= 0xFF)
        return uint8_t(c);
    if (c >= 0x20 && c < 0x7F)
        return uint8_t(c);
    for (const auto& [unit, byte] : kExtra)
        if (unit == c)
            return byte;
    // Control characters and other scripts end here. The mapping goes by UTF-16 unit, so a
    // character made of a surrogate pair gives two underscores.
    return '_';
}

}  // namespace

// Any error from GetNodeInfo is taken to mean that the name is free. With "Holiday" and "Holiday
// 1" in the folder, the loop stops at "Holiday 2".
TCFString CreateUniqueISOBuilderName(CISOBuilder& builder, CISODir* dir, const TCFString& name)
{
    tISO9660Node node;
    if (builder.GetNodeInfo(dir, name, node) != kNoErr)
        return name;
    for (int32_t counter = 1;; ++counter) {
        const TCFString candidate = name + TCFString::CFPrintf(" %d", counter);
        if (builder.GetNodeInfo(dir, candidate, node) != kNoErr)
            return candidate;
    }
}
TFSSpec GetSlideShowAppSpec()
{
    for (const std::string& folder : platform::InstalledResourceFolders()) {
        std::error_code failure;
        const std::filesystem::path viewer = std::filesystem::path(folder) / kSlideShowApp;
        // The error_code form does not throw: a folder that cannot be looked into counts as one
        // without the viewer, and the search goes on. The first folder that has it wins.
        if (std::filesystem::exists(viewer, failure))
            return TFSSpec::FromPOSIXPath(viewer.string());
    }
    // The empty spec means "not found"; AddSlideshowFiles tests for it before adding the viewer.
    return TFSSpec();
}

std::vector<uint8_t> MakeSlideshowBatchFile(const std::vector<TCFString>& folders)
{
    // %CD% is expanded when the batch file runs, because the disc's drive letter is unknown while
    // it is being written.
    std::string text = "@echo off\r\n@cls\r\nset currentdir=%CD%\r\nstart";
    for (const TCFString& folder : folders) {
        text += " rundll32.exe %windir%\\System32\\shimgvw.dll,ImageView_Fullscreen \"%currentdir%\\";
        for (int32_t i = 0; i < folder.Length(); ++i) {
            const char16_t c = folder.CharacterAt(i);
            // Inside quotes only "%" and the quote itself still mean something to the interpreter; a
            // quote cannot be in a Windows name at all, and a line break would end the command.
            if (c == u'%')
                text += "%%";
            else if (c == u'"' || c == u'\r' || c == u'\n')
                text += c == u'"' ? '\'' : ' ';
            else
                text += char(CP1252Of(c));
        }
        text += "\"\r\n";
    }
    text += "@exit\r\n";
    return {text.begin(), text.end()};
}

std::vector<TCFString> CVideoDisc::AddSlideshowPhotos(CISOBuilder& builder)
{
    std::vector<TCFString> folders;
    VeskoMediaAssetList& list = *GetAssets(true);
    CISODir* root = builder.GetRoot();
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        auto* slideshow = dynamic_cast<VeskoMediaAssetSlideshow*>(list.GetNthAsset(i));
        if (!slideshow)
            continue;
        // The description is the user's text: it becomes one safe name in the root.
        const TCFString safe = slideshow->GetAssetDescription(1).HFSName(255);
        // A description that leaves no usable name falls back to "Slideshow". Two slideshows both
        // called "Holiday" get the folders "Holiday" and "Holiday 1", so their photos do not mix.
        const TCFString name =
            CreateUniqueISOBuilderName(builder, root, safe.IsEmpty() ? TCFString("Slideshow") : safe);
        CISODir* dir = AddFolder(builder, root, name);
        // The name actually given is recorded, not the description, since the batch file has to
        // lead to the folder as it was made.
        folders.push_back(name);
        for (int32_t s = 1; s <= slideshow->GetNumberOfItems(); ++s) {
            VeskoMediaAssetSinglePicture* slide = slideshow->GetNthSlide(s);
            const CFileInfo* info = slide ? slide->GetFileInfo() : nullptr;
            // A slide without file information is skipped, but its folder stays and is still
            // returned.
            if (!info)
                continue;
            const TFSSpec file = info->GetFSSpec();
            // Slides can come from different source folders and share a file name, so each is made
            // unique within its own folder.
            const TCFString fileName = CreateUniqueISOBuilderName(builder, dir, file.GetName());
            Check(builder.AddHFSNode(dir, file, &fileName, false));
        }
    }
    return folders;
}

void CVideoDisc::AddSlideshowFiles(CISOBuilder& builder)
{
    const std::vector<TCFString> folders = AddSlideshowPhotos(builder);
    if (folders.empty())
        return;
    const TFSSpec viewer = GetSlideShowAppSpec();
    // The viewer is optional: when it is not installed, the photos and the batch file still go
    // onto the disc.
    if (viewer.IsValid() && viewer.Exists())
        Check(builder.AddHFSNode(builder.GetRoot(), viewer, nullptr, true));
    const TCFString batName(kSlideshowBatApp);
    // Removed first so that the new file does not meet an old one of the same name. The result is
    // not looked at, as there may be nothing to remove.
    builder.Remove(builder.GetRoot(), batName);
    Check(builder.AddMemoryFile(builder.GetRoot(), batName, MakeSlideshowBatchFile(folders)));
}
