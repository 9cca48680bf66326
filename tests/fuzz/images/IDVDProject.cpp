// Project bundles arrive by drag and drop from anywhere; their project data is outside input.
#include "images/filters/CIDVDProject.h"

#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    static const std::filesystem::path bundle = folder / "Fuzz.dvdproj";
    WriteBytes(bundle / "Contents" / "Resources" / "ProjectData", std::span<const uint8_t>(data, size));
    const CIDVDProject project(TFSSpec::FromPOSIXPath(bundle.string()));
    const int32_t count = std::min(project.NumAssets(), 64);
    for (int32_t n = 0; n <= count + 1; ++n) {
        TFSSpec location;
        project.GetNthAssetLocation(n, location);
    }
    return 0;
}
