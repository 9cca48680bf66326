/*
 * Reruns the current test program inside dbus-run-session with a single test selected. An
 * environment variable carries the private bus address into that run, where InPrivateBus finds it.
 */
#include "support/PrivateBus.h"

#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* kBusVariable = "QUILVAR_TEST_BUS";

}  // namespace

bool InPrivateBus()
{
    const char* bus = std::getenv(kBusVariable);
    if (bus)
        setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
    return bus != nullptr;
}

ShellResult RunInPrivateBus(const std::string& busOptions, const std::string& before, const std::string& test)
{
    // Resolved here because inside the shell /proc/self/exe would name the shell.
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The script is quoted whole below, so the address is expanded by the inner sh, after
    // dbus-run-session has set it.
    const std::string script = before + std::string(kBusVariable) + "=\"$DBUS_SESSION_BUS_ADDRESS\" exec " +
                               Quoted(self) + " --gtest_filter=" + test;
    return Shell("dbus-run-session " + busOptions + " -- sh -c " + Quoted(script));
}

ShellResult RunWithPrivateKeyring(const std::string& test)
{
    return RunInPrivateBus(
        "", "echo -n unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null && ", test);
}
