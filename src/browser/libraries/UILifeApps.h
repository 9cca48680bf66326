#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "platform/Plist.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The drag flavour of playlists dragged out of the music library: a property list of the library's own
// form holding the dragged playlists and the tracks they use.
constexpr uint32_t kITunesPlaylistFlavor = platform::FourCharCode("itun");

struct UILifeApps {
    // The drag's dictionary; none for another flavour, no data, or data that is no property list with a
    // dictionary at its root.
    static std::optional<platform::PlistValue>
    CreateITunesPlaylistDictFromDropData(uint32_t flavor, std::span<const uint8_t> data);
    // Appends the dragged playlists' names, in drag order, and their tracks' files, playlist by playlist
    // and entry by entry (a track in two playlists comes twice). Tracks that are no files, and files whose
    // folder is gone, are left out.
    static void GetFilesFromITunesPlaylists(const platform::PlistValue& dictionary,
                                            std::vector<TFSSpec>& files, std::vector<TCFString>& names);
};
