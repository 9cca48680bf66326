#pragma once

#include "views/hiview/TViewRegistrar.h"

#include <array>
#include <memory>
#include <vector>

// Content tags of a segmented control.
namespace cd {
constexpr uint32_t kSegmentIcons = uint32_t(platform::FourCharCode("svic"));
constexpr uint32_t kSegmentStrings = uint32_t(platform::FourCharCode("svst"));
}  // namespace cd

// What a segmented control shows, one entry a segment: icons or texts.
struct SegmentContent {
    std::vector<TCGImage> icons;
    std::vector<TCFString> strings;
};

// A row of adjoining buttons of which one is selected, drawn from 24 shared skin pieces (fill, left
// cap, right cap and separator, each in six states) with a text or an icon in each segment. The number
// of segments is the control's maximum, the selected one its value (from 1), the pressed one its
// hilite part. Entries missing for the last segments leave them empty.
class TSegmentView : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.marvok.hif.TSegmentView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("SegV"))};
    static constexpr int kPieceCount = 24;
    static constexpr uint32_t kFillPiece = 0;
    static constexpr uint32_t kLeftCapPiece = 6;
    static constexpr uint32_t kRightCapPiece = 12;
    static constexpr uint32_t kSeparatorPiece = 18;
    static constexpr float kHeight = 26;
    static constexpr float kCapWidth = 10;
    static constexpr float kSeparatorWidth = 1;
    static constexpr float kContentHeight = 17;

    explicit TSegmentView(QWidget* view);
    ~TSegmentView() override;

    // The shared pieces and the widths; -50 when a piece is missing, -108 when one cannot be decoded.
    OSStatus Initialize(TCarbonEvent& event) override;
    // Content comes through SetContent: a control data value cannot hold a list, so 'svic' and 'svst'
    // answer a size mismatch for any value but an empty one (which changes nothing).
    OSStatus SetData(uint32_t tag, int16_t part, const ControlDataValue& data) override;
    // Replaces the content as a whole ('svic' takes the icons, 'svst' the texts); -50 for another tag.
    OSStatus SetContent(uint32_t tag, const SegmentContent& content);
    int16_t HitTest(const CGPoint& where) override;
    OSStatus ControlHit(int16_t part, uint32_t modifiers) override;
    void HiliteChanged(int16_t oldPart, int16_t newPart) override;
    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;
    OSStatus GetRegion(int16_t part, QRegion& region) override;
    void Draw(const QRegion& region, CGContext* context) override;

    virtual TCGImage FetchStructureImage(int16_t segment, uint32_t piece);
    virtual TCGImage FetchContentImage(uint32_t segment);

    // The state (0 to 5) a segment's pieces are drawn in.
    uint32_t StateOf(int16_t segment);
    const std::vector<int32_t>& ContentWidths();
    int32_t ContentInset() const { return fContentInset; }
    int32_t Count() const { return int32_t(fContent.icons.size() + fContent.strings.size()); }
    // The left edge of each segment's fill; empty without widths.
    std::vector<float> FillLefts();

    // How many views share the pieces, and how often the pieces were loaded.
    static int StructureClients();
    static int StructureLoads();

private:
    void RecalculateContentWidths();
    void DrawContent(CGContext* context, int16_t segment, float fillLeft, float width);

    SegmentContent fContent;
    std::vector<int32_t> fContentWidths;
    bool fWidthsValid = false;
    int32_t fContentInset = 0;
    bool fCountsAsClient = false;
};

// A two-segment switch between thumbnails and a list, drawn with its own icons and no frame.
class V8SegmentView : public TSegmentView {
public:
    static constexpr const char* kClassID = "com.belka.V8SegmentView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("V8Sg"))};

    explicit V8SegmentView(QWidget* view);

    TCGImage FetchStructureImage(int16_t segment, uint32_t piece) override;
    TCGImage FetchContentImage(uint32_t segment) override;

private:
    TCGImage fDummyImage;
    std::array<TCGImage, 2> fSelectedIcons;
    std::array<TCGImage, 2> fNormalIcons;
    std::array<TCGImage, 2> fPressedIcons;
};
