#include "core/LException.h"
#include "core/types/CFile.h"
#include "core/types/CResFile.h"
#include "disc/CDVDDisc.h"
#include "disc/CVeskoSaver.h"
#include "platform/Files.h"
#include "support/TestFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// A project file as it comes from disk: whatever they hold, opening them either gives a disc
// or throws, and a failed open leaves the disc as it was.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fork is written anew for every input, and a write waits until its data is on disk: a folder held
    // in memory, where there is one, makes that wait nothing.
    static const bool inMemory = (TemporaryFilesInMemory(), true);
    (void)inMemory;
    static const TempFolder folder;
    static const std::string path = (folder / "Project.vesko").string();
    if (platform::WriteFileAtomically(path, {data, size}) != 0)
        std::abort();

    CDVDDisc disc(kDiscTypeDVDFromVideoTS);
    disc.SetDiscName("Before");
    try {
        auto* file = new CResFile();
        file->Specify(TFSSpec::FromPOSIXPath(path));
        try {
            file->Open(kFileReadPermission);
        } catch (...) {
            delete file;
            throw;
        }
        CVeskoSaver saver(file, true);
        disc.Open(saver);
    } catch (const LException&) {
        if (!(disc.GetDiscName() == TCFString("Before")) || disc.GetNumTracks() != 0)
            std::abort();
    }
    return 0;
}
