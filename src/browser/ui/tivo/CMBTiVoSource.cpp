/*
 * Lists the recordings in one folder and takes their titles and tooltips from the files' own
 * headers. The folder comes from another program's preference, and the base class does the
 * listing, calling back here to pick the files. Headers are opened when a title or tooltip first
 * needs them and then remembered until the next CheckForUpdate.
 */
#include "browser/ui/tivo/CMBTiVoSource.h"

#include "browser/libraries/LibraryFile.h"
#include "browser/readers/CMediaReaderTivoFile.h"
#include "browser/ui/sources/MediaBrowserTexts.h"
#include "core/Log.h"
#include "core/types/UTimeConversion.h"
#include "media/convert/probe/CFileInfo.h"

#include <algorithm>

namespace {

// Files of these types are passed over before IsTivoFile is asked.
constexpr uint32_t kNotRecordingTypes[] = {platform::FourCharCode("APPA"), platform::FourCharCode("APPC"),
                                           platform::FourCharCode("APPE"), platform::FourCharCode("APPL"),
                                           platform::FourCharCode("TEXT")};

}  // namespace

// The base starts with an empty folder because its constructor cannot reach this class's
// overrides. The real root is set here, where CheckForUpdate runs as this class defines it.
CMBTiVoSource::CMBTiVoSource(const TFSSpec& folder) : CFolderSource(TFSSpec(), 0)
{
    SetRoot(folder);
    CheckForUpdate();
}

// An empty spec is the one answer for every failure: no preference, a value that is not text, an
// empty path, a path that is no folder, or an exception.
TFSSpec CMBTiVoSource::GetTiVoFolder()
{
    try {
        const auto stored = LibraryFile::OtherProgramPreference(kPreferencesDomain, kFolderPreference);
        if (!stored || !stored->String() || stored->String()->empty())
            return {};
        const TFSSpec folder = TFSSpec::FromPOSIXPath(*stored->String());
        return folder.IsFolder() ? folder : TFSSpec();
    } catch (...) {
        LogCaught();
        return {};
    }
}

TIconRef CMBTiVoSource::GetSourceIconS()
{
    static const TIconRef icon(TCFString("MediaBrowserTiVo.svg"), TCFString("icons"));
    return icon;
}

void CMBTiVoSource::CheckForUpdate()
{
    // Cleared before the folder is read again, so that no item answers with a description from the
    // earlier reading. References handed out by Description end here.
    fDescriptions.clear();
    CFolderSource::CheckForUpdate();
}

void CMBTiVoSource::ReadAndFilterFolder(const TFSSpec& folder, bool, std::vector<TFSSpec>& out)
{
    for (const TFSSpec& item : ResolvedFolderContents(folder)) {
        // Inside the loop, so a file that fails costs only itself and the rest are still listed.
        try {
            if (item.IsFolder())
                continue;
            const uint32_t type = item.GetFileType();
            if (std::find(std::begin(kNotRecordingTypes), std::end(kNotRecordingTypes), type) !=
                std::end(kNotRecordingTypes))
                continue;
            if (item.GetName().HasAnySuffix({".kavrir", ".kavrii", ".kavrip", ".txt", ".xml"}))
                continue;
            if (CMediaReaderTivoFile::IsTivoFile(item, true))
                out.push_back(item);
        } catch (...) {
            LogCaught();
            // Gone since the listing.
        }
    }
}

// A failure is remembered as well, as an empty optional, so an unreadable file is not opened again
// for each title or tooltip. The reference stays valid while other items are added, since a
// std::map does not move its elements.
const std::optional<CMediaReaderContentDescription>& CMBTiVoSource::Description(Int64 item)
{
    const auto known = fDescriptions.find(item);
    if (known != fDescriptions.end())
        return known->second;
    std::optional<CMediaReaderContentDescription> description;
    const TFSSpec file = GetFSSpecForID(item);
    if (file.IsValid()) {
        try {
            CMediaReaderTivoFile reader(file);
            reader.Open();
            CMediaReaderContentDescription read;
            // Copied only after a successful read, so an exception before this point leaves the
            // description empty.
            if (reader.IsOpen() && reader.GetMediaReaderContentDescription(read))
                description = read;
            reader.Close();
        } catch (...) {
            LogCaught();
            // A header that does not parse has no description.
        }
    }
    return fDescriptions.emplace(item, description).first->second;
}

// An empty title in the header counts as none, and the base's title is used.
TCFString CMBTiVoSource::GetItemTitle(Int64 item)
{
    const auto& description = Description(item);
    if (description && !description->title.IsEmpty())
        return description->title;
    return CFolderSource::GetItemTitle(item);
}

TCFString CMBTiVoSource::GetItemTitle2(Int64 item)
{
    const auto& description = Description(item);
    return description ? description->episodeTitle : TCFString();
}

TCFString CMBTiVoSource::GetTooltipForItem(Int64 item)
{
    using namespace mediabrowsertexts;
    const TCFString space(" ");
    const TCFString newline("\n");
    const auto label = [](int16_t index) { return TCFString::Res(kToolTips, index); };
    // The base is asked by name, since this class's own GetItemTitle would give the header's
    // title.
    const TCFString fileName = CFolderSource::GetItemTitle(item);
    const auto& description = Description(item);
    TCFString tip;
    if (!description) {
        tip = label(kTipFile) + space + fileName;
    } else {
        // The first line is the title or, without one, the file name; episode and description add
        // lines only when they have text.
        tip = description->title.IsEmpty() ? label(kTipFile) + space + fileName
                                           : label(kTipTitle) + space + description->title;
        if (!description->episodeTitle.IsEmpty())
            tip += newline + label(kTipEpisode) + space + description->episodeTitle;
        if (!description->description.IsEmpty())
            tip += newline + label(kTipDescription) + space + description->description;
    }
    const TFSSpec file = GetFSSpecForID(item);
    // The probe has its own try, so a failure here keeps the text gathered so far.
    try {
        if (file.IsValid()) {
            const CFileInfo info(file);
            if (info.IsValid()) {
                // The cast drops fractions: a length of 90.9 seconds is shown as 90.
                const TCFString length =
                    UTimeConversion::SecondsToString(int32_t(info.GetDuration() / kTicksPerSecond));
                tip += label(kTipLengthVideoSound)
                           .PlugParams(length, info.GetVideoFormatDescription(),
                                       info.GetAudioFormatDescription());
            }
        }
    } catch (...) {
        LogCaught();
        // Without a probe the tip tells what the header says.
    }
    return tip;
}
