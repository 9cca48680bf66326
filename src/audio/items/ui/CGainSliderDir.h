#pragma once

#include "audio/items/ui/CPopupWindowDir.h"

class CGainSetter;
class CGainSlider;
class QWidget;

// The gain popup of a track: two sliders, left and right channel, under the pointer while the button
// is held; the gains change live and are kept when the button comes up on a slider.
class CGainSliderDir : public CPopupWindowDir {
public:
    explicit CGainSliderDir(CDirectorOwner* document);
    ~CGainSliderDir() override;

    // For a press at `where` in the coordinates of `port` (global ones when null); `leftHalf` when the
    // press was on the left channel's half of the readout. True when the gains were changed and kept;
    // a drag released elsewhere puts the gains back. The owner must be a document (-15,778 otherwise).
    virtual bool ItemSelected(Point where, bool leftHalf, CGainSetter* setter, const QWidget* port = nullptr);

    // The sliders of the popup now up, if any (for tests).
    static CGainSlider* GetLeftSlider() { return sLeft; }
    static CGainSlider* GetRightSlider() { return sRight; }

    // The fine scale's reference for the pressed channel's decibels.
    static double FineReference(double decibels);

private:
    static inline CGainSlider* sLeft = nullptr;
    static inline CGainSlider* sRight = nullptr;
};

// The document of the last gain popup shown, whose window is updated while the user drags.
extern CDirectorOwner* gVeskoCddaDoc;
