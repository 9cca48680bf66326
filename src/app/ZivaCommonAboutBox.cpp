/*
 * Shows the about box in its regular or credits form, with one slot per form, sRegular and
 * sSecret, for the open box. DoAbout fills an empty slot with a box that IZivaCommonAboutBox has
 * set up through FillRegular or FillSecret, and the destructor empties it again, so a closed box
 * is made anew next time. An About command given inside a box arrives at DoCommand and goes back
 * to DoAbout when the Alt key asks for the other form.
 */
#include "app/ZivaCommonAboutBox.h"

#include "app/ApplicationPicture.h"
#include "app/CZivaCommonApp.h"
#include "app/CZivaCommonDoc.h"
#include "core/ui/UCarbon.h"
#include "framework/app/CDesktop.h"
#include "framework/views/CWindow.h"
#include "platform/Resources.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>

namespace {

constexpr const char* kAboutNib = "VeskoMain";
constexpr const char* kAboutWindow = "VeskoAbout";
constexpr const char* kCreditsFile = "credits/998.html";
constexpr THIViewID kShowID{0x517A5441, 0};     // 'QzTA'
constexpr THIViewID kPictureID{0x50696374, 0};  // 'Pict'
constexpr THIViewID kLine1ID{0x4C696E31, 0};    // 'Lin1'
constexpr THIViewID kLine2ID{0x4C696E32, 0};    // 'Lin2'
constexpr THIViewID kLine3ID{0x4C696E33, 0};    // 'Lin3'
constexpr THIViewID kCreditsID{0x43726564, 0};  // 'Cred'
constexpr int kPictureSize = 96;
constexpr int kRollMilliseconds = 40;

// Fills every "^0" in the text with the parameter.
TCFString WithParameter(const TCFString& text, const QString& parameter)
{
    QString filled = text.Ref();
    filled.replace(QStringLiteral("^0"), parameter);
    return TCFString(filled);
}

// The credits roll by themselves, and start again from the top once they have passed.
void RollCredits(QTextBrowser* credits)
{
    // The timer is a child of the browser and is deleted with it, so the captured pointer is not
    // used after the window has gone.
    auto* timer = new QTimer(credits);
    QObject::connect(timer, &QTimer::timeout, credits, [credits] {
        QScrollBar* bar = credits->verticalScrollBar();
        // Moves one step per tick, 25 a second at 40 ms. When there is nothing to scroll, the
        // maximum is 0 and the value simply stays 0.
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 1);
    });
    timer->start(kRollMilliseconds);
}

}  // namespace

ZivaCommonAboutBox* ZivaCommonAboutBox::DoAbout(CZivaCommonApp* app, bool secret)
{
    // A reference to the static slot, so the assignment below is what registers the box.
    ZivaCommonAboutBox*& box = secret ? sSecret : sRegular;
    if (box == nullptr) {
        auto made = std::make_unique<ZivaCommonAboutBox>();
        made->IZivaCommonAboutBox(TCFString(kAboutNib), TCFString(kAboutWindow), app, secret);
        // The slot is filled only after the setup has succeeded. If that throws, the unique_ptr
        // deletes the box and the slot stays null. From here on nothing in this function owns the
        // box; it lives until its dialog closes.
        box = made.release();
    }
    if (CWindow* window = box->GetWindow()) {
        window->Show();
        window->Select();
    }
    return box;
}

ZivaCommonAboutBox::~ZivaCommonAboutBox()
{
    // Compared with `this` because a box whose setup threw was never put in a slot and must not
    // empty one.
    if (sSecret == this)
        sSecret = nullptr;
    if (sRegular == this)
        sRegular = nullptr;
}

void ZivaCommonAboutBox::IZivaCommonAboutBox(const TCFString& nibFile, const TCFString& windowName,
                                             CZivaCommonApp* app, bool secret)
{
    fApp = app;
    fSecret = secret;
    CNibDialog* dialog = INibDialogDirector(nibFile, windowName, app);
    // Not modal: Close, Return or Escape ends the box for good, and the next About makes a new one.
    SetAutoDisposeDialog(true);
    // The default button doubles as the cancel button, so Escape does the same as Return.
    dialog->SetCancelHIButton(dialog->GetDefaultHIButton());
    if (CWindow* main = CZivaCommonDoc::GetMainWindow(false))
        CDecorator::RepositionWindow(dialog, main, CDecorator::kCenterOnParentWindow);
    const QString name = app != nullptr ? app->GetAppName().Ref() : QStringLiteral("Quilvar");
    dialog->SetTitle(WithParameter(TCFString(kAboutStringsList, kAboutTitleIndex), name));
    // The picture is optional: if the view is no QLabel, the box opens without it.
    if (auto* picture = qobject_cast<QLabel*>(dialog->FindHIView(kPictureID, false).Get())) {
        picture->setPixmap(ApplicationPicture(kPictureSize));
    }
    dialog->FindHIView(kShowID, true);
    dialog->FindHIView(kLine1ID, true).SetStaticText(TCFString(name));
    if (secret)
        FillSecret();
    else
        FillRegular(app);
}

void ZivaCommonAboutBox::FillRegular(CZivaCommonApp* /*app*/)
{
    CNibDialog* dialog = GetNibDialog();
    // A program that was not told its version shows no version line rather than an empty one.
    const QString version = UCarbon::GetApplicationVersionString().Ref();
    const CHIView versionLine = dialog->FindHIView(kLine2ID, true);
    versionLine.SetStaticText(WithParameter(TCFString(kAboutStringsList, kVersionIndex), version));
    versionLine.SetVisible(!version.isEmpty());
    dialog->FindHIView(kLine3ID, true).SetStaticText(TCFString(kAboutStringsList, kRightsIndex));
    dialog->FindHIView(kCreditsID, true).Hide();
}

void ZivaCommonAboutBox::FillSecret()
{
    CNibDialog* dialog = GetNibDialog();
    dialog->FindHIView(kLine2ID, true).Hide();
    dialog->FindHIView(kLine3ID, true).Hide();
    auto* credits = qobject_cast<QTextBrowser*>(dialog->FindHIView(kCreditsID, true).Get());
    // Without a text browser there is nothing to fill or roll, and the window shows only what the
    // common setup gave it.
    if (credits == nullptr)
        return;
    if (const auto text = platform::GetCompiledFile(kCreditsFile)) {
        // The size is passed along because the file's bytes need not end in a null.
        QString html =
            QString::fromUtf8(reinterpret_cast<const char*>(text->data()), qsizetype(text->size()));
        // The credits file also serves a scroller that any key closes; this window has its own button.
        html.remove(QRegularExpression(QStringLiteral("<p><i>Press any key[^<]*</i></p>")));
        credits->setHtml(html);
    }
    RollCredits(credits);
}

void ZivaCommonAboutBox::DoAboutCommand(bool optionDown)
{
    // Acts only when the Alt state and the form disagree. The other form opens as a second window;
    // this box is not closed here.
    if (!fSecret && optionDown)
        DoAbout(fApp, true);
    else if (fSecret && !optionDown)
        DoAbout(fApp, false);
}

void ZivaCommonAboutBox::DoCommand(int32_t command)
{
    // About is handled here and does not reach the base class. The key is read when the command
    // arrives, not when the box was opened.
    if (command == cmdAbout) {
        DoAboutCommand(UEvents::OptionKeyIsDown());
        return;
    }
    CNibDialogDirector::DoCommand(command);
}
