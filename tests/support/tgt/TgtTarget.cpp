/*
 * Drives the tgt daemon through one shell script, which is given a command, the target's folder
 * and any further arguments. Construction starts the daemon, and a command that fails throws with
 * the script's output.
 */
#include "support/tgt/TgtTarget.h"

#include "support/Shell.h"

#include <stdexcept>

namespace {

std::string Trimmed(std::string text)
{
    // Trailing newlines go first, or the search below would find the last one and return nothing:
    // "note\naddress \n" gives "address".
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    const size_t line = text.rfind('\n');
    return line == std::string::npos ? text : text.substr(line + 1);
}

}  // namespace

bool TgtTarget::Available()
{
    // The daemon keeps its control socket in a system folder, which only root may write to.
    return Shell("command -v tgtd && command -v tgtadm && { [ \"$(id -u)\" = 0 ] || [ -w /var/run/tgtd ]; }")
               .status == 0;
}

TgtTarget::TgtTarget()
{
    Run("start");
}

TgtTarget::~TgtTarget()
{
    try {
        // Goes straight to Shell, because Run throws on a failed status and an exception must not
        // leave a destructor.
        Shell(Quoted(TGT_DRIVES_SCRIPT) + " stop " + Quoted(fDir.string()));
    } catch (...) {
    }
}

std::string TgtTarget::Run(const std::string& command, const std::string& arguments)
{
    // Arguments are joined unquoted, so callers quote paths themselves.
    const ShellResult result = Shell(Quoted(TGT_DRIVES_SCRIPT) + " " + command + " " + Quoted(fDir.string()) +
                                     " " + arguments + " 2>&1");
    if (result.status != 0)
        throw std::runtime_error("tgt-drives " + command + ": " + result.output);
    return Trimmed(result.output);
}

std::string TgtTarget::AddBlank(int lun)
{
    return Run("blank", std::to_string(lun));
}

std::string TgtTarget::AddRom(int lun, const std::filesystem::path& image)
{
    return Run("rom", std::to_string(lun) + " " + Quoted(image.string()));
}

std::filesystem::path TgtTarget::BackingFile(int lun) const
{
    return fDir / ("unit-" + std::to_string(lun) + ".img");
}

void TgtTarget::Kill()
{
    Run("kill");
}

void TgtTarget::Freeze()
{
    Run("freeze");
}
