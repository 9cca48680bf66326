/*
 * Pairs an item with a separate socket of frames, both required, and lets the socket be swapped
 * later as long as the format stays the same.
 */
#include "audio/items/CSoundItemBaseSocketHost.h"

#include "core/LException.h"
#include "platform/Errors.h"

namespace {

const CSoundTraits& TraitsOf(const TRackPtr<CSoundPullSocket>& socket)
{
    // The base class is built from this result before fSocket exists, so null must be caught here,
    // ahead of the dereference.
    if (!socket)
        LException::Throw(kErrParam);
    return *socket;
}

}  // namespace

CSoundItemBaseSocketHost::CSoundItemBaseSocketHost(const TRackPtr<CSoundItemBase>& item,
                                                   const TRackPtr<CSoundPullSocket>& socket)
    : CSoundItemBase(TraitsOf(socket)), fItem(item), fSocket(socket)
{
    if (!fItem)
        LException::Throw(kErrParam);
}

CSoundItemBaseSocketHost::~CSoundItemBaseSocketHost()
{
    fSocket.Release();
    fItem.Release();
}

bool CSoundItemBaseSocketHost::ChangeSoundSource(const TRackPtr<CSoundPullSocket>& socket)
{
    // Both sides are cut down to CSoundTraits, so formats alone are compared.
    if (!socket || !(CSoundTraits(*socket) == CSoundTraits(*this)))
        return false;
    fSocket = socket;
    return true;
}
