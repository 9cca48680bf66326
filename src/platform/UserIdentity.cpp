#include "platform/UserIdentity.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <vector>

namespace platform {

std::string UserFullName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry = {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    // The comment field may carry office and telephone after the name, separated by commas.
    std::string name = found->pw_gecos != nullptr ? found->pw_gecos : "";
    name = name.substr(0, name.find(','));
    if (name.empty() && found->pw_name != nullptr)
        name = found->pw_name;
    return name;
}

std::string MachineName()
{
    std::array<char, 256> host = {};
    if (::gethostname(host.data(), host.size() - 1) != 0)
        return {};
    return host.data();
}

}  // namespace platform
