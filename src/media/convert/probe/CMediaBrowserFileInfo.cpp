#include "media/convert/probe/CMediaBrowserFileInfo.h"

#include <mutex>

namespace {

std::mutex sLoaderLock;
CMediaBrowserFileInfo::Loader sLoader;

}  // namespace

bool CMediaBrowserFileInfo::LoadFromXMLFile(const TFSSpec& file)
{
    Loader loader;
    {
        const std::lock_guard lock(sLoaderLock);
        loader = sLoader;
    }
    return loader && loader(file, *this);
}

CMediaBrowserFileInfo::Loader CMediaBrowserFileInfo::InstallLoader(Loader loader)
{
    const std::lock_guard lock(sLoaderLock);
    std::swap(sLoader, loader);
    return loader;
}
