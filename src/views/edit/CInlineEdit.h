#pragma once

#include "core/threads/LPeriodical.h"
#include "framework/app/CBureaucrat.h"
#include "views/attachments/HIViewAttachment.h"

#include <QLineEdit>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class CInlineEditClient;
class CInlineTextAttachment;
class QEvent;

// Labels renamed in place. A click on a label's text, not followed by a second click within the
// client's delay, puts an edit field of the label's font over it; Return, Enter or Escape, a click
// elsewhere, a wheel turn, the loss of the keyboard focus or the window's deactivation commits the new
// text through the owner (there is no key that throws the typing away). A filter vets typed and pasted text
// alike, and the final text; a length limit holds for both ways in.

// Identifies the edited item to the client and the filter.
struct SInlineRefCon {
    CInlineEditClient* client = nullptr;  // set by the attachment
    uintptr_t item = 0;
    int32_t tag = 0;
};

class CInlineTextFilter {
public:
    CInlineTextFilter() = default;
    virtual ~CInlineTextFilter();
    CInlineTextFilter(const CInlineTextFilter&) = delete;
    CInlineTextFilter& operator=(const CInlineTextFilter&) = delete;

    // The character to insert instead of ch, or 0 to refuse it. `interactive` is true for a typed key,
    // false for a check of pasted text.
    virtual uint32_t ConvertChar(uint32_t ch, const TCFString& text, const SInlineRefCon* refCon,
                                 bool interactive);
    // 0 when the final text is acceptable (it may be rewritten), else an error code.
    virtual OSStatus Validate(TCFString& text, const SInlineRefCon* refCon, bool interactive);
    // Non-zero when the text after an insertion must be refused.
    virtual OSStatus Monitor(const TCFString& text, const SInlineRefCon* refCon);
};

// How an owner makes a label editable. The attachment made from these owns the filter.
struct SInlineParams {
    CInlineEditClient* client = nullptr;
    SInlineRefCon refCon;
    CInlineTextFilter* filter = nullptr;
    int32_t maxLength = -1;  // in UTF-16 units; 0 or less is no limit
};

// On each editable label: only the label's text takes the click, and while the edit is open it serves
// the Edit menu as the gopher.
class CInlineTextAttachment : public HIViewAttachment, public CBureaucrat {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("inTV"));
    static constexpr int16_t kEditMenu = 3;

    // Fails with 'asrt' when the label answers no font record.
    CInlineTextAttachment(const CHIView& label, const SInlineParams& params);
    ~CInlineTextAttachment() override;

    bool BecomeGopher(bool become) override;
    void UpdateMenus() override;
    void DoCommand(int32_t command) override;

    CInlineEditClient* GetClient() const { return fClient; }
    const SInlineParams& GetParams() const { return fParams; }
    CInlineTextFilter* GetFilter() const { return fFilter.get(); }
    uint16_t GetThemeFont() const { return fThemeFont; }
    // The rectangle of the label's text, from its top-left corner, in the label's coordinates.
    QRect TextRect() const;

private:
    class ClickWatcher;
    friend class ClickWatcher;
    friend class CInlineEditClient;

    CInlineEditClient* fClient = nullptr;
    SInlineParams fParams;
    std::unique_ptr<CInlineTextFilter> fFilter;
    uint16_t fThemeFont = 0;
    QPointer<ClickWatcher> fWatcher;  // a child of the label
};

// The owner of editable labels runs the edit.
class CInlineEditClient : public LPeriodical {
public:
    CInlineEditClient();
    ~CInlineEditClient() override;
    CInlineEditClient(const CInlineEditClient&) = delete;
    CInlineEditClient& operator=(const CInlineEditClient&) = delete;

    // 0 accepts the new text (the client stores it; it may rewrite it), else an error that keeps the
    // edit open.
    virtual OSStatus CommitInlineEditData(TCFString& text, const SInlineRefCon* refCon, bool interactive);
    virtual bool AllowInlineEdit(const SInlineRefCon* refCon);
    // True when the client handled Tab itself.
    virtual bool InlineEditTabulator(const SInlineRefCon* refCon, uint32_t modifiers);
    // Seconds to wait after a click for a second one.
    virtual double GetInlineEditDelay() const;
    virtual void TearDownInlineEdit();

    void SpendTime(const EventRecord& event) override;

    // A click on the label's text was released: the edit opens when the delay passes without a second
    // click, or at once when the mouse leaves the label first. Nothing waits: the decision follows the
    // events as they come.
    void ConsiderEdit(const CHIView& label, CInlineTextAttachment* attachment);
    void StartInlineEdit(const CHIView& label, CInlineTextAttachment* attachment);
    void StopInlineEdit();
    // The typed text is dropped and the label left as it was.
    void CancelInlineEdit();
    // True when no field is open or an interactive commit succeeded.
    bool AskInlineEditToClose();
    // Commits without asking; a refused commit beeps and drops the edit.
    void KillInlineEdit();

    bool IsInlineEditing() const { return !fEditField.isNull(); }
    CHIView GetInlineEditText() const;
    QLineEdit* GetEditField() const { return fEditField.data(); }
    CHIView GetLabel() const { return fLabel; }
    void UpdateLimitWidth(int32_t width);
    void UpdateLocation(int32_t x, int32_t y);
    bool IsSubViewOf(const CHIView& view) const;

    static bool ContainsActiveInlineText(const CHIView& view);
    static CInlineEditClient* GetActiveClient() { return sInlineEditClient; }
    static void DisableInlineEditing();
    static void EnableInlineEditing();
    static bool InlineEditingDisabled() { return sDisableInlineEditing > 0; }
    // Whether the clipboard's text could have been typed: no line breaks, nothing the filter would
    // change.
    static bool IsTextClipValid(CInlineTextFilter* filter, const TCFString& text,
                                const SInlineRefCon* refCon);
    // Theme fonts 0 to 3 as the control meta fonts -1 to -4; others throw -50.
    static int16_t ThemeToControlFontID(uint16_t themeFont);
    static uint16_t ControlToThemeFontID(int16_t font);

private:
    class FieldWatcher;
    friend class FieldWatcher;
    friend class CInlineTextAttachment;

    void OpenField();
    void FitField();
    OSStatus TryToCommit(bool interactive);
    void ClickedOutside(QEvent* event, QObject* target);
    void Deliver(QEvent& event, QObject* target);
    void RequestRepeat();
    void ClearDecision();
    void DecisionTimedOut();

    QPointer<QLineEdit> fEditField;
    CHIView fLabel;
    CInlineTextAttachment* fAttachment = nullptr;
    CHIView fPendingLabel;
    CInlineTextAttachment* fPendingAttachment = nullptr;
    // The click or wheel turn outside the field that ended the edit, delivered after a good commit.
    std::unique_ptr<QEvent> fPendingEvent;
    QPointer<QObject> fPendingTarget;
    std::unique_ptr<FieldWatcher> fWatcher;
    bool fCommitting = false;  // an alert of the commit deactivates the window: that is no kill
    bool fStartRequested = false;
    bool fStopRequested = false;
    int32_t fWidthLimit = 0;
    CBureaucrat* fPreviousGopher = nullptr;
    // The click decision under way.
    CHIView fDecidingLabel;
    CInlineTextAttachment* fDecidingAttachment = nullptr;
    std::unique_ptr<class QTimer> fDecisionTimer;
    // The attachments that answer to this client; they forget it when it goes first.
    std::vector<CInlineTextAttachment*> fAttachments;

    static inline CInlineEditClient* sInlineEditClient = nullptr;
    static inline int sDisableInlineEditing = 0;
};

// Equips a label for editing (an attachment already there is kept as it is), and may open the edit.
class CInlineText {
public:
    CInlineText(const CHIView& label, const SInlineParams& params, bool startNow);
    CInlineTextAttachment* GetAttachment() const { return fAttachment; }

private:
    CInlineTextAttachment* fAttachment = nullptr;
};

// While one lives, any open edit is closed and no new one starts; guards nest.
class StDisableInlineEditing {
public:
    StDisableInlineEditing() { CInlineEditClient::DisableInlineEditing(); }
    ~StDisableInlineEditing() { CInlineEditClient::EnableInlineEditing(); }
    StDisableInlineEditing(const StDisableInlineEditing&) = delete;
    StDisableInlineEditing& operator=(const StDisableInlineEditing&) = delete;
};
