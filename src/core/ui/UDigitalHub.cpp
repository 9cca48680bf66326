/*
 * Tells which program opens an inserted disc, notes for each kind of disc whether this program
 * leaves it alone, and manages the program's entry in the file manager. Reading and changing the
 * user's setting goes through sDefaults, which is the desktop's own store unless
 * SetContentDefaults put in another. The ignore flags and saved settings live only in memory,
 * under sMutex; sDefaults is outside that lock, so exchange it before other threads call in. The
 * order for one kind is SaveUserDefault, SetToIgnore, then RestoreUserDefault.
 */
#include "core/ui/UDigitalHub.h"

#include "platform/Errors.h"
#include "platform/windowing/Desktop.h"

#include "core/LException.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <atomic>
#include <mutex>

namespace {

// The position is the Event value, and sIgnoring, sSaved and sSavedValue are indexed the same way,
// so a new kind needs its place in the enum and in all four arrays.
constexpr std::array<const char*, 3> kContentTypes = {"x-content/blank-cd", "x-content/blank-dvd",
                                                      "x-content/video-dvd"};

// The desktop's setting for inserted video DVDs; it keeps no handlers for blank discs.
class DesktopDefaults : public IContentDefaults {
public:
    std::optional<std::string> DefaultFor(const std::string& contentType) override
    {
        if (contentType != platform::kVideoDVDContentType)
            return std::nullopt;
        return platform::GetVideoDVDHandler();
    }
    int32_t SetDefault(const std::string& contentType, const std::string& desktopEntry) override
    {
        if (contentType != platform::kVideoDVDContentType)
            return kErrUnimplemented;
        return platform::SetVideoDVDHandler(desktopEntry) ? kNoErr : kErrIO;
    }
};

DesktopDefaults sDesktopDefaults;
IContentDefaults* sDefaults = &sDesktopDefaults;
std::mutex sMutex;
std::array<bool, 3> sIgnoring{};
// Set by SaveUserDefault even when the user has no default, a case that an empty sSavedValue alone
// could not tell from never saved.
std::array<bool, 3> sSaved{};
std::array<std::optional<std::string>, 3> sSavedValue;

bool Valid(int32_t index)
{
    return index >= 0 && index < int32_t(kContentTypes.size());
}

// Takes the index unchecked, as the callers pass Event constants. With the desktop's own store
// both blank kinds end in kErrUnimplemented.
int32_t MakeDefault(int32_t index)
{
    return sDefaults->SetDefault(kContentTypes[size_t(index)], UVeskoDigitalHub::DesktopEntry());
}

bool IsDefault(int32_t index)
{
    const std::optional<std::string> current = sDefaults->DefaultFor(kContentTypes[size_t(index)]);
    return current && *current == UVeskoDigitalHub::DesktopEntry();
}

}  // namespace

IContentDefaults* SetContentDefaults(IContentDefaults* defaults)
{
    IContentDefaults* const before = sDefaults;
    sDefaults = defaults ? defaults : &sDesktopDefaults;
    // The built-in store is reported as null, so a caller can hand the result back later and
    // restore what was there.
    return before == &sDesktopDefaults ? nullptr : before;
}

const char* UVeskoDigitalHub::ContentType(int32_t index)
{
    return Valid(index) ? kContentTypes[size_t(index)] : "";
}

std::string UVeskoDigitalHub::DesktopEntry()
{
    // Domain "abc.def" and name "Hub" give "abc.def.Hub.desktop"; without a domain it is
    // "Hub.desktop".
    const QString name =
        QCoreApplication::organizationDomain().isEmpty()
            ? QCoreApplication::applicationName()
            : QCoreApplication::organizationDomain() + "." + QCoreApplication::applicationName();
    return name.toStdString() + ".desktop";
}

int32_t UVeskoDigitalHub::SetVeskoAsDefaultCDHandler()
{
    return MakeDefault(kBlankCD);
}

int32_t UVeskoDigitalHub::SetVeskoAsDefaultDVDHandler()
{
    return MakeDefault(kBlankDVD);
}

bool UVeskoDigitalHub::IsVeskoTheDefaultCDHandler()
{
    return IsDefault(kBlankCD);
}

bool UVeskoDigitalHub::IsVeskoTheDefaultDVDHandler()
{
    return IsDefault(kBlankDVD);
}

void UVeskoDigitalHub::SaveUserDefault(int32_t index)
{
    if (!Valid(index))
        return;
    // Asked before the lock is taken, so a slow store does not hold up IsIgnoring on another
    // thread.
    std::optional<std::string> current =
        sDefaults ? sDefaults->DefaultFor(kContentTypes[size_t(index)]) : std::nullopt;
    const std::lock_guard lock(sMutex);
    sSaved[size_t(index)] = true;
    sSavedValue[size_t(index)] = std::move(current);
}

void UVeskoDigitalHub::SetToIgnore(int32_t index)
{
    if (!Valid(index))
        return;
    const std::lock_guard lock(sMutex);
    sIgnoring[size_t(index)] = true;
}

void UVeskoDigitalHub::RestoreUserDefault(int32_t index)
{
    if (!Valid(index))
        return;
    const std::lock_guard lock(sMutex);
    // Without an earlier SaveUserDefault the ignoring stays on. sSaved is not cleared here, so one
    // save serves later rounds too.
    if (!sSaved[size_t(index)])
        return;
    sIgnoring[size_t(index)] = false;
}

bool UVeskoDigitalHub::IsIgnoring(int32_t index)
{
    const std::lock_guard lock(sMutex);
    return Valid(index) && sIgnoring[size_t(index)];
}

std::optional<std::string> UVeskoDigitalHub::SavedUserDefault(int32_t index)
{
    const std::lock_guard lock(sMutex);
    return Valid(index) ? sSavedValue[size_t(index)] : std::nullopt;
}

// ---- The file manager's entry ---------------------------------------------------------------------------

namespace {

bool sFinderKnowsIt = false;
bool sInstalledFlag = false;

// Our entries carry no build number of their own; any one installed is this program's.
constexpr uint32_t kEntryBuild = 1;

}  // namespace

std::string UVeskoThisCMP::InstalledPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    return folder.isEmpty() ? std::string() : (folder + "/" + platform::kDesktopEntryName).toStdString();
}

bool UVeskoThisCMP::IsInstalled(uint32_t& delivered, uint32_t& installed)
{
    delivered = kEntryBuild;
    const std::string path = InstalledPath();
    // Looks at the disk and not at the flags below, so an entry from an earlier run counts.
    installed = !path.empty() && QFileInfo::exists(QString::fromStdString(path)) ? kEntryBuild : 0;
    return installed != 0;
}

void UVeskoThisCMP::Install()
{
    const QString executable = QCoreApplication::applicationFilePath();
    if (executable.isEmpty() || platform::InstallDesktopEntry(executable.toStdString()).empty())
        LException::Throw(kErrParam);
    sFinderKnowsIt = true;
    sInstalledFlag = true;
}

void UVeskoThisCMP::Deinstall()
{
    const std::string path = InstalledPath();
    if (path.empty())
        LException::Throw(kErrFileNotFound);
    QFile file(QString::fromStdString(path));
    // Nothing to remove is no error; the flags stay as they were, and so does the answer of
    // NeedsRestart.
    if (!file.exists())
        return;
    if (!file.remove())
        LException::Throw(kErrIO);
    sFinderKnowsIt = true;
    sInstalledFlag = false;
}

bool UVeskoThisCMP::NeedsRestart()
{
    // Deinstall leaves true and false here, which gives true; a later Install leaves both true,
    // which gives false. In a run that did neither, the first is still false.
    return sFinderKnowsIt && !sInstalledFlag;
}
