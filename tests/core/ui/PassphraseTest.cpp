/*
 * The passphrase dialogs are run with scripted typing in place of a user. Typist gets the open
 * dialog, fills in one attempt after another and accepts until the dialog closes; SheetCloser
 * hides and counts the sheets shown on the way. Both install themselves for their lifetime and
 * then put back what was there before.
 */
#include "core/ui/UAuthorization.h"
#include "core/ui/UMessenger.h"
#include "platform/windowing/Answering.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <gmock/gmock.h>

namespace {

class OnlyThis : public CAuthenticateVerifier {
public:
    bool IsPasswordValid(const TCFString& password) override
    {
        ++fAsked;
        // Decoded from UTF-8 before comparing; the letters beyond ASCII would show any loss on the
        // way from the field to the verifier.
        return password.Ref() == QString::fromUtf8("pässwörd ✓");
    }
    int fAsked = 0;
};

// Dismisses every sheet the dialogs show, counting them.
class SheetCloser : public IModalAnswerer {
public:
    SheetCloser() : fBefore(SetModalAnswerer(this)) {}
    ~SheetCloser() override { SetModalAnswerer(fBefore); }
    void Answer(QWidget& window, const ModalRequest&) override
    {
        ++fSheets;
        window.hide();
    }
    int fSheets = 0;

private:
    IModalAnswerer* fBefore = nullptr;
};

// Types each attempt in turn and presses OK; without attempts left, cancels.
class Typist : public IPassphraseAnswerer {
public:
    explicit Typist(std::vector<std::pair<QString, QString>> attempts)
        : fAttempts(std::move(attempts)), fBefore(SetPassphraseAnswerer(this))
    {
    }
    ~Typist() override { SetPassphraseAnswerer(fBefore); }
    void AnswerPassphraseDialog(QDialog& dialog) override
    {
        auto* const first = dialog.findChild<QLineEdit*>("Ppsw");
        // The dialog for an existing passphrase may have no second field. The pointer is then null
        // and the attempt's second text goes unused.
        auto* const second = dialog.findChild<QLineEdit*>("Pver");
        fHidden = first->echoMode() == QLineEdit::Password;
        if (auto* const box = dialog.findChild<QCheckBox*>("Pkcn"))
            box->setChecked(true);
        for (const auto& [text, again] : fAttempts) {
            first->setText(text);
            if (second)
                second->setText(again);
            dialog.accept();
            // A dialog that is still visible after accept() has refused the attempt, so the next
            // one is typed.
            if (!dialog.isVisible())
                return;
        }
        dialog.reject();
    }
    bool fHidden = false;

private:
    std::vector<std::pair<QString, QString>> fAttempts;
    IPassphraseAnswerer* fBefore = nullptr;
};

}  // namespace

TEST(Passphrase, AWrongPassphraseKeepsTheDialogOpenAndTheRightOneIsKeptWhole)
{
    SheetCloser sheets;
    OnlyThis verifier;
    Typist typist({{"wrong", ""}, {QString::fromUtf8("pässwörd ✓"), ""}});
    TCFString passphrase("before");
    bool remember = false;
    EXPECT_EQ(RunAuthenticateDialog("Type the recorder's password.", passphrase, &remember, &verifier, false),
              0);
    EXPECT_EQ(passphrase.UTF8(), "pässwörd ✓");
    EXPECT_TRUE(remember);
    EXPECT_TRUE(typist.fHidden);
    // Both attempts are asked about, and the wrong one alone brings up a sheet.
    EXPECT_EQ(verifier.fAsked, 2);
    EXPECT_EQ(sheets.fSheets, 1);
}

TEST(Passphrase, CancellingLeavesThePassphraseAlone)
{
    SheetCloser sheets;
    Typist typist({});
    // Holds a text beforehand, so that a cancelled dialog that cleared or replaced it would be
    // noticed.
    TCFString passphrase("before");
    EXPECT_EQ(RunAuthenticateDialog("Password?", passphrase, nullptr, nullptr, true), -128);
    EXPECT_EQ(passphrase.UTF8(), "before");
}

TEST(Passphrase, ANewPassphraseMustBeTypedTheSameTwice)
{
    SheetCloser sheets;
    // The first pair differs and costs one sheet; the second agrees and is kept.
    Typist typist({{"één", "een"}, {"één", "één"}});
    TCFString passphrase;
    EXPECT_EQ(RunNewPassphraseDialog("Choose a password.", passphrase, nullptr), 0);
    EXPECT_EQ(passphrase.UTF8(), "één");
    EXPECT_EQ(sheets.fSheets, 1);
}

TEST(Passphrase, NoDialogComesUpWhenTheUserCannotBeReached)
{
    // A messenger that refuses every request for interaction. The dialog must then fail with -50
    // before it comes up, so no Typist is installed to answer it.
    struct Unreachable : CMessenger {
        Unreachable() : CMessenger(128, 128) {}
        bool RequestInteraction(bool, int32_t) override { return false; }
    };
    TCFString passphrase("kept");
    {
        const Unreachable messenger;
        EXPECT_EQ(RunAuthenticateDialog("Password?", passphrase, nullptr, nullptr, false), -50);
    }
    EXPECT_EQ(passphrase.UTF8(), "kept");
}
