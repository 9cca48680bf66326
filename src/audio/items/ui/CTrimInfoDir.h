#pragma once

#include "audio/items/KDuration.h"
#include "audio/items/ui/CPopupWindowDir.h"
#include "core/types/TCFString.h"
#include "framework/views/CPane.h"

#include <cstdint>

class QWidget;

// What the trim popup shows: the start, end and length of a track's trimmed sound, and a bottom line
// that opens the trim dialog when the mouse is released on it.
class CTrimInfoPane : public CPane {
public:
    static constexpr int16_t kWidth = 135;
    static constexpr int16_t kHeight = 89;
    static constexpr int16_t kBandTop = 72;  // the separator line; the band lies below it

    CTrimInfoPane(CView* enclosure, CBureaucrat* supervisor, int16_t scale, const KDuration& total,
                  const KDuration& startTrim, const KDuration& endTrim);

    void Draw(Rect* area) override;
    virtual void DrawOneMonitor(int16_t depth, Rect* area);
    // Follows the mouse while the button is down, the band lit while the pointer is on it; true when
    // it came up on the band.
    virtual bool ShowPopupInfo(CDirectorOwner* document);
    // Where the popup's top-left goes for the length readout to sit on a click at `where` (global).
    virtual Point OffsetToLengthFieldPos(Point where) const;

    Rect GetBand() const;

private:
    void InvertBand();

    int16_t fTimeScale = 75;
    KDuration fTotal;
    KDuration fStartTrim;
    KDuration fEndTrim;
    bool fBandLit = false;
};

// The trim popup of a track: shows the trims beside a click and, when the user releases on its bottom
// line, runs the trim dialog.
class CTrimInfoDir : public CPopupWindowDir {
public:
    explicit CTrimInfoDir(CDirectorOwner* document);
    ~CTrimInfoDir() override;

    // Shows the popup for a click at (h, v) in the coordinates of `port` (global ones when null) while
    // the button is down, then the dialog when the user goes on; true when new trims were stored in
    // `startTrim` and `endTrim`. The owner must be a document (-15,778 otherwise, before anything shows).
    virtual bool ItemSelected(const TCFString& title, int16_t h, int16_t v, int16_t scale,
                              const KDuration& total, KDuration& startTrim, KDuration& endTrim,
                              const QWidget* port = nullptr);

    CTrimInfoPane* GetPane() const { return fPane; }

private:
    CTrimInfoPane* fPane = nullptr;  // the window owns it
};
