/*
 * Checks how UImagePasswords finds the passphrase of an encrypted image: from its cache, or by
 * asking through a registered prompt. SetUp writes a real image and reads the identifier from its
 * header, because passphrases are stored under that identifier. A scripted prompt plays the user
 * and keeps the requests, so the tests can tell both which passphrase came out and whether a
 * question was needed. The cache and the prompt outlast a single test, so they are reset around
 * each one.
 */
#include "images/compressed/UImagePasswords.h"

#include "core/types/TFSSpec.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Answers from a list, and remembers what it was asked.
class ScriptedPrompt : public IImagePassphrasePrompt {
public:
    explicit ScriptedPrompt(std::vector<std::string> answers) : fAnswers(std::move(answers)) {}
    int32_t Ask(Request& request, std::string& passphrase) override
    {
        // The request is copied as it arrived, before the answer changes its remember field.
        fRequests.push_back(request);
        if (fAnswers.empty())
            return kErrUserCanceled;
        passphrase = fAnswers.front();
        fAnswers.erase(fAnswers.begin());
        // The user declines to have it remembered, yet an accepted passphrase is still cached for
        // this process, as the silent prompt further down shows.
        request.remember = false;
        return kNoErr;
    }
    std::vector<std::string> fAnswers;
    std::vector<Request> fRequests;
};

class ImagePasswords : public testing::Test {
protected:
    void SetUp() override
    {
        UImagePasswords::ForgetCachedKeys();
        WriteBytes(fImage, {});
        // An empty file opened for writing with a passphrase becomes an encrypted image, so later
        // answers are tested against a real header.
        CEncryptedFile file(Spec(), "the right one");
        file.OpenFork(kFileReadWritePermission, false);
        const std::vector<uint8_t> bytes(5000, 'x');
        file.Write(bytes.data(), 5000, 0);
        file.Close();
        imagecrypt::CryptHdr header;
        ASSERT_EQ(UImagePasswords::GetCryptHdr(Spec(), header), kNoErr);
        ASSERT_TRUE(UImagePasswords::IdentifierOf(header, fIdentifier));
    }
    void TearDown() override
    {
        // The registered prompt was a local object of the test body and no longer exists here.
        UImagePasswords::SetPrompt(nullptr);
        UImagePasswords::ForgetCachedKeys();
    }
    TFSSpec Spec() const { return TFSSpec::FromPOSIXPath(fImage.string()); }

    // Stays first, so that it is set up before anything else in the fixture and removed last.
    PrivateHome fHome;  // no keyring of the user's is touched
    TempFolder fFolder;
    fs::path fImage = fFolder / "secret.img";
    UImagePasswords::Identifier fIdentifier{};
};

TEST_F(ImagePasswords, TheAccountNameIsTheIdentifiersText)
{
    // Sixteen different bytes show that they are written in order, as capital hex digits in groups
    // of 4, 2, 2, 2 and 6 bytes, with none swapped.
    const UImagePasswords::Identifier id = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                            0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(UImagePasswords::AccountName(id), "00112233-4455-6677-8899-AABBCCDDEEFF");
}

TEST_F(ImagePasswords, OnlyFilesWithAHeaderAreEncryptedImages)
{
    EXPECT_TRUE(UImagePasswords::IsEncryptedImage(Spec()));
    imagecrypt::CryptHdr header;
    // A file one byte short of 4096 is a parameter error, while the longer one below is read and
    // found to have no header. Callers can tell the two cases apart.
    WriteBytes(fFolder / "short", std::vector<uint8_t>(4095, 0));
    EXPECT_EQ(UImagePasswords::GetCryptHdr(TFSSpec::FromPOSIXPath((fFolder / "short").string()), header),
              kErrParam);
    WriteBytes(fFolder / "plain", std::vector<uint8_t>(9000, 0));
    EXPECT_EQ(UImagePasswords::GetCryptHdr(TFSSpec::FromPOSIXPath((fFolder / "plain").string()), header),
              UImagePasswords::kErrNoEncryptionHeader);
}

TEST_F(ImagePasswords, ACachedKeyIsFoundUntilSixteenOthersFollowIt)
{
    ASSERT_EQ(UImagePasswords::SetKey(fIdentifier, "the right one", "secret.img", false), kNoErr);
    std::string found;
    EXPECT_EQ(UImagePasswords::GetKey(fIdentifier, found), kNoErr);
    EXPECT_EQ(found, "the right one");
    for (uint8_t i = 0; i < 16; ++i) {
        UImagePasswords::Identifier other{};
        // The first byte runs from 1 to 16, which gives sixteen different identifiers. Together
        // with the image's own that makes seventeen, one more than the cache keeps, so the oldest
        // entry goes.
        other[0] = uint8_t(i + 1);
        UImagePasswords::SetKey(other, "other", "other.img", false);
    }
    EXPECT_NE(UImagePasswords::GetKey(fIdentifier, found), kNoErr);
}

// The dialog asks again after a wrong answer and hands out only one that opens the image.
TEST_F(ImagePasswords, TheUserIsAskedAgainUntilThePassphraseOpensTheImage)
{
    ScriptedPrompt prompt({"wrong", "also wrong", "the right one"});
    UImagePasswords::SetPrompt(&prompt);
    std::string passphrase;
    // The last argument allows asking the user; with false and nothing cached the call fails
    // without a question.
    ASSERT_EQ(UImagePasswords::GetImagePass(Spec(), passphrase, true), kNoErr);
    EXPECT_EQ(passphrase, "the right one");
    ASSERT_EQ(prompt.fRequests.size(), 3u);
    EXPECT_EQ(prompt.fRequests[0].tries, 0);
    EXPECT_EQ(prompt.fRequests[0].reason, 0);
    EXPECT_TRUE(prompt.fRequests[0].offerRemember);
    // tries counts the wrong answers so far: 0 for the first question, and 1 after "wrong". From
    // then on the reason says that the last answer was rejected.
    EXPECT_EQ(prompt.fRequests[1].tries, 1);
    EXPECT_EQ(prompt.fRequests[1].reason, IImagePassphrasePrompt::kReasonRejected);
    EXPECT_THAT(prompt.fRequests[0].prompt, testing::HasSubstr("secret.img"));
    // The text shown to the user names the image but must not contain any part of its passphrase.
    EXPECT_THAT(prompt.fRequests[0].prompt, testing::Not(testing::HasSubstr("right")));

    // Now cached: no dialog.
    ScriptedPrompt silent({});
    // This prompt has no answers, so any question would end in cancelling instead of success.
    UImagePasswords::SetPrompt(&silent);
    EXPECT_EQ(UImagePasswords::GetImagePass(Spec(), passphrase, true), kNoErr);
    EXPECT_TRUE(silent.fRequests.empty());
}

TEST_F(ImagePasswords, AStoredPassphraseThatNoLongerOpensTheImageIsAskedForAgain)
{
    UImagePasswords::SetKey(fIdentifier, "an old one", "secret.img", false);
    ScriptedPrompt prompt({"the right one"});
    UImagePasswords::SetPrompt(&prompt);
    std::string passphrase;
    ASSERT_EQ(UImagePasswords::GetImagePass(Spec(), passphrase, true), kNoErr);
    EXPECT_EQ(passphrase, "the right one");
    // One question is enough: the old passphrase is tried against the image first and, when it
    // fails, is not handed out.
    EXPECT_EQ(prompt.fRequests.size(), 1u);
}

TEST_F(ImagePasswords, CancellingOrNotBeingAllowedToAskGivesNoPassphrase)
{
    ScriptedPrompt prompt({});
    UImagePasswords::SetPrompt(&prompt);
    std::string passphrase = "left over";
    // Cancelling arrives as a raised error, not as a return value, so callers need to catch it.
    EXPECT_EQ(ErrorOf([&] { UImagePasswords::GetImagePass(Spec(), passphrase, true); }), kErrUserCanceled);
    // The caller's string is emptied, so an old value cannot be mistaken for an answer.
    EXPECT_TRUE(passphrase.empty());
    EXPECT_NE(UImagePasswords::GetImagePass(Spec(), passphrase, false), kNoErr);
    // Still the one request from the cancelled call, so the second call failed without opening a
    // dialog.
    EXPECT_EQ(prompt.fRequests.size(), 1u);
    // A new passphrase takes the first answer: there is nothing to check it against.
    ScriptedPrompt fresh({"anything"});
    UImagePasswords::SetPrompt(&fresh);
    EXPECT_EQ(UImagePasswords::RequestPasswordFromUser("new", true, passphrase, nullptr, nullptr), kNoErr);
    EXPECT_EQ(passphrase, "anything");
}

}  // namespace
