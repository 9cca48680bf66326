// An encrypted image of a folder mounted for real through the application's mounter: the passphrase
// reaches the helper through its pipe, the volume equals the folder, and a wrong passphrase mounts
// nothing.
#include "support/images/ImageFixtures.h"

#include "core/types/TFSSpec.h"
#include "images/UImageMounter.h"
#include "images/compressed/CEncryptedFile.h"
#include "images/compressed/UImagePasswords.h"
#include "platform/FuseServer.h"
#include "platform/MainLoop.h"
#include "platform/VolumeEvents.h"

#include <gmock/gmock.h>

namespace fs = std::filesystem;

namespace {

// Not ASCII, so that the bytes the helper reads are the UTF-8 the user typed.
const std::string kPassphrase = "Grüße aus Köln \u2713 42";

// Answers from a list and counts the questions.
class Answers : public IImagePassphrasePrompt {
public:
    explicit Answers(std::vector<std::string> answers) : fAnswers(std::move(answers)) {}
    int32_t Ask(Request& request, std::string& passphrase) override
    {
        // Recorded before the list is looked at, so a question that ends in cancelling counts too.
        // An empty list means that the user cancels.
        fReasons.push_back(request.reason);
        if (fAnswers.empty())
            return kErrUserCanceled;
        passphrase = fAnswers.front();
        fAnswers.erase(fAnswers.begin());
        return kNoErr;
    }
    std::vector<std::string> fAnswers;
    std::vector<int32_t> fReasons;
};

// Whether any process of this user shows the text in its arguments or its environment.
bool ShownByAnyProcess(const std::string& text)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        // Process folders in /proc are named by their number alone; a name with any other
        // character is not a process.
        if (entry.path().filename().string().find_first_not_of("0123456789") != std::string::npos)
            continue;
        for (const char* part : {"cmdline", "environ"}) {
            std::string bytes;
            try {
                bytes = ReadText(entry.path() / part);
            } catch (const std::exception&) {
                continue;  // ended meanwhile, or another user's
            }
            // The parts of both files are separated by zero bytes, which a std::string can hold,
            // so the search runs past them to the end.
            if (bytes.find(text) != std::string::npos)
                return true;
        }
    }
    return false;
}

// Gives each test an encrypted ISO of a sample folder and a listener that collects volume events.
// The tests mount it in different ways and share the checks for a mounted and for an unmounted
// image.
class EncryptedMount : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = WhyNoFuseMounts(); !missing.empty())
            GTEST_SKIP() << missing;
        StartMainLoop();
        // Passphrases are remembered for the whole process, so an earlier test could otherwise
        // answer for the user.
        UImagePasswords::ForgetCachedKeys();
        MakeSampleFolder(fTemp / "source");
        const std::vector<uint8_t> iso =
            ReadBytes(MakeISO(fTemp, "plain.iso", "-J -V Secret", fTemp / "source"));
        // Opening an empty file for writing with a passphrase is what makes it an encrypted image.
        WriteBytes(fImage, {});
        CEncryptedFile file(TFSSpec::FromPOSIXPath(fImage.string()), kPassphrase);
        file.OpenFork(kFileReadWritePermission, false);
        file.Write(iso.data(), int32_t(iso.size()), 0);
        file.Close();
        ASSERT_EQ(UImageMounter::GetMountsFolder(fMounts), kNoErr);
        // This has to run before the listener is added, or the old events would land in fEvents.
        platform::ProcessPendingEvents(50);  // what earlier tests posted is not ours
        fListener = platform::AddVolumeListener(
            [this](platform::VolumeEvent event, int16_t refNum) { fEvents.emplace_back(event, refNum); });
    }
    void TearDown() override
    {
        // The prompt is a local object of the test body and is gone by now, so the pointer must
        // not stay registered.
        UImagePasswords::SetPrompt(nullptr);
        UImagePasswords::ForgetCachedKeys();
        // TearDown runs after a skipped SetUp too, and then there is no listener to remove and
        // nothing to eject.
        if (IsSkipped())
            return;
        platform::RemoveVolumeListener(fListener);
        // Only matters when a test stopped while the image was mounted; otherwise it finds
        // nothing, so the result is ignored.
        UImageMounter::EjectImage(fImage.string());
    }

    // Mounted, equal to its folder, and unmounted again with nothing left, each told to the listeners.
    void ExpectMountedAndEject()
    {
        std::string point;
        int16_t refNum = 0;
        // Drops the events of an earlier round in the same test. The event of the current mount
        // must still be waiting, so a caller may not process events between mounting and calling
        // this.
        fEvents.clear();
        ASSERT_EQ(UImageMounter::FindMountedImage(fImage.string(), point, refNum), kNoErr);
        const ShellResult same = Shell("diff -r " + Quoted(fTemp / "source") + " " + Quoted(point) + " 2>&1");
        EXPECT_EQ(same.status, 0) << same.output;
        // Checked before ejecting, while the process that serves the volume is still running and
        // could show the passphrase.
        EXPECT_FALSE(ShownByAnyProcess(kPassphrase));
        ASSERT_EQ(UImageMounter::EjectImage(fImage.string()), kNoErr);
        EXPECT_TRUE(MountTypeAt(point).empty());
        ExpectNothingMounted();
        // The events are delivered here, not at the moment of mounting or ejecting, so the
        // comparison has to follow.
        platform::ProcessPendingEvents(100);
        using platform::VolumeEvent;
        // Exactly two events, in this order and with the number the volume had while mounted; a
        // repeated event fails as well.
        EXPECT_THAT(fEvents, testing::ElementsAre(std::pair(VolumeEvent::kMounted, refNum),
                                                  std::pair(VolumeEvent::kUnmounted, refNum)));
    }
    void ExpectNothingMounted()
    {
        std::string point;
        int16_t refNum = 0;
        EXPECT_EQ(UImageMounter::FindMountedImage(fImage.string(), point, refNum), kErrNoSuchVolume);
        // The mounter forgetting the image is not enough: the folder made as its mount point must
        // be gone too.
        std::vector<platform::FolderEntry> entries;
        platform::ListFolder(fMounts, entries);
        EXPECT_TRUE(entries.empty());
    }

    // Declared first, so the private home is in place before the other members and outlives them.
    PrivateHome fHome;  // no keyring of the user's is touched
    TempFolder fTemp;
    fs::path fImage = fTemp / "secret.dmg";
    std::string fMounts;
    int32_t fListener = 0;
    std::vector<std::pair<platform::VolumeEvent, int16_t>> fEvents;
};

TEST_F(EncryptedMount, TheGivenPassphraseMountsItAndAWrongOneIsRefusedWithoutAMount)
{
    int16_t refNum = 0;
    std::string message;
    // This is the beginning of the real passphrase without its last characters, so a passphrase
    // cut short on its way to the helper would be noticed.
    EXPECT_EQ(UImageMounter::InspectAndMount(fImage.string(), "Grüße aus Köln", refNum, message),
              UImageMounter::kErrWrongPassphrase);
    EXPECT_THAT(message, testing::HasSubstr("passphrase does not open"));
    // A passphrase that is too long gives the same code as a wrong one; only the message tells
    // them apart.
    EXPECT_EQ(UImageMounter::InspectAndMount(fImage.string(), std::string(2000, 'p'), refNum, message),
              UImageMounter::kErrWrongPassphrase);
    EXPECT_THAT(message, testing::HasSubstr("longer"));
    ExpectNothingMounted();

    ASSERT_EQ(UImageMounter::InspectAndMount(fImage.string(), kPassphrase, refNum, message), kNoErr)
        << message;
    ExpectMountedAndEject();
}

TEST_F(EncryptedMount, AStoredPassphraseThatNoLongerOpensItIsDroppedAndTheUserAsked)
{
    imagecrypt::CryptHdr header;
    UImagePasswords::Identifier identifier{};
    ASSERT_EQ(UImagePasswords::GetCryptHdr(TFSSpec::FromPOSIXPath(fImage.string()), header), kNoErr);
    // Stored passphrases are filed under the identifier in the image's header, not under its path,
    // so the header has to be read first.
    ASSERT_TRUE(UImagePasswords::IdentifierOf(header, identifier));
    ASSERT_EQ(UImagePasswords::SetKey(identifier, "an old passphrase", "secret.dmg", false), kNoErr);
    Answers user({"a typing error", kPassphrase});
    UImagePasswords::SetPrompt(&user);

    int16_t refNum = 0;
    std::string message;
    ASSERT_EQ(UImageMounter::InspectAndMount(fImage.string(), refNum, message), kNoErr) << message;
    // The stored passphrase fails without the user seeing it, so the first question carries reason
    // 0. Only the typing error makes the second one say that the answer was rejected.
    EXPECT_THAT(user.fReasons, testing::ElementsAre(0, IImagePassphrasePrompt::kReasonRejected));
    ExpectMountedAndEject();

    // Now it is remembered for this process: no question.
    ASSERT_EQ(UImageMounter::InspectAndMount(fImage.string(), refNum, message), kNoErr) << message;
    // The answer list is used up by now, so a third question would have cancelled the mount as
    // well as raised this count.
    EXPECT_EQ(user.fReasons.size(), 2u);
    ExpectMountedAndEject();
}

TEST_F(EncryptedMount, CancellingTheQuestionMountsNothing)
{
    Answers user({});
    UImagePasswords::SetPrompt(&user);
    int16_t refNum = 0;
    std::string message;
    EXPECT_EQ(UImageMounter::InspectAndMount(fImage.string(), refNum, message), kErrUserCanceled);
    EXPECT_THAT(message, testing::HasSubstr("not given its passphrase"));
    // Cancelling ends the matter: the user is not asked a second time.
    EXPECT_EQ(user.fReasons.size(), 1u);
    ExpectNothingMounted();
}

// The helper itself, started by hand, refuses a passphrase that does not come whole.
TEST_F(EncryptedMount, TheHelperTakesThePassphraseOnlyFromItsInput)
{
    fs::create_directories(fTemp / "point");
    const std::string helper = Quoted((ProgramFolder() / "quilvar-mount").string());
    const std::string operands = " " + Quoted(fImage) + " " + Quoted(fTemp / "point") + " 2>&1";
    const ShellResult truncated =
        Shell("printf '\\000\\000\\000\\040abc' | " + helper + " --passphrase-on-input" + operands);
    EXPECT_EQ(truncated.status, 2) << truncated.output;
    EXPECT_THAT(truncated.output, testing::HasSubstr("no passphrase on standard input"));
    const ShellResult wrong =
        Shell("printf '\\000\\000\\000\\003abc' | " + helper + " --passphrase-on-input" + operands);
    EXPECT_EQ(wrong.status, 6) << wrong.output;
    EXPECT_TRUE(MountTypeAt((fTemp / "point").string()).empty());
}

}  // namespace
