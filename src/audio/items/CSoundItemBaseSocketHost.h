#pragma once

#include "audio/items/CSoundItemBase.h"

// Reads through a socket of its own (a converter chain, say) while it stands for an item: the mixer gets
// the item's joint information and the socket's frames.
class CSoundItemBaseSocketHost : public CSoundItemBase {
public:
    // Takes the socket's format.
    CSoundItemBaseSocketHost(const TRackPtr<CSoundItemBase>& item, const TRackPtr<CSoundPullSocket>& socket);
    ~CSoundItemBaseSocketHost() override;

    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        return fSocket->Read(buffer, frames, position);
    }
    int64_t GetFrameCount() const override { return fSocket->GetFrameCount(); }
    JointInfo GetJointInfo() const override { return fItem->GetJointInfo(); }
    // Reads from another socket of the same format; one of another format is refused (false).
    bool ChangeSoundSource(const TRackPtr<CSoundPullSocket>& socket) override;

    const TRackPtr<CSoundItemBase>& GetHostedItem() const { return fItem; }
    const TRackPtr<CSoundPullSocket>& GetSocket() const { return fSocket; }

private:
    TRackPtr<CSoundItemBase> fItem;
    TRackPtr<CSoundPullSocket> fSocket;
};
