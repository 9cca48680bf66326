#pragma once

#include "core/graphics/TCGImage.h"
#include "framework/controls/TIconRef.h"
#include "views/tables/TMultiColumnTableView.h"
#include "views/tables/TTableViewCell.h"

// The row view of a multi-column table: the row's background, then each column from the table's
// descriptions: an outline triangle where the column asks for one, an image or an icon, and one line of
// text shortened in the middle. Subclasses supply the content through the GetXForColumn hooks; a click
// on the triangle opens or closes the row.
class TMultiColumnTableViewCell : public TTableViewCell {
public:
    static constexpr int16_t kDisclosurePart = 5;

    explicit TMultiColumnTableViewCell(QWidget* view);

    virtual uint16_t GetFontID(uint32_t columnID);
    virtual int16_t GetStyle(uint32_t) { return 0; }
    virtual TRGBColor GetTextColor() { return TRGBColor{0.f, 0.f, 0.f, 1.f}; }
    virtual TRGBColor GetBackgroundColor() { return TRGBColor{1.f, 1.f, 1.f, 1.f}; }
    virtual bool HasCustomBackgroundColor() const { return false; }
    // Draws the triangle of a container row; answers where the column's content starts, the same for
    // a row with a triangle and one without at the same depth.
    virtual int32_t DrawDisclosureTriangle(CGContext* context, TMultiColumnTableView& table,
                                           const CColumnDescriptor& column);
    virtual int32_t GetDisclosureTriangleContentIndent(TMultiColumnTableView& table,
                                                       const CColumnDescriptor& column);
    virtual void SetDisclosureRect(const TRect& rect) { fDisclosureRect = rect; }
    // The background everywhere but between `from` and `to` (the band of a dragged column).
    virtual void DrawCellBackgroundOmitBetween(CGContext* context, int32_t from, int32_t to);
    virtual void DrawColumnOfCell(const QRegion& region, CGContext* context, const CColumnDescriptor& column);
    virtual TCFString GetTextForColumn(uint32_t) { return TCFString(); }
    virtual TIconRef GetIconForColumn(uint32_t) { return TIconRef(); }
    virtual TCGImage GetImageForColumn(uint32_t) { return TCGImage(); }

    int16_t HitTest(const CGPoint& where) override;
    OSStatus ControlHit(int16_t part, uint32_t modifiers) override;
    void Draw(const QRegion& region, CGContext* context) override;
    void DrawCellBackground(CGContext* context) override;

    TMultiColumnTableView* GetMultiColumnTableView();
    const TRect& GetDisclosureRect() const { return fDisclosureRect; }

    // Where a picture goes in the square at the left of `column`'s rectangle, for an image of that
    // size (0 x 0 for an icon): inset, then fitted to the image's proportions.
    static TRect PictureRect(const TRect& square, uint32_t pixelWidth, uint32_t pixelHeight);

private:
    void FillBackground(CGContext* context, const TRect& rect);

    TRect fDisclosureRect;
};
