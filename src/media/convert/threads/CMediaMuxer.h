/*
 * Base for muxers that read several source queues, each chosen by a byte index. Queues and client
 * are kept as plain pointers that this class does not delete, and a source that was not set reads
 * as null.
 */
#pragma once

#include "media/convert/threads/CMediaEncoder.h"

#include <array>
#include <cstdint>

class CMediaMuxerNV_PCKClient;

constexpr int32_t kMediaEncoderTypeMuxer = 3;

// An encoder with indexed source queues (0 video, 1 audio, 2 subpicture, ...) and a client that
// receives its navigation information.
class CMediaMuxer : public CMediaEncoder {
public:
    // One slot for each value of the uint8_t index, 0 to 255, so the accessors need no range
    // check.
    static constexpr int kMaxSources = 256;

    // A queue given without an index is ignored; sources arrive through the two-argument form.
    void SetSrcQueues(CMediaEncoderBufferQueues*) override {}
    int32_t GetEncoderType() const override { return kMediaEncoderTypeMuxer; }
    int32_t GetEncoderSubType() const override { return 0; }
    int32_t EncodeSelf() override;
    virtual void SetSrcQueues(CMediaEncoderBufferQueues* queues, uint8_t index);
    virtual void SetNV_PCKClient(CMediaMuxerNV_PCKClient* client);

    CMediaEncoderBufferQueues* GetSrcQueues(uint8_t index) const { return fSources[index]; }
    CMediaMuxerNV_PCKClient* GetNV_PCKClient() const { return fClient; }

protected:
    std::array<CMediaEncoderBufferQueues*, kMaxSources> fSources{};
    CMediaMuxerNV_PCKClient* fClient = nullptr;
};
