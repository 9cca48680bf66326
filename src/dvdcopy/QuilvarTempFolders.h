#pragma once

// The temporary folders that copies are transcoded into. Each is private to the user (mode 0700), has a
// name no other folder had, lies on a volume that keeps its data on disk, and carries a marker that
// names the process that made it. The sweep at start-up removes only folders whose marker is ours and
// whose process has ended.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <string>
#include <vector>

// Every temporary folder of a copy begins with it.
constexpr char kQuilvarTempItemPrefix[] = "Quilvar__";
// The marker file inside a temporary folder.
constexpr char kQuilvarTempMarkerName[] = ".quilvar-copy-owner";

struct QuilvarTempFolders {
    // A new, empty, private folder in the temporary items of `volume` (0: the usual place). A volume
    // held in memory, or one that cannot take the folder, gives way to the usual place.
    static TFSSpec Create(int16_t volume);
    // The folders in which Create may have made temporary folders, on every mounted volume.
    static std::vector<std::string> Places();
    // Removes the temporary folders of ended processes in the places; answers how many went.
    static int32_t Sweep();
    // Removes the temporary folders of ended processes in one place.
    static int32_t SweepPlace(const std::string& place);
    // The marker's text for this process: its id and its start time.
    static std::string MarkerText();
    // Whether the process a marker names is still running.
    static bool MarkerOwnerAlive(const std::string& text);
};
