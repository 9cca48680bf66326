/*
 * Links a disc's tracks to the effects window, so that the window can name the current track and
 * step to another. Tracks count from 1, and a current number of 0 means that no track's effects
 * were matched to the window. CalcTrackNum finds the number from what the window shows, while
 * SetCurrentTrack sets it directly.
 */
#include "mainwindow/CTrackListSwitcher.h"

#include "disc/CDataSound.h"
#include "disc/CDisc.h"

#include <QAction>
#include <QMenu>

CTrackListSwitcher::CTrackListSwitcher(CDisc* disc) : fDisc(disc)
{
    CalcTrackNum();
}

CTrackListSwitcher::~CTrackListSwitcher() = default;

// Null stands for no disc, a number out of range and a track whose data is not a sound, so callers
// need one test.
CDataSound* CTrackListSwitcher::SoundOf(int track) const
{
    if (fDisc == nullptr || track < 1 || track > fDisc->GetNumTracks())
        return nullptr;
    CTrack* item = fDisc->NthTrack(int16_t(track));
    return item != nullptr ? dynamic_cast<CDataSound*>(item->GetTrackData()) : nullptr;
}

CSoundEffectArraySpec CTrackListSwitcher::EffectsOf(CDataSound& sound)
{
    return CSoundEffectArraySpec(sound.GetEffectChain(), &sound.GetSoundItemMutex());
}

int CTrackListSwitcher::GetControlsState(const CSoundEffectSpec&)
{
    if (fCurrent == 0)
        return 0;
    return fDisc != nullptr && fDisc->GetNumTracks() > 0 ? 2 : 1;
}

TCFString CTrackListSwitcher::GetTitle(const CSoundEffectSpec&)
{
    return GetTrackTitle(fCurrent);
}

TCFString CTrackListSwitcher::GetTrackTitle(int track) const
{
    CDataSound* sound = SoundOf(track);
    if (sound == nullptr)
        return TCFString();
    return TCFString::Res(kStrings, kTrackTitleItem)
        .PlugParams(TCFString(std::to_string(track)), sound->GetTitle());
}

int CTrackListSwitcher::AdjustTrackPopup(QMenu* menu)
{
    if (menu == nullptr || fDisc == nullptr)
        return fCurrent;
    menu->clear();
    // Tracks without a sound get an entry with an empty title, which keeps each entry's place
    // equal to its track number.
    for (int track = 1; track <= fDisc->GetNumTracks(); ++track)
        menu->addAction(GetTrackTitle(track).Ref());
    return fCurrent;
}

CSoundEffectSpec CTrackListSwitcher::SwitchTrack(const CSoundEffectSpec&, int direction)
{
    const int count = fDisc != nullptr ? fDisc->GetNumTracks() : 0;
    if (fCurrent == 0 || count == 0)
        return CSoundEffectSpec();
    // The direction is either a step or a track number itself. Steps wrap round: with 5 tracks,
    // back from 1 gives 5 and forward from 5 gives 1.
    int target = direction;
    if (direction == kStepBack)
        target = fCurrent <= 1 ? count : fCurrent - 1;
    else if (direction == kStepForward)
        target = fCurrent >= count ? 1 : fCurrent + 1;
    if (target < 1 || target > count)
        return CSoundEffectSpec();
    // The window is not switched here; the caller gets the new location instead. A target without
    // a sound leaves the current track as it was.
    SetCurrentTrack(target, false);
    return CSoundEffectSpec(GetCurrentArray(), 0);
}

CSoundEffectArraySpec CTrackListSwitcher::GetCurrentArray() const
{
    if (CDataSound* sound = SoundOf(fCurrent))
        return EffectsOf(*sound);
    return CSoundEffectArraySpec();
}

void CTrackListSwitcher::SetCurrentTrack(int track, bool show)
{
    CDataSound* sound = SoundOf(track);
    if (sound == nullptr)
        return;
    fCurrent = track;
    fTitle = sound->GetTitle();
    if (!show)
        return;
    CEffectsUIWindow* window = CEffectsUIWindow::GetGlobal();
    if (window == nullptr)
        return;
    window->SwitchLocation(CSoundEffectSpec(EffectsOf(*sound), 0), TCFString());
    window->ShowUIWindow();
}

void CTrackListSwitcher::CalcTrackNum()
{
    fCurrent = 0;
    CEffectsUIWindow* window = CEffectsUIWindow::PeekGlobal();
    if (window == nullptr || fDisc == nullptr)
        return;
    const CSoundEffectArraySpec& shown = window->GetLocation().GetArraySpec();
    if (!shown.GetChain())
        return;
    for (int track = 1; track <= fDisc->GetNumTracks(); ++track) {
        // A track is recognised by its effect chain and mutex, not by its number, so it is found
        // again after the tracks have moved.
        if (CDataSound* sound = SoundOf(track); sound != nullptr && EffectsOf(*sound) == shown) {
            fCurrent = track;
            fTitle = sound->GetTitle();
            return;
        }
    }
}

void CTrackListSwitcher::DataChanged()
{
    // The number is worked out again before the window is told: if track 1 is removed, a current
    // track 3 becomes 2.
    if (fCurrent != 0)
        CalcTrackNum();
    if (CEffectsUIWindow* window = CEffectsUIWindow::PeekGlobal())
        window->DataChanged();
}
