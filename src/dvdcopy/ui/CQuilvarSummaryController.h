#pragma once

#include "core/types/TCFString.h"

#include <QPointer>

class CQuilvarItem;
class QLabel;
class QPushButton;
class QWidget;

// The summary panel of one copy item: the job's summary text, and the options button that opens the
// job's settings.
class CQuilvarSummaryController {
public:
    explicit CQuilvarSummaryController(CQuilvarItem& item) : fItem(item) {}
    virtual ~CQuilvarSummaryController();
    CQuilvarSummaryController(const CQuilvarSummaryController&) = delete;
    CQuilvarSummaryController& operator=(const CQuilvarSummaryController&) = delete;

    // Makes the panel on first use, in `parent`; later calls answer the same panel.
    virtual QWidget* CreateGUI(QWidget* parent);
    virtual void SwapIn() { UpdateSummary(); }
    // Hides the panel; with `destroy` it goes.
    virtual void SwapOut(bool destroy);
    // Shows the item's summary, or the explanation of how to start when the item asks for it.
    virtual void UpdateSummary();
    // The options button: the job's settings sheet.
    virtual void DoAutoFitOptions();

    QWidget* GetPanel() const { return fPanel; }
    QString GetShownText() const;
    bool IsOptionsButtonShown() const;
    bool IsOptionsButtonEnabled() const;

    // The text shown while the job has no source.
    static TCFString EmptyExplanation(bool compressionDisabled);

private:
    CQuilvarItem& fItem;
    QPointer<QWidget> fPanel;
    QLabel* fText = nullptr;
    QPushButton* fOptions = nullptr;
};
