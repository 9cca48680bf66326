#pragma once

#include "views/attachments/HIViewAttachment.h"
#include "views/tables/TMultiColumnTableView.h"

#include <QTimer>

#include <memory>

// Gives one elastic column every change of the table's width. When the elastic column would fall
// below its minimum, the other resizable columns, from the left, give up their room first.
class TTableAutoColumnResizer : public HIViewAttachment, public ITableColumnResizer {
public:
    // Throws when the view is not a multi-column table.
    TTableAutoColumnResizer(const CHIView& tableView, uint32_t elasticColumnID);

    OSStatus ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event) override;
    void RecalculateWidthOfEverythingElse() override;
    virtual void RecalculateWidth();
    // Answers the part of the shortfall no column could give.
    virtual float CorrectOtherColumns(TMultiColumnTableView* table, float shortfall);

    uint32_t ElasticColumn() const { return fElasticColumn; }
    int32_t WidthOfEverythingElse() const { return fWidthOfEverythingElse; }

private:
    uint32_t fElasticColumn = 0;
    int32_t fWidthOfEverythingElse = 0;
};

// Calls Perform once, the delay after it was made or last reprimed. A one-shot whose timer could not
// be made never fires.
class CCarbonOneShot {
public:
    explicit CCarbonOneShot(double seconds);
    virtual ~CCarbonOneShot();
    CCarbonOneShot(const CCarbonOneShot&) = delete;
    CCarbonOneShot& operator=(const CCarbonOneShot&) = delete;

    virtual void Reprime();
    // May delete the one-shot; nothing touches it afterwards.
    virtual void Perform() = 0;
    bool IsPrimed() const { return fTimer && fTimer->isActive(); }

private:
    double fDelay = 0;
    std::unique_ptr<QTimer> fTimer;
};

// Rebuilds the table header's resize regions once the column widths have stopped changing.
class CResizeOneShot : public CCarbonOneShot {
public:
    static constexpr double kDelaySeconds = 0.6;
    explicit CResizeOneShot(TMultiColumnTableView& table) : CCarbonOneShot(kDelaySeconds), fTable(table) {}
    void Perform() override { fTable.InformHeaderOfResize(); }

private:
    TMultiColumnTableView& fTable;
};

// A frame drawn just outside any view, edit-text or list-box, active or inactive; the view's outline
// grows by 3 points so that the frame is drawn and clipped with it.
class HIViewBorderAttachment : public HIViewAttachment {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("vBrd"));
    static constexpr float kOutset = 3;
    enum eBorderType : int32_t {
        kBorderAutomatic = 0,
        kBorderNone = 1,
        kBorderEditText = 2,
        kBorderListBox = 3,
    };

    HIViewBorderAttachment(const CHIView& view, eBorderType kind);
    ~HIViewBorderAttachment() override;

    void SetBorder(eBorderType kind);
    // The view's border attachment takes the kind; a view without one gets one.
    static void SetBorder(const CHIView& view, eBorderType kind);
    OSStatus ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event) override;
    eBorderType GetBorder() const { return fKind; }
    // The frame the kind draws on this view: kBorderNone, kBorderEditText or kBorderListBox.
    eBorderType EffectiveBorder() const;

private:
    class Frame;
    eBorderType fKind = kBorderAutomatic;
    QPointer<QWidget> fFrame;
};
