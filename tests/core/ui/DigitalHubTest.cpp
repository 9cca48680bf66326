/*
 * Checks how the program deals with the desktop's default handlers for discs and with its own
 * entry in the file manager. The handler cases that use FakeDefaults swap it in for the real
 * settings for their duration and judge by its contents and write count. Ignoring a disc type is
 * state inside the program, while becoming the default is one real write. The file manager case
 * works on the installed file itself and removes it again.
 */
#include "core/ui/UDigitalHub.h"
#include "platform/Errors.h"
#include "support/Shell.h"

#include <gmock/gmock.h>

#include <map>

namespace {

// The user's defaults, counting every write.
class FakeDefaults : public IContentDefaults {
public:
    // Installing returns the former provider, which the destructor puts back, so a fake must not
    // outlive one created after it.
    FakeDefaults() : fBefore(SetContentDefaults(this)) {}
    ~FakeDefaults() override { SetContentDefaults(fBefore); }
    std::optional<std::string> DefaultFor(const std::string& type) override
    {
        // Uses find, since operator[] would add an empty entry for a type that is merely asked
        // about. No entry gives nullopt, which differs from an entry with an empty name.
        const auto found = fDefaults.find(type);
        return found == fDefaults.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    int32_t SetDefault(const std::string& type, const std::string& entry) override
    {
        ++fWrites;
        fDefaults[type] = entry;
        return 0;
    }
    std::map<std::string, std::string> fDefaults;
    // Counts calls of SetDefault only; a case that fills fDefaults directly does not raise it.
    int fWrites = 0;

private:
    IContentDefaults* fBefore = nullptr;
};

}  // namespace

TEST(DigitalHub, KeepingVideoDVDsQuietNeverTouchesTheUsersSetting)
{
    FakeDefaults defaults;
    defaults.fDefaults["x-content/video-dvd"] = "player.desktop";
    // What the program does at start; a crash after this leaves the user's setting as it was.
    UVeskoDigitalHub::SaveUserDefault(UVeskoDigitalHub::kVideoDVD);
    // The order matters: the user's default is saved first, then ignoring begins. Restoring ends
    // the ignoring, and as nothing was written, there is nothing to write back.
    UVeskoDigitalHub::SetToIgnore(UVeskoDigitalHub::kVideoDVD);
    EXPECT_TRUE(UVeskoDigitalHub::IsIgnoring(UVeskoDigitalHub::kVideoDVD));
    EXPECT_EQ(UVeskoDigitalHub::SavedUserDefault(UVeskoDigitalHub::kVideoDVD), "player.desktop");
    EXPECT_EQ(defaults.fWrites, 0);
    EXPECT_EQ(defaults.fDefaults["x-content/video-dvd"], "player.desktop");
    UVeskoDigitalHub::RestoreUserDefault(UVeskoDigitalHub::kVideoDVD);
    EXPECT_FALSE(UVeskoDigitalHub::IsIgnoring(UVeskoDigitalHub::kVideoDVD));
    EXPECT_EQ(defaults.fWrites, 0);
}

TEST(DigitalHub, TheUsersRequestMakesTheProgramTheBlankDiscHandler)
{
    FakeDefaults defaults;
    EXPECT_FALSE(UVeskoDigitalHub::IsVeskoTheDefaultDVDHandler());
    EXPECT_EQ(UVeskoDigitalHub::SetVeskoAsDefaultDVDHandler(), 0);
    EXPECT_EQ(defaults.fDefaults["x-content/blank-dvd"], UVeskoDigitalHub::DesktopEntry());
    EXPECT_TRUE(UVeskoDigitalHub::IsVeskoTheDefaultDVDHandler());
    // Blank CDs and blank DVDs are separate types, so taking one leaves the other alone.
    EXPECT_FALSE(UVeskoDigitalHub::IsVeskoTheDefaultCDHandler());
    EXPECT_EQ(defaults.fWrites, 1);
}

TEST(DigitalHub, TheDesktopKeepsNoBlankDiscHandler)
{
    // No fake is installed here. The request is turned down with an error and the answer to the
    // question stays false.
    EXPECT_EQ(UVeskoDigitalHub::SetVeskoAsDefaultCDHandler(), kErrUnimplemented);
    EXPECT_FALSE(UVeskoDigitalHub::IsVeskoTheDefaultCDHandler());
}

TEST(DigitalHub, TheFileManagersEntryIsInstalledAndRemovedOnRequest)
{
    // Both values start out wrong on purpose, so the checks below show that IsInstalled sets them
    // even when it answers false.
    uint32_t delivered = 0;
    uint32_t installed = 7;
    ASSERT_FALSE(UVeskoThisCMP::IsInstalled(delivered, installed));
    EXPECT_EQ(installed, 0u);
    EXPECT_GT(delivered, 0u);
    UVeskoThisCMP::Install();
    EXPECT_TRUE(UVeskoThisCMP::IsInstalled(delivered, installed));
    EXPECT_FALSE(UVeskoThisCMP::NeedsRestart());
    // Needs the desktop-file-validate program. Its output goes into the failure message, as the
    // status alone would not say which key is wrong.
    const ShellResult check = Shell("desktop-file-validate " + Quoted(UVeskoThisCMP::InstalledPath()));
    EXPECT_EQ(check.status, 0) << check.output;
    UVeskoThisCMP::Deinstall();
    EXPECT_FALSE(UVeskoThisCMP::IsInstalled(delivered, installed));
    // Removing the entry asks for a restart, installing it did not.
    EXPECT_TRUE(UVeskoThisCMP::NeedsRestart());
    UVeskoThisCMP::Deinstall();  // nothing there: nothing to do
}
