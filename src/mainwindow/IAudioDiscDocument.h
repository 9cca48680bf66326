#pragma once

#include <cstdint>

class CDirectorOwner;
class CDisc;

// The audio disc of the main window's document, as the audio pane and controller see it. The document
// lives above this folder and implements this.
class IAudioDiscDocument {
public:
    virtual ~IAudioDiscDocument() = default;
    // The disc whose tracks the pane shows; null without one.
    virtual CDisc* GetAudioTracksDisc() = 0;
    virtual bool IsWriting() = 0;
    // The document that owns the popups and dialogs the list opens (trim, gain, track info).
    virtual CDirectorOwner* GetDirectorOwner() = 0;
    virtual void EnableOrDisablePlayerButtons(bool enabled) = 0;
    // The project changed: the document updates its modified mark.
    virtual void AudioDiscChanged() = 0;
};
