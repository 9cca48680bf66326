#pragma once

#include "dvdengine/Com.h"

namespace dvdengine {

// Copies up to `count` bytes from `source` to `target` in pieces of 2,048 bytes, through their own
// `Read` and `Write`. The end of the source ends the copy with S_OK; a failed read or write is
// returned as it came; a short write is E_FAIL. The totals are set when given.
HRESULT CopyInPieces(IStream* source, IStream* target, _ULARGE_INTEGER count, _ULARGE_INTEGER* read,
                     _ULARGE_INTEGER* written);

// The system's last failure as a result (minus errno); E_FAIL when it left none. Never success.
HRESULT SystemFailure();

// A stream whose side operations succeed without doing anything (`Commit`, `LockRegion`,
// `UnlockRegion`), that copies through its own `Read` (`CopyInPieces`) and cannot be cloned.
class CPlainStream : public TComObject<IStream, IID_IStream> {
public:
    HRESULT CopyTo(IStream* target, _ULARGE_INTEGER count, _ULARGE_INTEGER* read,
                   _ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT LockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType) override;
    HRESULT UnlockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType) override;
    HRESULT Clone(IStream** out) override;

protected:
    CPlainStream() = default;
    ~CPlainStream() override = default;
};

}  // namespace dvdengine
