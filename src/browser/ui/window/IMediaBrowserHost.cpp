/*
 * Keeps the one installed host in a plain pointer, which it neither owns nor deletes.
 */
#include "browser/ui/window/IMediaBrowserHost.h"

namespace {

IMediaBrowserHost* sHost = nullptr;

}  // namespace

IMediaBrowserHost* IMediaBrowserHost::GetHost()
{
    return sHost;
}

IMediaBrowserHost* IMediaBrowserHost::SetHost(IMediaBrowserHost* host)
{
    IMediaBrowserHost* before = sHost;
    sHost = host;
    return before;
}
