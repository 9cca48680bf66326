#pragma once

#include "views/hiview/TViewRegistrar.h"

#include <QColor>
#include <QFont>

// The audio player's readout: a two-digit track number and minutes:seconds, with a leading minus for a
// count-down whose digits stay where a count-up's are.
class V6TimeDisplay : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.belka.fwk.V6TimeDisplay";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("V6Td"))};
    static constexpr int32_t kSectorsPerSecond = 75;

    explicit V6TimeDisplay(QWidget* view);

    // A track and a time as a count of CD sectors; a negative count shows a leading "-". Redraws only
    // when something shown changes.
    OSStatus UpdateDisplay(int16_t track, int32_t sectors);
    void Draw(const QRegion& region, CGContext* context) override;

    int16_t Track() const { return fTrackNumber; }
    using TViewPlus::Track;
    const TCFString& TimeText() const { return fTimeText; }
    bool IsNegative() const { return fIsNegative; }
    // The x of the first time digit from the left edge.
    float TimeDigitsX() const;

private:
    int16_t fTrackNumber = 0;
    TCFString fTimeText;
    bool fIsNegative = false;
    QFont fFont;
    QColor fActiveColour;
    QColor fInactiveColour;
};
