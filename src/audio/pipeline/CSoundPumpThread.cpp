/*
 * Pushes a whole sound source into a sink through PushSoundTo, keeping sound-typed pointers beside
 * those handed to the base class.
 */
#include "audio/pipeline/CSoundPumpThread.h"

#include "core/LException.h"
#include "platform/Errors.h"

CSoundPumpThread::CSoundPumpThread(const TRackPtr<CSoundPullSocket>& source,
                                   const TRackPtr<CSoundPushSocket>& sink, int32_t parameter)
    : CDataPumpThread(source, sink, 0, LXThread::Group::kFreeLevel), fSoundSource(source), fSoundSink(sink),
      fParameter(parameter)
{
}

void CSoundPumpThread::Push()
{
    // The constructor accepts null sockets; they are refused here, when pushing starts.
    if (!fSoundSource || !fSoundSink)
        LException::Throw(kErrParam);
    fSoundSource->PushSoundTo(fSoundSink, double(fParameter), kBlockFrames, nullptr);
}
