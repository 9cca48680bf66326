#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The user's default applications for kinds of content, as the desktop keeps them (the MIME
// defaults); the desktop layer installs it.
class IContentDefaults {
public:
    virtual ~IContentDefaults() = default;
    // The desktop entry ("name.desktop") that handles the content type; nothing when none does.
    virtual std::optional<std::string> DefaultFor(const std::string& contentType) = 0;
    // 0 or an error code.
    virtual int32_t SetDefault(const std::string& contentType, const std::string& desktopEntry) = 0;
};
// Answers the one installed before; null puts back the desktop's, which knows video DVDs only.
IContentDefaults* SetContentDefaults(IContentDefaults* defaults);

// What happens when a disc is inserted. The user's settings change only when the user asks for it:
// keeping inserted video DVDs quiet while the program runs is the program's own business, so a crash
// leaves nothing behind.
struct UVeskoDigitalHub {
    enum Event { kBlankCD = 0, kBlankDVD = 1, kVideoDVD = 2 };

    // The content types of the three events.
    static const char* ContentType(int32_t index);
    // This program's desktop entry.
    static std::string DesktopEntry();

    // On the user's request: this program opens inserted blank CDs or DVDs. 0 or the error;
    // kErrUnimplemented where the desktop keeps no such setting.
    static int32_t SetVeskoAsDefaultCDHandler();
    static int32_t SetVeskoAsDefaultDVDHandler();
    static bool IsVeskoTheDefaultCDHandler();
    static bool IsVeskoTheDefaultDVDHandler();

    // While the program runs, inserted discs of the event are not handed on: SetToIgnore starts that,
    // RestoreUserDefault ends it. SaveUserDefault notes the user's setting for the record; none of
    // the three writes it.
    static void SaveUserDefault(int32_t index);
    static void SetToIgnore(int32_t index);
    static void RestoreUserDefault(int32_t index);
    // Whether an inserted disc of the event is to be left alone by this program's own handling.
    static bool IsIgnoring(int32_t index);
    // The user's setting noted by SaveUserDefault; nothing when none was noted or there was none.
    static std::optional<std::string> SavedUserDefault(int32_t index);
};

// The file manager's entry for this program: the desktop entry whose actions copy a video DVD or
// record the files given to it. Installed and removed only when the user asks.
struct UVeskoThisCMP {
    // Whether the entry is installed; the build numbers of the one this program would install and
    // of the installed one (0 when there is none).
    static bool IsInstalled(uint32_t& delivered, uint32_t& installed);
    // Failures are thrown: kErrParam when the entry cannot be written.
    static void Install();
    static void Deinstall();
    // After a removal in this run that no later installation undid.
    static bool NeedsRestart();
    static std::string InstalledPath();
};
