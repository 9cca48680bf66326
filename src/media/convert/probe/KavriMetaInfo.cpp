#include "media/convert/probe/KavriMetaInfo.h"

#include <mutex>

namespace {

std::mutex sLoaderLock;
KavriMetaInfo::Loader sLoader;

KavriMetaInfo::Loader CurrentLoader()
{
    const std::lock_guard lock(sLoaderLock);
    return sLoader;
}

}  // namespace

bool KavriMetaInfo::HasMetaInfo(const TFSSpec& file)
{
    const Loader loader = CurrentLoader();
    return loader && loader(file, nullptr);
}

bool KavriMetaInfo::InitWithFile(const TFSSpec& file)
{
    const Loader loader = CurrentLoader();
    return loader && loader(file, this);
}

KavriMetaInfo::Loader KavriMetaInfo::InstallLoader(Loader loader)
{
    const std::lock_guard lock(sLoaderLock);
    std::swap(sLoader, loader);
    return loader;
}
