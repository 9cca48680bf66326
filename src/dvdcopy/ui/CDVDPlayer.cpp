#include "dvdcopy/ui/CDVDPlayer.h"

CDVDPlayer* CDVDPlayer::GetInstance()
{
    static CDVDPlayer player;
    return &player;
}

int32_t CDVDPlayer::Q2PreviewTitle(const TFSSpec&, int32_t, const TCFString&)
{
    return kErrPlayerNotAvailable;
}

int32_t CDVDPlayer::StopPlayback()
{
    return kErrPlayerNotAvailable;
}
