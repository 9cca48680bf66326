/*
 * Builds and refreshes one copy item's summary panel: a label with the job's text and a button
 * that opens the settings sheet. CreateGUI has to run first, since UpdateSummary returns at once
 * while there is no panel. UpdateSummary asks the item for its state and decides from it whether
 * the panel shows the summary, shows a how-to-start text or hides. The button's settings go back
 * into the item, and the refresh then runs through the item's controller.
 */
#include "dvdcopy/ui/CQuilvarSummaryController.h"

#include "core/prefs/CVeskoPrefs.h"
#include "dvdcopy/ui/CQuilvarItem.h"
#include "dvdcopy/ui/CQuilvarSettingsSheet.h"
#include "dvdcopy/ui/CVUIControllerQuilvar.h"
#include "dvdcopy/ui/QuilvarUIStrings.h"
#include "dvdcopy/ui/ShownSignal.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace quilvarlabels;

CQuilvarSummaryController::~CQuilvarSummaryController()
{
    // In a destructor a virtual call resolves to this class's own SwapOut, so an override in a
    // derived class does not run here.
    SwapOut(true);
}

QWidget* CQuilvarSummaryController::CreateGUI(QWidget* parent)
{
    if (fPanel)
        return fPanel;
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("Summ"));
    auto* layout = new QVBoxLayout(panel);
    fText = new QLabel(panel);
    fText->setObjectName(QStringLiteral("PpSu"));
    fText->setWordWrap(true);
    fText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(fText);
    // The summary is where the window first shows the titles of the disc it opened.
    shownsignal::NoteWhenPainted(fText, "titles-shown", [this] {
        // The first line of the label is what gets reported: "A\nB" gives "A". Without a valid
        // source the answer is empty, so the how-to-start text is not taken for titles.
        return fText != nullptr && fItem.HasValidSource() ? fText->text().section(QLatin1Char('\n'), 0, 0)
                                                          : QString();
    });
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    fOptions = new QPushButton(TCFString(kQuilvarLabelsList, kOptionsButton).Ref(), panel);
    fOptions->setObjectName(QStringLiteral("PpOp"));
    // The button is also the connection's context object, so the connection ends with it.
    // Exceptions are caught because none may travel through Qt's event loop.
    QObject::connect(fOptions, &QPushButton::clicked, fOptions, [this] {
        try {
            DoAutoFitOptions();
        } catch (...) {
            ReportHandlerException(std::current_exception());
        }
    });
    row->addWidget(fOptions);
    layout->addLayout(row);
    fPanel = panel;
    return panel;
}

void CQuilvarSummaryController::SwapOut(bool destroy)
{
    if (!fPanel)
        return;
    fPanel->hide();
    if (destroy) {
        // Deleting the panel deletes its child label and button as well, so both plain pointers
        // are cleared along with it. A later CreateGUI then builds a new set.
        delete fPanel.data();
        fPanel = nullptr;
        fText = nullptr;
        fOptions = nullptr;
    }
}

TCFString CQuilvarSummaryController::EmptyExplanation(bool compressionDisabled)
{
    QStringList lines;
    for (int16_t i = 0; i < kEmptyExplanationCount; ++i)
        lines << TCFString(kQuilvarLabelsList, int16_t(kEmptyExplanationFirst + i)).Ref();
    lines << TCFString(kQuilvarLabelsList, kEmptyHowToStart).Ref();
    QString text = lines.join(QStringLiteral("\n"));
    // The compression sentence is appended after the join, so no line break is put before it here.
    text +=
        TCFString(kQuilvarLabelsList, compressionDisabled ? kEmptyCompressionOff : kEmptyCompressionOn).Ref();
    return TCFString(text);
}

void CQuilvarSummaryController::UpdateSummary()
{
    if (!fPanel)
        return;
    const bool valid = fItem.HasValidSource();
    const bool options = fItem.HasCopyOptions();
    const bool showEmpty = fItem.ShouldDisplaySummaryWhenEmpty();
    // With no valid source but an item that wants the empty text, the label is enabled and the
    // button is visible but disabled. With a valid source and copy options, both are enabled.
    fText->setEnabled(valid || showEmpty);
    fText->setText(fItem.GetUpdatedSummary().Ref());
    fOptions->setVisible(options || showEmpty);
    fOptions->setEnabled(options && valid);
    if (valid) {
        fPanel->show();
        return;
    }
    if (showEmpty) {
        // Replaces the summary set above. Missing preferences count as compression being on.
        fText->setText(EmptyExplanation(gPrefs != nullptr && gPrefs->GetDisableQuilvarCompression()).Ref());
        fPanel->show();
        return;
    }
    fPanel->hide();
}

void CQuilvarSummaryController::DoAutoFitOptions()
{
    // Cancel hands back the settings the job had, so the job is set either way and the disc sees
    // the same job the summary describes.
    CQuilvarSettingsSheet sheet(fPanel ? fPanel->window() : nullptr, &fItem.GetCache(),
                                fItem.IsCompilationDiscType());
    const QuilvarSettings settings = sheet.Run();
    fItem.SetQuilvarSettings(settings);
    // The refresh goes to the mode and not just to this panel, because the mode also updates its
    // fill indicator and tells its host.
    fItem.GetController().UpdateSummary();
}

QString CQuilvarSummaryController::GetShownText() const
{
    // isVisibleTo asks whether the panel would show if its parent did, so the text is also
    // reported before the window is on screen.
    return fText != nullptr && fPanel && fPanel->isVisibleTo(fPanel->parentWidget()) ? fText->text()
                                                                                     : QString();
}

bool CQuilvarSummaryController::IsOptionsButtonShown() const
{
    return fOptions != nullptr && fOptions->isVisibleTo(fPanel);
}

bool CQuilvarSummaryController::IsOptionsButtonEnabled() const
{
    return fOptions != nullptr && fOptions->isEnabled();
}
