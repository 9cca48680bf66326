/*
 * Asks for the passphrase of a disk image in a modal window and hands it back as UTF-8. Ask
 * empties the output, makes sure a widget application exists and moves to that application's
 * thread. Run then builds a PassphraseWindow on the stack, waits for its exec and copies the
 * answer out only after OK. Install registers a single instance with UImagePasswords. The shared
 * pointer sAnswerer, when set, receives each window as soon as its event loop runs.
 */
#include "images/ui/CImagePassphraseDialog.h"

#include "platform/Errors.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <openssl/crypto.h>

namespace {

constexpr int kIconSize = 48;

IImagePassphraseAnswerer* sAnswerer = nullptr;

// Any other reason gives an empty text, and the window hides the retry label when its text is
// empty.
QString RetryText(int32_t reason)
{
    switch (reason) {
    case IImagePassphrasePrompt::kReasonRejected:
        return QStringLiteral("That passphrase does not open the disk image. Check it and try again.");
    case IImagePassphrasePrompt::kReasonNewRejected:
        return QStringLiteral("That passphrase cannot be used. Choose another one.");
    default: return QString();
    }
}

// Holds the fields and keeps OK in step with them. The widget pointers are plain: the layouts hand
// the widgets to the window, which deletes them.
class PassphraseWindow : public QDialog {
public:
    explicit PassphraseWindow(const IImagePassphrasePrompt::Request& request)
    {
        setObjectName(CImagePassphraseDialog::kDialogName);
        setWindowTitle(request.newPassphrase ? QStringLiteral("New Disk Image Passphrase")
                                             : QStringLiteral("Encrypted Disk Image"));
        auto* const layout = new QVBoxLayout(this);
        auto* const top = new QHBoxLayout;
        auto* const icon = new QLabel;
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(kIconSize, kIconSize));
        icon->setAlignment(Qt::AlignTop);
        top->addWidget(icon);
        auto* const texts = new QVBoxLayout;
        auto* const prompt = new QLabel(QString::fromStdString(request.prompt));
        prompt->setObjectName(CImagePassphraseDialog::kPromptName);
        prompt->setWordWrap(true);
        // Plain text keeps a name that happens to contain markup from being shown as rich text.
        prompt->setTextFormat(Qt::PlainText);
        texts->addWidget(prompt);
        auto* const retry = new QLabel(RetryText(request.reason));
        retry->setObjectName(CImagePassphraseDialog::kRetryName);
        retry->setWordWrap(true);
        retry->setTextFormat(Qt::PlainText);
        retry->setVisible(!retry->text().isEmpty());
        QFont bold = retry->font();
        bold.setBold(true);
        retry->setFont(bold);
        texts->addWidget(retry);
        top->addLayout(texts, 1);
        layout->addLayout(top);

        auto* const fields = new QVBoxLayout;
        fPassphrase = AddField(fields, CImagePassphraseDialog::kFieldName, "Passphrase:");
        // fAgain stays null when an existing passphrase is asked for, so every use of it tests for
        // null.
        if (request.newPassphrase)
            fAgain = AddField(fields, "again", "Verify:");
        layout->addLayout(fields);
        fRemember = new QCheckBox(QStringLiteral("Remember in keyring"));
        fRemember->setObjectName(CImagePassphraseDialog::kRememberName);
        fRemember->setChecked(request.remember);
        fRemember->setVisible(request.offerRemember);
        layout->addWidget(fRemember);
        fButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        connect(fButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(fButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(fButtons);
        // Runs only now because it needs fButtons. The fields are still empty, so OK starts
        // disabled.
        UpdateOK();
        fPassphrase->setFocus();
        setMinimumWidth(fontMetrics().averageCharWidth() * 56);
    }

    // Catches each way of accepting, including a direct call by an answerer, so the window cannot
    // close with OK while the button is disabled.
    void accept() override
    {
        if (fButtons->button(QDialogButtonBox::Ok)->isEnabled())
            QDialog::accept();
    }

    // The typed passphrase as UTF-8; the field is emptied.
    std::string TakePassphrase()
    {
        // The bytes must be copied before the array is cleansed. OPENSSL_cleanse is used because a
        // compiler may drop a plain memset on memory that is about to be freed. The size counts
        // bytes, not characters: a single "é" takes two.
        QByteArray bytes = fPassphrase->text().toUtf8();
        std::string passphrase(bytes.constData(), size_t(bytes.size()));
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        fPassphrase->clear();
        if (fAgain)
            fAgain->clear();
        return passphrase;
    }
    bool Remember() const { return fRemember->isChecked(); }

private:
    QLineEdit* AddField(QVBoxLayout* layout, const char* name, const char* label)
    {
        auto* const row = new QHBoxLayout;
        auto* const caption = new QLabel(QString::fromUtf8(label));
        auto* const field = new QLineEdit;
        field->setObjectName(name);
        // QLineEdit adjusts its own input-method settings when the echo mode changes, so the
        // attribute and the hints are set after this.
        field->setEchoMode(QLineEdit::Password);
        // Hidden, but every character of the keyboard and the input method is taken, not only ASCII.
        field->setAttribute(Qt::WA_InputMethodEnabled, true);
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                   Qt::ImhNoAutoUppercase);
        caption->setBuddy(field);
        connect(field, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
        row->addWidget(caption);
        row->addWidget(field, 1);
        layout->addLayout(row);
        return field;
    }

    void UpdateOK()
    {
        // Without a verify field any text will do. With one, "ab" and "a" keep OK off until both
        // read the same.
        const bool typed =
            !fPassphrase->text().isEmpty() && (!fAgain || fAgain->text() == fPassphrase->text());
        fButtons->button(QDialogButtonBox::Ok)->setEnabled(typed);
    }

    QLineEdit* fPassphrase = nullptr;
    QLineEdit* fAgain = nullptr;
    QCheckBox* fRemember = nullptr;
    QDialogButtonBox* fButtons = nullptr;
};

// Must run on the application's thread, as it creates widgets. On cancel neither the passphrase
// nor request.remember is touched.
int32_t Run(IImagePassphrasePrompt::Request& request, std::string& passphrase)
{
    PassphraseWindow window(request);
    // The zero timer fires only once exec runs its event loop, so the answerer finds the window
    // already shown. With the window as context, the call is dropped if the window goes first.
    if (sAnswerer)
        QTimer::singleShot(0, &window, [&window] { sAnswerer->AnswerImagePassphrase(window); });
    if (window.exec() != QDialog::Accepted)
        return kErrUserCanceled;
    passphrase = window.TakePassphrase();
    if (request.offerRemember)
        request.remember = window.Remember();
    return kNoErr;
}

}  // namespace

int32_t CImagePassphraseDialog::Ask(Request& request, std::string& passphrase)
{
    // Emptied first, so every return without an accepted answer leaves no old passphrase behind.
    passphrase.clear();
    QCoreApplication* application = QApplication::instance();
    // The cast also gives null for a null instance, which covers both a program without an
    // application object and one without widgets.
    if (!qobject_cast<QApplication*>(application))
        return kErrUserCanceled;  // nobody can type it
    // A blocking queued call to the thread it is made from would deadlock, so this case runs
    // directly.
    if (QThread::currentThread() == application->thread())
        return Run(request, passphrase);
    int32_t result = kErrUserCanceled;
    // Capturing by reference works because this thread waits until the lambda is done. The
    // application's thread must be processing events and must not itself be waiting for the
    // caller.
    QMetaObject::invokeMethod(
        application, [&] { result = Run(request, passphrase); }, Qt::BlockingQueuedConnection);
    return result;
}

void CImagePassphraseDialog::Install()
{
    // Being static, the object outlives this call, so the registered pointer stays valid; calling
    // again registers the same object.
    static CImagePassphraseDialog dialog;
    UImagePasswords::SetPrompt(&dialog);
}

IImagePassphraseAnswerer* SetImagePassphraseAnswerer(IImagePassphraseAnswerer* answerer)
{
    // Returning the former answerer lets the caller put it back afterwards; null leaves the window
    // to the user.
    IImagePassphraseAnswerer* const before = sAnswerer;
    sAnswerer = answerer;
    return before;
}
