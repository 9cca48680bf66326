#pragma once

#include "support/TestFiles.h"

#include <filesystem>
#include <string>

// tgt's MMC target on a free loopback port, with its files in a folder of its own, for tests that burn
// and read through a drive that we did not write. The target is stopped when the object goes, however
// the test ended; the units' addresses are for QUILVAR_ISCSI_DRIVES.
class TgtTarget {
public:
    // Whether this machine has the target daemon and it may run here (tests skip without it).
    static bool Available();

    TgtTarget();  // throws when the daemon does not come up
    ~TgtTarget();
    TgtTarget(const TgtTarget&) = delete;
    TgtTarget& operator=(const TgtTarget&) = delete;

    // A blank DVD+R unit over an empty backing file; its address.
    std::string AddBlank(int lun);
    // A DVD-ROM unit whose backing file is a copy of `image`; its address.
    std::string AddRom(int lun, const std::filesystem::path& image);
    std::filesystem::path BackingFile(int lun) const;
    // Ends the daemon at once, as a target that fails in the middle of a command.
    void Kill();
    // Stops the daemon without ending it, as a target that no longer answers.
    void Freeze();

private:
    std::string Run(const std::string& command, const std::string& arguments = "");
    TempFolder fFolder;
    std::filesystem::path fDir = fFolder / "target";
};
