#pragma once

#include "core/threads/LPeriodical.h"
#include "framework/controls/TIconRef.h"
#include "views/formats/FormatsServices.h"
#include "views/hiview/TViewRegistrar.h"
#include "views/text/CATSUDraw.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

// The formats drawer of the main window: for each of the two tabs a header with the tab's icon and
// name, and below it one pill-shaped row per format. Clicking a row selects that format in the document,
// clicking a header switches the document to that tab. Formats the table marks unavailable are drawn
// dimmed and never selected: choosing one has the document say why. With the keyboard focus, Up and
// Down point at the row above or below, Home and End at the first and last, and an available row
// pointed at is picked at once; Return or Space chooses the row pointed at, and Left and Right (or Page
// Up and Page Down) switch to the other tab. The view sizes its height to its content, eased over a few
// frames when asked.
class TVeskoFormatsSelectorView : public TViewPlus, public LPeriodical {
public:
    static constexpr const char* kClassID = "com.belka.vesko.TVeskoFormatsSelectorView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("VFmt"))};

    static constexpr float kHeaderHeight = 36;
    static constexpr float kRowHeight = 21;
    static constexpr float kRowAreaPadding = 3;
    static constexpr int16_t kHeaderPartBase = 100;

    struct tFormatsEntry {
        int32_t subtype = 0;
        TCFString name;
        TRect visibleRect;  // the part shown at the last drawing, in drawing coordinates; empty when hidden
    };

    explicit TVeskoFormatsSelectorView(QWidget* view);
    ~TVeskoFormatsSelectorView() override;

    void InitializeSelf(TCarbonEvent& event) override;
    int16_t HitTest(const CGPoint& where) override;
    OSStatus ControlHit(int16_t part, uint32_t modifiers) override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus SetFocusPart(int16_t part, bool focusEverywhere, int16_t* outPart) override;
    OSStatus TextInput(TCarbonEvent& event) override;
    // The view's height is its content's: a frame given from outside keeps only its origin and width.
    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;

    virtual void SetSelectedSubtype(int32_t subtype, bool animate);
    virtual int32_t GetSelectedGroup() const { return fSelectedGroup; }
    int32_t GetSelectedSubtype() const { return fSelectedSubtype; }
    // The row the keyboard points at (the selection's, until a key moves it); 0 without rows.
    int32_t GetPointedSubtype() const;
    bool IsAvailable(const tFormatsEntry& entry) const;
    virtual CFormatsDocument* GetVeskoDoc() const { return fDoc; }
    virtual void SetVeskoDoc(CFormatsDocument* doc) { fDoc = doc; }
    virtual void ShowLegacyFormatsPrefsChanged();
    virtual void BuildFormatsLists();
    virtual void DrawGroup(CGContext* context, int32_t group, TRect* cursor);
    virtual void DrawGroupHeader(CGContext* context, int32_t group, TRect* cursor);
    virtual void DrawSubtype(CGContext* context, int32_t group, size_t index, CATSUDrawContext& drawContext,
                             TRect* cursor, const TRect& clip);
    void SpendTime(const EventRecord& event) override;
    virtual void FormatsChanged(bool animate);
    virtual bool AutoResize(bool animate);
    virtual float CalcGroupSubtypeHeight(int32_t group) const;
    virtual void ClearVisRects();

    const std::vector<tFormatsEntry>& GetList(int32_t group) const { return fLists[size_t(group)]; }
    float GetListHeight(int32_t group) const { return fListHeights[size_t(group)]; }
    const TRect& GetHeaderRect(int32_t group) const { return fHeaderRects[size_t(group)]; }
    // The width at which every tab's name and every row's name is drawn whole; the view asks for it as
    // its minimum width.
    int WidthForWholeNames() const;

private:
    // Rows are counted across both tabs, the first tab's first.
    size_t RowCount() const;
    const tFormatsEntry* RowAt(size_t flatIndex) const;
    std::optional<size_t> RowOfSelection() const;
    // Points at the row `step` rows away from the pointed one, picking it when it is available.
    void MovePointer(int64_t step);
    // An available row is picked; an unavailable one is explained when `choose` (a click or Return).
    void PointAt(size_t flatIndex, bool choose);
    void ReportSubtype(int32_t subtype);
    void ReportTab(int32_t tab);
    QColor TextColour(bool selected) const;

    std::array<std::vector<tFormatsEntry>, 3> fLists;
    std::array<float, 3> fListHeights{};
    std::array<TRect, 3> fHeaderRects;
    std::array<TCFString, 3> fGroupNames;
    std::array<TIconRef, 3> fGroupIcons;
    int32_t fSelectedSubtype = 0;
    int32_t fSelectedGroup = 0;
    std::unique_ptr<CATSUStyle> fHeaderStyle;
    std::unique_ptr<CATSUStyle> fRowStyle;
    CFormatsDocument* fDoc = nullptr;
    bool fFocused = false;
    std::optional<size_t> fPointed;
};
