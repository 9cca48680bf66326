/*
 * Turns a playlist drag into playlist names and track files. The drop data is first parsed into a
 * dictionary, which a temporary CITunesLibrary then reads, playlist by playlist and entry by
 * entry. Results are appended to the caller's vectors, which are not cleared first.
 */
#include "browser/libraries/UILifeApps.h"

#include "browser/libraries/CITunesLibrary.h"
#include "core/LException.h"
#include "platform/Errors.h"

namespace {

const TCFString& AcceptableScheme()
{
    // Built on the first call, so it does not depend on the order in which other static objects
    // are made.
    static const TCFString kAcceptableScheme("file");
    return kAcceptableScheme;
}

}  // namespace

std::optional<platform::PlistValue>
UILifeApps::CreateITunesPlaylistDictFromDropData(uint32_t flavor, std::span<const uint8_t> data)
{
    if (flavor != kITunesPlaylistFlavor || data.empty())
        return std::nullopt;
    platform::PlistValue root;
    if (platform::ReadPlist(data, root) != kNoErr || !root.Dictionary())
        return std::nullopt;
    return root;
}

void UILifeApps::GetFilesFromITunesPlaylists(const platform::PlistValue& dictionary,
                                             std::vector<TFSSpec>& files, std::vector<TCFString>& names)
{
    const CITunesLibrary library(dictionary);
    for (int32_t n = 0; n < library.GetNumPlaylists(); ++n) {
        const int32_t playlist = library.GetNthPlaylistID(n);
        if (!library.IsItemPlaylist(playlist))
            continue;
        // Added before the tracks are looked at, so a playlist without usable files still gives
        // its name, and the two vectors do not run in parallel.
        names.push_back(library.GetPlaylistTitle(playlist));
        for (int32_t entry = 0; entry < library.GetNumChildrenOfPlaylist(playlist); ++entry) {
            const TCFURL url = library.TrackURL(library.GetNthTrackID(playlist, entry));
            // A track at an http address is passed over here.
            if (url.IsEmpty() || url.Scheme() != AcceptableScheme())
                continue;
            try {
                const TFSSpec file(url);
                if (file.IsValid())
                    files.push_back(file);
            } catch (const LException&) {
                // A track whose folder is gone is left out.
            }
        }
    }
}
