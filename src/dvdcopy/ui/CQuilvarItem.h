#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/IQuilvarJob.h"
#include "dvdcopy/ui/CQuilvarSummaryController.h"

#include <QIcon>
#include <QPointer>

class CVUIControllerQuilvar;
class QLabel;
class QWidget;

// The caption and the picture that name an item's source. The caption is the toolkit's: a long name
// is cut in its middle, where the two ends that tell sources apart stay readable.
struct CQuilvarIconAndName {
    QWidget* name = nullptr;
    QLabel* icon = nullptr;
};

// A source-name caption ('CRFr') in `parent`, bold when asked; it takes the width its layout gives it.
QWidget* NewSourceNameCaption(QWidget* parent, bool bold);
// The text a source-name caption shows in full (its title).
QString SourceNameText(const QWidget* caption);

// One job of a copy mode: its cache of sources, how its source is named in the window, and its
// summary panel.
class CQuilvarItem : public IQuilvarJob {
public:
    CQuilvarItem(CVUIControllerQuilvar& controller, bool deviceExport);
    ~CQuilvarItem() override;
    CQuilvarItem(const CQuilvarItem&) = delete;
    CQuilvarItem& operator=(const CQuilvarItem&) = delete;

    // Makes the summary panel in `container` and takes the views that name the source.
    void Init(QWidget* container, const CQuilvarIconAndName& iconAndName);

    CQuilvarCache& GetCache() { return fCache; }
    const CQuilvarCache& GetCache() const { return fCache; }
    CVUIControllerQuilvar& GetController() const { return fController; }
    CQuilvarSummaryController& GetSummaryController() { return fSummary; }

    // Makes `folder` the job's only source; false, with the job emptied, when it cannot be added.
    bool SetVideoTSSpec(const TFSSpec& folder, bool quiet);
    // Appends a source to the job; false, the job unchanged, when it cannot be added.
    bool AddSource(const TFSSpec& folder, bool quiet);
    void RemoveSource(int index);
    int GetSourceCount() const { return fCache.SourceCount(); }
    void Clear();
    // Hands the job to the mode's disc, which writes what it was given last.
    void UpdateDiscsDetails() override;
    CQuilvarBaseDisc* GetQuilvarBaseDisc() const override;
    void SetQuilvarSettings(const QuilvarSettings& settings);

    bool HasValidSource() const;
    bool HasCopyOptions() const;
    bool ShouldDisplaySummaryWhenEmpty() const;
    bool IsCompilationDiscType() const;
    // A batch item: one of the mode's several jobs, with a summary of its own.
    bool IsOneOfSeveralJobs() const;
    TCFString GetUpdatedSummary() const;
    void UpdateSummary();

    void SetDisplayName(const TCFString& name);
    TCFString GetDisplayName() const override { return fDisplayName; }
    void SetIconRef(const QIcon& icon);
    const QIcon& GetIconRef() const { return fIconRef; }
    void SwapIn();
    void SwapOut(bool destroy);

private:
    // The sectors the files beside the folder's VIDEO_TS take on a disc; 0 when they cannot be counted.
    int32_t DVDROMContentSectors(const TFSSpec& folder) const;
    CVUIControllerQuilvar& fController;
    CQuilvarCache fCache;
    CQuilvarSummaryController fSummary{*this};
    QPointer<QWidget> fName;
    QPointer<QLabel> fIcon;
    TCFString fDisplayName;
    QIcon fIconRef;
};
