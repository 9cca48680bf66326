/*
 * Holds one process-wide set of dialog callbacks and forwards each settings request to it; a
 * callback left null answers false without touching the settings.
 */
#include "export/tracks/UTrackExportDialogs.h"

namespace UTrackExportDialogs {

namespace {

Provider& Current()
{
    static Provider provider;
    return provider;
}

}  // namespace

void SetProvider(const Provider& provider)
{
    Current() = provider;
}

bool RunOggVorbisSettings(COggVorbisSettings& settings)
{
    return Current().runOggVorbis != nullptr && Current().runOggVorbis(settings);
}

bool RunFLACSettings(CFLACSettings& settings)
{
    return Current().runFLAC != nullptr && Current().runFLAC(settings);
}

}  // namespace UTrackExportDialogs
