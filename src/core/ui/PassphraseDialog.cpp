/*
 * Asks for a passphrase in a modal dialog, either an existing one that a verifier may test or a
 * new one typed twice. Both entry points build the same form and give it a check; OK runs the
 * check and closes the form only when there is no refusal. Run then executes the dialog and copies
 * the passphrase and the check box out on acceptance. An answerer set beforehand can work the
 * dialog from inside its event loop. Both entry points answer an error code, into which a caught
 * LException is turned as well.
 */
#include "core/LException.h"
#include "core/ui/UAuthorization.h"
#include "core/ui/UCarbon.h"
#include "core/ui/UMessenger.h"
#include "platform/Errors.h"
#include "platform/windowing/Sheets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace {

// The string list that holds the refusals and the explanation posted with each of them.
constexpr int16_t kPassphraseStrings = 8101;
constexpr int16_t kWrongPassphrase = 42;
constexpr int16_t kTryAgain = 43;
constexpr int16_t kPassphrasesDiffer = 55;
constexpr int32_t kUserCanceled = -128;
constexpr int32_t kNoTimeout = -2;

// Null while no answerer is set. This code only keeps the pointer and does not delete it.
IPassphraseAnswerer* sAnswerer = nullptr;

// The form of both dialogs; `check` decides whether OK may end it and answers the refusal's text.
class PassphraseDialog : public QDialog {
public:
    using Check = std::function<std::optional<int16_t>(const QString& first, const QString& second)>;

    // The second field exists only with `twice`, so fSecond may be null. The check box is built in
    // either case and merely hidden, so fRemember can be read without a test.
    PassphraseDialog(const TCFString& prompt, bool twice, bool remember, bool alternativeImage, Check check)
        : fCheck(std::move(check))
    {
        setObjectName("passphrase");
        setWindowTitle(QApplication::applicationDisplayName());
        auto* const layout = new QVBoxLayout(this);
        auto* const top = new QHBoxLayout;
        auto* const icon = new QLabel;
        icon->setObjectName(alternativeImage ? "Tnwl" : "Picn");
        const QIcon application = UCarbon::GetApplicationIcon();
        // The style's question icon also stands in when the application has no icon of its own.
        icon->setPixmap((alternativeImage || application.isNull()
                             ? style()->standardIcon(QStyle::SP_MessageBoxQuestion)
                             : application)
                            .pixmap(48, 48));
        top->addWidget(icon);
        auto* const text = new QLabel(prompt.Ref());
        text->setObjectName("Ppwp");
        text->setWordWrap(true);
        // Plain text shows a prompt with characters such as "<b>" as written, where the label
        // might otherwise take it for markup.
        text->setTextFormat(Qt::PlainText);
        top->addWidget(text, 1);
        layout->addLayout(top);
        fFirst = AddField(layout, "Ppsw");
        if (twice)
            fSecond = AddField(layout, "Pver");
        fRemember = new QCheckBox(QStringLiteral("Remember this password"));
        fRemember->setObjectName("Pkcn");
        fRemember->setVisible(remember);
        layout->addWidget(fRemember);
        auto* const buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        connect(buttons, &QDialogButtonBox::accepted, this, &PassphraseDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        fFirst->setFocus();
    }

    // Replaces the dialog's own accept, so that OK ends the form only if the check answers
    // nothing. After a refusal the form stays open with what was typed, and the user can correct
    // it and press OK again.
    void accept() override
    {
        // A second accept that arrives while the check or the message is still running is dropped,
        // so neither starts twice.
        if (fValidating)
            return;
        fValidating = true;
        // With a single field its text is passed twice, so a check always gets two arguments.
        const std::optional<int16_t> refusal =
            fCheck(fFirst->text(), fSecond ? fSecond->text() : fFirst->text());
        if (refusal) {
            const TCFString explanation(kPassphraseStrings, kTryAgain);
            USheets::PostMessage(TCFString(kPassphraseStrings, *refusal), this, kAlertNoteAlert,
                                 &explanation);
            fValidating = false;
            return;
        }
        fValidating = false;
        QDialog::accept();
    }

    QLineEdit* fFirst = nullptr;
    QLineEdit* fSecond = nullptr;
    QCheckBox* fRemember = nullptr;

private:
    static QLineEdit* AddField(QVBoxLayout* layout, const char* name)
    {
        auto* const field = new QLineEdit;
        field->setObjectName(name);
        field->setEchoMode(QLineEdit::Password);
        layout->addWidget(field);
        return field;
    }

    Check fCheck;
    bool fValidating = false;
};

// Answers kNoErr on acceptance and kUserCanceled for any other end of the dialog. `passphrase` and
// `*remember` are written only on acceptance, so a cancel leaves the caller's values alone;
// `remember` may be null.
int32_t Run(PassphraseDialog& dialog, TCFString& passphrase, bool* remember)
{
    // The zero timer can fire only once exec() runs the event loop, so the answerer meets a dialog
    // that is already waiting. The dialog is the timer's context, which drops the call if the
    // dialog is gone first.
    if (sAnswerer)
        QTimer::singleShot(0, &dialog, [&dialog] { sAnswerer->AnswerPassphraseDialog(dialog); });
    if (dialog.exec() != QDialog::Accepted)
        return kUserCanceled;
    passphrase = TCFString(dialog.fFirst->text());
    if (remember)
        *remember = dialog.fRemember->isChecked();
    return kNoErr;
}

}  // namespace

// Answers the one set before, so that a caller can put it back later; null removes the answerer.
IPassphraseAnswerer* SetPassphraseAnswerer(IPassphraseAnswerer* answerer)
{
    IPassphraseAnswerer* const before = sAnswerer;
    sAnswerer = answerer;
    return before;
}

// A null `verifier` accepts whatever is typed, and a null `remember` hides the check box. With a
// verifier, each press of OK asks it about the text typed so far.
int32_t RunAuthenticateDialog(const TCFString& prompt, TCFString& passphrase, bool* remember,
                              CAuthenticateVerifier* verifier, bool alternativeImage)
{
    if (!UMessenger::RequestInteraction(false, kNoTimeout))
        return kErrParam;  // nobody can type it
    try {
        PassphraseDialog dialog(prompt, false, remember != nullptr, alternativeImage,
                                [verifier](const QString& typed, const QString&) -> std::optional<int16_t> {
                                    if (verifier && !verifier->IsPasswordValid(TCFString(typed)))
                                        return kWrongPassphrase;
                                    return std::nullopt;
                                });
        return Run(dialog, passphrase, remember);
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
}

// Nothing but equality is tested here: "abc" with "abd" brings up kPassphrasesDiffer, and "abc"
// with "abc" ends the dialog.
int32_t RunNewPassphraseDialog(const TCFString& prompt, TCFString& passphrase, bool* remember)
{
    try {
        PassphraseDialog dialog(prompt, true, remember != nullptr, false,
                                [](const QString& first, const QString& second) -> std::optional<int16_t> {
                                    if (first != second)
                                        return kPassphrasesDiffer;
                                    return std::nullopt;
                                });
        return Run(dialog, passphrase, remember);
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
}
