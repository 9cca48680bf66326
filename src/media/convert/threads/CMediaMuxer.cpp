/*
 * Stores the indexed sources and the client; EncodeSelf only answers kErrParam, so a working muxer
 * has to override it.
 */
#include "media/convert/threads/CMediaMuxer.h"

#include "platform/Errors.h"

int32_t CMediaMuxer::EncodeSelf()
{
    return kErrParam;
}

void CMediaMuxer::SetSrcQueues(CMediaEncoderBufferQueues* queues, uint8_t index)
{
    fSources[index] = queues;
}

void CMediaMuxer::SetNV_PCKClient(CMediaMuxerNV_PCKClient* client)
{
    fClient = client;
}
