#include "platform/Keyring.h"
#include "platform/Errors.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The test programs hide the user's session bus, so nothing here can reach a real keyring. A test that
// needs a bus runs this program again inside a private one, which it finds in this variable.
constexpr const char* kBusVariable = "QUILVAR_TEST_BUS";

bool InPrivateBus()
{
    const char* bus = std::getenv(kBusVariable);
    if (bus)
        setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
    return bus != nullptr;
}

// Runs `before` and then this program's test `test` in a private session bus made by `busOptions`.
ShellResult RunInPrivateBus(const std::string& busOptions, const std::string& before, const std::string& test)
{
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string script = before + std::string(kBusVariable) + "=\"$DBUS_SESSION_BUS_ADDRESS\" exec " +
                               Quoted(self) + " --gtest_filter=" + test;
    return Shell("dbus-run-session " + busOptions + " -- sh -c " + Quoted(script));
}

// A session bus that can start no services, and one whose policy also drops every answer.
std::string BusConfig(const TempFolder& folder, bool answers)
{
    const std::string policy =
        answers ? "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                  "<allow own=\"*\"/>"
                : "<allow send_destination=\"*\"/><allow own=\"*\"/>";
    const auto file = folder / (answers ? "quiet.conf" : "deaf.conf");
    WriteText(file, "<busconfig><type>session</type><listen>unix:tmpdir=" + folder.Path().string() +
                        "</listen><auth>EXTERNAL</auth><policy context=\"default\">" + policy +
                        "</policy></busconfig>");
    return "--config-file=" + Quoted(file);
}

TEST(KeyringThread, WithoutASessionBusNothingIsAvailable)
{
    std::string password = "left over";
    EXPECT_FALSE(platform::KeyringAvailable());
    EXPECT_EQ(platform::StorePassword("quilvar test", "someone", "secret"), kErrKeyringNotAvailable);
    EXPECT_EQ(platform::FindPassword("quilvar test", "someone", password), kErrKeyringNotAvailable);
    EXPECT_EQ(password, "");
    EXPECT_EQ(platform::DeletePassword("quilvar test", "someone"), kErrKeyringNotAvailable);
}

TEST(KeyringThread, ABusWithoutAKeyringServiceAnswersNotAvailable)
{
    if (InPrivateBus()) {
        std::string password;
        EXPECT_EQ(platform::FindPassword("quilvar test", "someone", password), kErrKeyringNotAvailable);
        EXPECT_EQ(platform::StorePassword("quilvar test", "someone", "secret"), kErrKeyringNotAvailable);
        return;
    }
    const TempFolder folder;
    for (const bool answers : {true, false}) {
        const ShellResult run = RunInPrivateBus(
            BusConfig(folder, answers), "", "KeyringThread.ABusWithoutAKeyringServiceAnswersNotAvailable");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
    }
}

TEST(KeyringThread, PasswordsRoundTripThroughASessionKeyring)
{
    if (InPrivateBus()) {
        ASSERT_TRUE(platform::KeyringAvailable());
        std::string password;
        EXPECT_EQ(platform::FindPassword("quilvar test", "someone", password), kErrKeyringItemNotFound);
        ASSERT_EQ(platform::StorePassword("quilvar test", "someone", "first ünïcode"), kNoErr);
        EXPECT_EQ(platform::FindPassword("quilvar test", "someone", password), kNoErr);
        EXPECT_EQ(password, "first ünïcode");
        ASSERT_EQ(platform::StorePassword("quilvar test", "someone else", "other"), kNoErr);
        ASSERT_EQ(platform::StorePassword("quilvar test", "someone", "second"), kNoErr);
        EXPECT_EQ(platform::FindPassword("quilvar test", "someone", password), kNoErr);
        EXPECT_EQ(password, "second");
        EXPECT_EQ(platform::DeletePassword("quilvar test", "someone"), kNoErr);
        EXPECT_EQ(platform::FindPassword("quilvar test", "someone", password), kErrKeyringItemNotFound);
        EXPECT_EQ(platform::DeletePassword("quilvar test", "someone"), kNoErr);
        EXPECT_EQ(platform::FindPassword("quilvar test", "someone else", password), kNoErr);
        EXPECT_EQ(password, "other");
        return;
    }
    const ShellResult run = RunInPrivateBus(
        "", "echo -n unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null && ",
        "KeyringThread.PasswordsRoundTripThroughASessionKeyring");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
}

}  // namespace
