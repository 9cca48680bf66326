#include "media/convert/CMediaConverterSupervisor.h"

#include "core/Log.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"

CMediaConverterSupervisor::CMediaConverterSupervisor()
    : fController(new CThreadController(kThreadGroup, false))
{
    // The supervisor decides when the controller goes, not the controller's last thread.
    fController->SetDeleteSelf(false);
    if (!CThreadController::GetDefaultController())
        fController->MakeDefaultController();
}

CMediaConverterSupervisor::~CMediaConverterSupervisor()
{
    // The threads go first: they may still be waiting on the queues.
    if (fOwnsController && fController) {
        try {
            fController->DeleteSelf();
        } catch (...) {
            LogCaught();
        }
    }
    for (int32_t i = 0; i < fQueueCount; ++i)
        delete fQueues[size_t(i)];
}

CMediaEncoderBufferQueues* CMediaConverterSupervisor::MakeNewQueue(int32_t bufferSize, int32_t bufferCount,
                                                                   MediaEncoderBufferType type,
                                                                   const TFSSpec* file, uint32_t headerSize)
{
    auto* queue = new CMediaEncoderBufferQueues(bufferSize, bufferCount, type, file, headerSize);
    // Past the table the queue is not recorded; no pass makes that many.
    AddQueue(queue);
    return queue;
}

bool CMediaConverterSupervisor::AddQueue(CMediaEncoderBufferQueues* queue)
{
    if (!queue || fQueueCount >= kMaxQueues)
        return false;
    fQueues[size_t(fQueueCount++)] = queue;
    return true;
}

void CMediaConverterSupervisor::DumpStatus()
{
    if (!CMediaEncoderBufferQueues::DoDumpQueues())
        return;
    for (int32_t i = 0; i < fQueueCount; ++i)
        fQueues[size_t(i)]->DumpStatus();
}
