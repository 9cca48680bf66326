/*
 * Checks the keyring calls without a session bus, on a bus that has no keyring service, and with a
 * working session keyring. The last two need a bus of their own, so those tests run twice: the
 * outer run starts the same test by name on a private bus and judges its exit status and output,
 * while the inner run sees InPrivateBus() and makes the real calls. A renamed test therefore needs
 * its name string changed too.
 */
#include "platform/Keyring.h"
#include "platform/Errors.h"

#include "support/PrivateBus.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

// A session bus that can start no services, and one whose policy also drops every answer.
std::string BusConfig(const TempFolder& folder, bool answers)
{
    const std::string policy =
        answers ? "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                  "<allow own=\"*\"/>"
                : "<allow send_destination=\"*\"/><allow own=\"*\"/>";
    // Separate names let both configurations share one folder, which also holds the bus socket and
    // so must outlive the bus.
    const auto file = folder / (answers ? "quiet.conf" : "deaf.conf");
    WriteText(file, "<busconfig><type>session</type><listen>unix:tmpdir=" + folder.Path().string() +
                        "</listen><auth>EXTERNAL</auth><policy context=\"default\">" + policy +
                        "</policy></busconfig>");
    return "--config-file=" + Quoted(file);
}

TEST(KeyringThread, WithoutASessionBusNothingIsAvailable)
{
    // Not empty at first, so the check below proves that a failed search clears it.
    std::string password = "left over";
    EXPECT_FALSE(platform::KeyringAvailable());
    EXPECT_EQ(platform::StorePassword("quilvar test", "someone", "secret", "label"), kErrKeyringNotAvailable);
    EXPECT_EQ(platform::FindPassword("quilvar test", "someone", password), kErrKeyringNotAvailable);
    EXPECT_EQ(password, "");
    EXPECT_EQ(platform::DeletePassword("quilvar test", "someone"), kErrKeyringNotAvailable);
}

TEST(KeyringThread, ABusWithoutAKeyringServiceAnswersNotAvailable)
{
    if (InPrivateBus()) {
        std::string password;
        EXPECT_EQ(platform::FindPassword("quilvar test", "someone", password), kErrKeyringNotAvailable);
        EXPECT_EQ(platform::StorePassword("quilvar test", "someone", "secret", "label"),
                  kErrKeyringNotAvailable);
        // Going on would make the inner run start yet another bus, and so on without end.
        return;
    }
    const TempFolder folder;
    // The second round drops the answers, and the calls must still return with the same error.
    for (const bool answers : {true, false}) {
        const ShellResult run = RunInPrivateBus(
            BusConfig(folder, answers), "", "KeyringThread.ABusWithoutAKeyringServiceAnswersNotAvailable");
        EXPECT_EQ(run.status, 0) << run.output;
        // A name that matches no test would also exit with 0, so the count is checked as well.
        EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
    }
}

TEST(KeyringThread, PasswordsRoundTripThroughASessionKeyring)
{
    if (InPrivateBus()) {
        ASSERT_TRUE(platform::KeyringAvailable());
        std::string password;
        EXPECT_EQ(platform::FindPassword("quilvar test", "someone", password), kErrKeyringItemNotFound);
        ASSERT_EQ(platform::StorePassword("quilvar test", "someone", "first ünïcode", "label"), kNoErr);
        EXPECT_EQ(platform::FindPassword("quilvar test", "someone", password), kNoErr);
        EXPECT_EQ(password, "first ünïcode");
        // A second account under the same service shows that replacing and deleting touch only the
        // named one.
        ASSERT_EQ(platform::StorePassword("quilvar test", "someone else", "other", "label"), kNoErr);
        ASSERT_EQ(platform::StorePassword("quilvar test", "someone", "second", "label"), kNoErr);
        EXPECT_EQ(platform::FindPassword("quilvar test", "someone", password), kNoErr);
        EXPECT_EQ(password, "second");
        EXPECT_EQ(platform::DeletePassword("quilvar test", "someone"), kNoErr);
        EXPECT_EQ(platform::FindPassword("quilvar test", "someone", password), kErrKeyringItemNotFound);
        // Deleting what is already gone counts as success.
        EXPECT_EQ(platform::DeletePassword("quilvar test", "someone"), kNoErr);
        EXPECT_EQ(platform::FindPassword("quilvar test", "someone else", password), kNoErr);
        EXPECT_EQ(password, "other");
        return;
    }
    const ShellResult run = RunWithPrivateKeyring("KeyringThread.PasswordsRoundTripThroughASessionKeyring");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
}

}  // namespace
