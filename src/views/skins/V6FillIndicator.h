#pragma once

#include "views/hiview/TViewRegistrar.h"

#include <QTimer>

// The disc fill gauge: a quarter-circle dial that fills with the used space of one or more discs, one
// equal sector a disc, and warns when one disc overflows. Changes are animated from the event loop.
class V6FillIndicator : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.belka.fwk.V6FillIndicator";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("V6Fi"))};
    static constexpr int32_t kMostDiscs = 30;
    static constexpr int kSteps = 7;
    static constexpr int kSlowSteps = 60;

    explicit V6FillIndicator(QWidget* view);

    // The sizes take effect at once; the dial follows over a few ticks when the view is in a window and
    // the sizes were set before.
    virtual void SetSizes(int32_t used, int32_t capacity, int32_t discs);
    virtual void GetSizes(int32_t* used, int32_t* capacity, int32_t* discs) const;
    void InitializeSelf(TCarbonEvent& event) override;
    void Draw(const QRegion& region, CGContext* context) override;

    bool IsAnimating() const { return fAnimation.isActive(); }
    // What the dial shows now (during an animation, a step on the way).
    void GetShown(int32_t* used, int32_t* discs) const;

    // One disc's sector of the dial: angles in radians (pi points left, 3 pi / 2 up).
    struct Sector {
        double start = 0;
        double end = 0;
    };
    // The sectors drawn for a fill; none for a single overflowing disc.
    static std::vector<Sector> Sectors(int32_t used, int32_t capacity, int32_t discs);

private:
    void Step();

    TCGImage fFullImage;
    TCGImage fEmptyImage;
    TCGImage fOverImage;
    TCGImage fYellowImage;
    int32_t fUsed = 0;
    int32_t fCapacity = 1;
    int32_t fDiscs = -1;
    // What is drawn, and the animation towards the values above.
    int32_t fShownUsed = 0;
    int32_t fShownDiscs = -1;
    double fFromFraction = 0;
    double fToFraction = 0;
    int32_t fFromDiscs = 0;
    int fStep = 0;
    int fSteps = kSteps;
    QTimer fAnimation;
};
