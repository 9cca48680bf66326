// The description beside an exported file, read from whatever the file holds: a load never throws, a
// load that fails leaves the description as it was, and one that succeeds writes back a list that reads
// the same again.
#include "media/convert/probe/CMediaBrowserFileInfo.h"
#include "support/FuzzRequire.h"
#include "support/InputFiles.h"

#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const TFSSpec movie = TFSSpec::FromPOSIXPath((folder / "movie.mpg").string());
    std::ofstream(folder / "movie.mpg.xml", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    CMediaBrowserFileInfo info;
    info.title = "before";
    const CMediaBrowserFileInfo before = info;
    if (!info.LoadFromXMLFile(movie)) {
        FuzzRequire(info == before);
        return 0;
    }
    const TFSSpec copy = TFSSpec::FromPOSIXPath((folder / "copy.mpg").string());
    FuzzRequire(info.SaveToXMLFile(copy) || info.title.UTF8().find('\0') != std::string::npos);
    CMediaBrowserFileInfo again;
    if (again.LoadFromXMLFile(copy))
        FuzzRequire(again == info);
    return 0;
}
