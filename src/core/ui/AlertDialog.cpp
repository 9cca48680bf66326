#include "core/ui/UMessenger.h"

#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"
#include "platform/windowing/Answering.h"
#include "platform/windowing/EventHandlers.h"
#include "platform/windowing/ModalLoops.h"
#include "platform/windowing/Sheets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace {

IAlertAnswerer* sAnswerer = nullptr;
IAlertWatcher* sWatcher = nullptr;

// Tells the watcher that the alert is answered, however it ends.
struct StAlertAnswered {
    IAlertWatcher* watcher = nullptr;
    ~StAlertAnswered()
    {
        try {
            if (watcher != nullptr)
                watcher->AlertAnswered();
        } catch (...) {
            LogCaught();
            // What the watcher restores is only a picture; the alert's answer matters more.
        }
    }
};

// The commands of standard buttons 1 to 3 on a sheet.
constexpr uint32_t kSheetCommands[] = {kHICommandOK, kHICommandCancel, kHICommandOther};

constexpr int kSelfAnswerMilliseconds = 5000;

// A standard alert: an icon, the message in bold, the explanation, and the buttons with the default
// one on the right. Return and Enter choose the default button, Escape and Ctrl+period the cancel
// button, and the first letter of any other button's title that button.
class AlertDialog : public QDialog {
public:
    AlertDialog(const AlertRequest& request, QWidget* parent, bool sheet)
        : QDialog(parent), fRequest(request), fSheet(sheet)
    {
        setObjectName("alert");
        setWindowTitle(QApplication::applicationDisplayName());
        auto* const columns = new QHBoxLayout;
        auto* const icon = new QLabel;
        icon->setPixmap(style()->standardIcon(IconFor(request.alertType)).pixmap(48, 48));
        icon->setAlignment(Qt::AlignTop);
        columns->addWidget(icon);
        auto* const texts = new QVBoxLayout;
        auto* const message = new QLabel(request.message.Ref());
        message->setObjectName("message");
        message->setWordWrap(true);
        message->setTextFormat(Qt::PlainText);
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
        texts->addWidget(message);
        if (!request.explanation.IsEmpty()) {
            auto* const explanation = new QLabel(request.explanation.Ref());
            explanation->setObjectName("explanation");
            explanation->setWordWrap(true);
            explanation->setTextFormat(Qt::PlainText);
            texts->addWidget(explanation);
        }
        auto* const row = new QHBoxLayout;
        if (!request.details.IsEmpty()) {
            // What a report of the fault needs and the user does not: shown on request.
            auto* const details = new QLabel(request.details.Ref());
            details->setObjectName("details");
            details->setWordWrap(true);
            details->setTextFormat(Qt::PlainText);
            details->setTextInteractionFlags(Qt::TextSelectableByMouse);
            details->setVisible(false);
            auto* const disclosure = new QToolButton;
            disclosure->setObjectName("disclosure");
            disclosure->setText(tr("&Details"));
            disclosure->setCheckable(true);
            disclosure->setAutoRaise(true);
            disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            disclosure->setArrowType(Qt::RightArrow);
            disclosure->setFocusPolicy(Qt::TabFocus);
            connect(disclosure, &QToolButton::toggled, this, [disclosure, details](bool open) {
                disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
                details->setVisible(open);
            });
            texts->addWidget(details);
            row->addWidget(disclosure);
        }
        row->addStretch();
        // The buttons come default, cancel, other; on screen the default one is rightmost.
        for (int n = static_cast<int>(request.buttons.size()); n >= 1; --n) {
            auto* const button = new QPushButton(request.buttons[size_t(n - 1)].Ref());
            button->setObjectName(QString("button%1").arg(n));
            button->setAutoDefault(false);
            if (n == request.defaultButton) {
                button->setDefault(true);
                button->setFocus();
            }
            if (fSheet) {
                // The sheet runner ends on the button's command.
                SetControlCommand(button, kSheetCommands[size_t(std::min(n, 3) - 1)]);
                connect(button, &QPushButton::clicked, this, [this, n] { fAnswer = int16_t(n); });
            } else {
                connect(button, &QPushButton::clicked, this, [this, n] { Choose(int16_t(n)); });
            }
            fButtons.insert(fButtons.begin(), button);
            row->addWidget(button);
        }
        texts->addLayout(row);
        columns->addLayout(texts, 1);
        columns->setSizeConstraint(QLayout::SetFixedSize);
        setLayout(columns);
        message->setMinimumWidth(340);
    }

    int16_t Answer() const { return fAnswer; }

    void Choose(int16_t button)
    {
        if (button < 1 || button > static_cast<int16_t>(fRequest.buttons.size()))
            return;
        if (fSheet) {
            fButtons[size_t(button - 1)]->click();
            return;
        }
        fAnswer = button;
        done(button);
    }

protected:
    bool event(QEvent* event) override
    {
        // Ctrl+C copies the alert's words, for a report or a search, and is not the Copy of a window
        // behind it. The key is taken where the shortcuts are decided, before any window's filters.
        if (event->type() == QEvent::ShortcutOverride && fRequest.kind != AlertRequest::Kind::kStandard &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            QString text = fRequest.message.Ref();
            if (!fRequest.explanation.IsEmpty())
                text += QLatin1Char('\n') + fRequest.explanation.Ref();
            if (!fRequest.details.IsEmpty())
                text += QLatin1Char('\n') + fRequest.details.Ref();
            QGuiApplication::clipboard()->setText(text);
            event->accept();
            return true;
        }
        return QDialog::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        const bool control = event->modifiers() & Qt::ControlModifier;
        const bool standard = fRequest.kind == AlertRequest::Kind::kStandard;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Choose(fRequest.defaultButton);
        } else if (key == Qt::Key_Escape || (control && key == Qt::Key_Period)) {
            Choose(fRequest.cancelButton);
        } else if (control == standard && (control || !event->text().isEmpty())) {
            // A message or an alert takes the letter alone and leaves its default and cancel buttons to
            // Return and Escape; a standard alert takes it with Ctrl, for any of its buttons. With Ctrl
            // the text is a control character, so the key tells the letter.
            const QChar typed = control ? (key >= Qt::Key_A && key <= Qt::Key_Z ? QChar(key) : QChar())
                                        : event->text().at(0).toUpper();
            for (int n = 1; n <= static_cast<int>(fRequest.buttons.size()); ++n) {
                const QString& title = fRequest.buttons[size_t(n - 1)].Ref();
                const bool roleKey = n == fRequest.defaultButton || n == fRequest.cancelButton;
                if ((standard || !roleKey) && !title.isEmpty() && title.at(0).toUpper() == typed) {
                    Choose(int16_t(n));
                    return;
                }
            }
        }
    }
    // The window's close box is the cancel button; without one it does nothing.
    void reject() override { Choose(fRequest.cancelButton); }

private:
    static QStyle::StandardPixmap IconFor(int16_t alertType)
    {
        switch (alertType) {
        case 0: return QStyle::SP_MessageBoxCritical;
        case 2: return QStyle::SP_MessageBoxWarning;
        default: return QStyle::SP_MessageBoxInformation;
        }
    }

    AlertRequest fRequest;
    bool fSheet = false;
    std::vector<QPushButton*> fButtons;  // standard button n at n - 1
    int16_t fAnswer = 0;
};

}  // namespace

IAlertAnswerer* SetAlertAnswerer(IAlertAnswerer* answerer)
{
    IAlertAnswerer* const before = sAnswerer;
    sAnswerer = answerer;
    return before;
}

int16_t SafeSelfAnswer(const AlertRequest& request)
{
    if (request.cancelButton != 0)
        return request.cancelButton;
    if (request.buttons.size() == 1)
        return request.defaultButton;
    return 0;
}

namespace {

// What an alert ended without an answer (told to end, or closed unanswered) says: its safe answer, else
// its first button.
int16_t UnansweredAnswer(const AlertRequest& request)
{
    const int16_t safe = SafeSelfAnswer(request);
    return safe != 0 ? safe : int16_t(1);
}

// Hands the dialog's events and those of its buttons to the caller's filter.
class FilterHook : public QObject {
public:
    FilterHook(AlertDialog& dialog, const AlertEventFilter& filter) : fDialog(dialog), fFilter(filter) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        int16_t hit = 0;
        if (!fFilter(&fDialog, event, &hit))
            return false;
        if (hit != 0)
            fDialog.Choose(hit);
        return true;
    }

private:
    AlertDialog& fDialog;
    const AlertEventFilter& fFilter;
};

}  // namespace

IAlertWatcher* SetAlertWatcher(IAlertWatcher* watcher)
{
    return std::exchange(sWatcher, watcher);
}

int16_t RunAlertDialog(const AlertRequest& request, QWidget* parent, bool selfAnswering,
                       const AlertEventFilter& filter)
{
    if (sWatcher != nullptr)
        sWatcher->AlertShowing();
    const StAlertAnswered answered{sWatcher};
    if (sAnswerer) {
        if (const std::optional<int16_t> answer = sAnswerer->AnswerAlert(request))
            return *answer;
    }
    // Told to end, the program has nobody to show it to.
    if (platform::ModalLoopsEnd())
        return UnansweredAnswer(request);
    // A program without windows cannot show one: the caller learns it and reports otherwise.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        LException::Throw(kErrUnimplemented);
    const bool sheet = request.kind == AlertRequest::Kind::kSheet;
    AlertDialog dialog(request, parent, sheet);
    if (sheet) {
        // The standard button numbers are the sheet's answers.
        const int16_t answer = USheets::RunModalSheetWindow(&dialog, nullptr, parent);
        if (dialog.Answer() != 0)
            return dialog.Answer();
        return platform::ModalLoopsEnd() ? UnansweredAnswer(request) : answer;
    }
    dialog.setWindowModality(Qt::ApplicationModal);
    FilterHook hook(dialog, filter);
    if (filter) {
        dialog.installEventFilter(&hook);
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            button->installEventFilter(&hook);
    }
    QTimer selfAnswer;
    const int16_t safe = SafeSelfAnswer(request);
    if (selfAnswering && safe != 0) {
        selfAnswer.setSingleShot(true);
        QObject::connect(&selfAnswer, &QTimer::timeout, &dialog, [&dialog, safe] { dialog.Choose(safe); });
        selfAnswer.start(kSelfAnswerMilliseconds);
    }
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    ModalRequest offered;
    offered.kind = ModalKind::kAlert;
    offered.title = dialog.windowTitle();
    offered.message = request.message.Ref();
    offered.parent = parent;
    OfferToAnswerer(&dialog, offered);
    dialog.exec();
    if (dialog.Answer() != 0)
        return dialog.Answer();
    return UnansweredAnswer(request);
}
