#pragma once

#include "audio/items/ui/CEffectsUIWindow.h"
#include "core/types/TCFString.h"

class CDataSound;
class CDisc;

// Lets the effects window step through the tracks of one audio disc: back from the first track to the
// last, forward from the last to the first, or straight to a track picked from its popup.
class CTrackListSwitcher : public CEffectsUIWindow::TrackSwitcher {
public:
    static constexpr int16_t kStrings = 8144;
    static constexpr int16_t kTrackTitleItem = 7;
    static constexpr int kStepBack = -1;
    static constexpr int kStepForward = 0;

    explicit CTrackListSwitcher(CDisc* disc);
    ~CTrackListSwitcher() override;

    int GetControlsState(const CSoundEffectSpec& spec) override;
    TCFString GetTitle(const CSoundEffectSpec& spec) override;
    CSoundEffectSpec SwitchTrack(const CSoundEffectSpec& spec, int direction) override;
    int AdjustTrackPopup(QMenu* menu) override;

    // "n. title" for a track whose data is sound data, else empty.
    TCFString GetTrackTitle(int track) const;
    CSoundEffectArraySpec GetCurrentArray() const;
    // Ignored unless the track's data is sound data; with `show`, the effects window moves to the track's
    // chain and shows.
    void SetCurrentTrack(int track, bool show);
    // The first track whose chain the effects window shows becomes current; none when it shows none.
    void CalcTrackNum();
    // The disc's tracks changed.
    void DataChanged();
    int GetCurrentTrack() const { return fCurrent; }
    // A sound track's effect chain with the track's lock.
    static CSoundEffectArraySpec EffectsOf(CDataSound& sound);

private:
    CDataSound* SoundOf(int track) const;

    CDisc* fDisc = nullptr;
    int fCurrent = 0;
    TCFString fTitle;
};
