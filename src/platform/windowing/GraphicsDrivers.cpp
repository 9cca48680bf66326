/*
 * Walks the loaded shared objects and pins those with "/dri/" in their path, so that a later
 * dlclose does not unload them.
 */
#include "platform/windowing/GraphicsDrivers.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace platform {

void KeepGraphicsDriversLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // RTLD_NOLOAD loads nothing new; it only lets RTLD_NODELETE be added to a library
            // already present.
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "/dri/") != nullptr)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace platform
