// The passphrase dialog of encrypted images, answered by typing into it and clicking its buttons, over
// a real encrypted image.
#include "images/ui/CImagePassphraseDialog.h"

#include "core/types/TFSSpec.h"
#include "images/compressed/CEncryptedFile.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

#include <thread>

namespace {

// Reaches well beyond ASCII, so a conversion that loses characters would change it. Each character
// fits in a single QChar, which Type relies on when it splits the text.
const QString kPassphrase = QString::fromUtf8("Grüße, Ελλάδα ✓ 日本");

// As a keyboard would type it: a key event per character, and what an input method composes (the last
// two characters) committed at once.
void Type(QLineEdit* field, const QString& text)
{
    // "nope" is split into "no" for the keys and "pe" for the input method. Text of one or two
    // characters goes through the keys whole.
    const QString keyed = text.size() > 2 ? text.left(text.size() - 2) : text;
    for (const QChar character : keyed) {
        // The key code is 0 because the field takes its input from the event's text.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &release);
    }
    if (keyed.size() == text.size())
        return;
    QInputMethodEvent composed;
    composed.setCommitString(text.right(2));
    QApplication::sendEvent(field, &composed);
}

// Types each attempt in turn and clicks OK; without attempts left, clicks Cancel. Notes what it saw.
class Typist : public IImagePassphraseAnswerer {
public:
    // Puts itself in place as the answerer at once and remembers the one before. Typists may
    // overlap if they end in reverse order, as objects in one scope do.
    explicit Typist(std::vector<QString> attempts, bool remember = false)
        : fAttempts(std::move(attempts)), fRemember(remember), fBefore(SetImagePassphraseAnswerer(this))
    {
    }
    ~Typist() override { SetImagePassphraseAnswerer(fBefore); }

    // Runs each time the passphrase is asked for, so the length of fHidden is the number of times.
    void AnswerImagePassphrase(QDialog& dialog) override
    {
        auto* const field = dialog.findChild<QLineEdit*>(CImagePassphraseDialog::kFieldName);
        auto* const remember = dialog.findChild<QCheckBox*>(CImagePassphraseDialog::kRememberName);
        auto* const retry = dialog.findChild<QLabel*>(CImagePassphraseDialog::kRetryName);
        auto* const buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(field && remember && retry && buttons);
        fHidden.push_back(field->echoMode() == QLineEdit::Password);
        // isHidden tells whether the label itself was hidden; isVisible would also depend on the
        // dialog being on screen.
        fRetryShown.push_back(!retry->isHidden());
        fRememberOffered = !remember->isHidden() && remember->text() == "Remember in keyring";
        // Read before anything is typed. Each asking overwrites it, so a test sees the value of
        // the last one.
        fOKWhileEmpty = buttons->button(QDialogButtonBox::Ok)->isEnabled();
        fPrompt = dialog.findChild<QLabel*>(CImagePassphraseDialog::kPromptName)->text();
        if (fAttempts.empty()) {
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            return;
        }
        Type(field, fAttempts.front());
        fAttempts.erase(fAttempts.begin());
        // The box may still be ticked when asked again, and a second click would untick it. The
        // click goes near the left edge, where the box is drawn.
        if (fRemember && !remember->isChecked())
            QTest::mouseClick(remember, Qt::LeftButton, {}, QPoint(4, remember->height() / 2));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }

    std::vector<bool> fHidden;
    std::vector<bool> fRetryShown;
    // This flag and the next start with the opposite of what the tests expect, so they also show
    // that the dialog was really answered.
    bool fRememberOffered = false;
    bool fOKWhileEmpty = true;
    QString fPrompt;

private:
    std::vector<QString> fAttempts;
    bool fRemember = false;
    IImagePassphraseAnswerer* fBefore = nullptr;
};

// Gives each test a real encrypted image under kPassphrase, with the dialog installed as the
// prompt.
class ImagePassphraseDialog : public testing::Test {
protected:
    void SetUp() override
    {
        // A key kept from an earlier test would open the image without asking.
        UImagePasswords::ForgetCachedKeys();
        WriteBytes(fImage, {});
        CEncryptedFile file(Spec(), kPassphrase.toStdString());
        file.OpenFork(kFileReadWritePermission, false);
        const std::vector<uint8_t> bytes(6000, 'q');
        file.Write(bytes.data(), int32_t(bytes.size()), 0);
        file.Close();
        CImagePassphraseDialog::Install();
    }
    void TearDown() override
    {
        // The prompt and the cached keys outlast the fixture, so both are taken away for the tests
        // that follow.
        UImagePasswords::SetPrompt(nullptr);
        UImagePasswords::ForgetCachedKeys();
    }
    TFSSpec Spec() const { return TFSSpec::FromPOSIXPath(fImage.string()); }

    // Must be declared before fImage, whose initial value is built from it.
    TempFolder fFolder;
    std::filesystem::path fImage = fFolder / "Holiday Ümlaut.dmg";
};

TEST_F(ImagePassphraseDialog, ATypedPassphraseIsKeptWholeAndAWrongOneIsAskedForAgain)
{
    Typist typist({"nope", kPassphrase}, true);
    std::string passphrase;
    ASSERT_EQ(UImagePasswords::GetImagePass(Spec(), passphrase, true), kNoErr);
    EXPECT_EQ(passphrase, kPassphrase.toStdString());
    EXPECT_THAT(typist.fHidden, testing::ElementsAre(true, true));
    // The retry label is hidden at the first asking and shown only after "nope" was refused.
    EXPECT_THAT(typist.fRetryShown, testing::ElementsAre(false, true));
    EXPECT_TRUE(typist.fRememberOffered);
    EXPECT_FALSE(typist.fOKWhileEmpty);
    EXPECT_THAT(typist.fPrompt.toStdString(), testing::HasSubstr("\u201CHoliday \u00DCmlaut.dmg\u201D"));

    // Cached for this process (the test's home has no keyring): not asked again.
    Typist nobody({});
    ASSERT_EQ(UImagePasswords::GetImagePass(Spec(), passphrase, true), kNoErr);
    // This typist has no attempts and would have cancelled; an empty record means that it was
    // never called.
    EXPECT_TRUE(nobody.fHidden.empty());
}

// Calls the dialog directly, without checking the passphrase against the image. The request goes
// both ways: offerRemember goes in, and the user's choice comes back in remember.
TEST_F(ImagePassphraseDialog, TheRememberChoiceAndTheImageNameReachTheCaller)
{
    Typist typist({kPassphrase}, true);
    CImagePassphraseDialog dialog;
    IImagePassphrasePrompt::Request request;
    request.prompt = "Enter the passphrase of the disk image \u201CHoliday \u00DCmlaut.dmg\u201D.";
    request.offerRemember = true;
    std::string passphrase;
    ASSERT_EQ(dialog.Ask(request, passphrase), kNoErr);
    EXPECT_TRUE(request.remember);
    EXPECT_EQ(passphrase, kPassphrase.toStdString());
}

TEST_F(ImagePassphraseDialog, CancellingStopsTheOpeningQuietly)
{
    Typist typist({});
    std::string passphrase;
    // The lambda drops the return value, so the cancel has to arrive as an exception.
    EXPECT_EQ(ErrorOf([&] { UImagePasswords::GetImagePass(Spec(), passphrase, true); }), kErrUserCanceled);
    EXPECT_TRUE(passphrase.empty());
    // A cancel is final: the user is not asked a second time.
    EXPECT_EQ(typist.fHidden.size(), 1u);
}

// A worker that opens an image has the dialog shown on the main thread and waits for the answer.
TEST_F(ImagePassphraseDialog, AskedFromAWorkerItShowsOnTheMainThread)
{
    Typist typist({kPassphrase});
    std::string passphrase;
    int32_t result = -1;
    QEventLoop loop;
    std::thread worker([&] {
        result = UImagePasswords::GetImagePass(Spec(), passphrase, true);
        // The queued call runs in the loop's own thread. Should the worker finish before exec
        // starts, the call waits in the queue and still ends the loop.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The main thread has to process events while the worker waits, or the dialog could never
    // appear and both would wait for ever.
    loop.exec();
    // Joining first makes it sound to read the result and the passphrase, which the worker wrote.
    worker.join();
    EXPECT_EQ(result, kNoErr);
    EXPECT_EQ(passphrase, kPassphrase.toStdString());
}

}  // namespace
