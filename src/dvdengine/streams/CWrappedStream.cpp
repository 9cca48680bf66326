/*
 * Supplies the shared behaviour of three families of streams, so that a concrete stream overrides
 * only what differs. A plain stream copies by feeding its own reads into the target's writes, and
 * accepts commits and locks without effect. A wrapped stream passes calls and their results
 * straight through to the inner stream it holds. A refusing stream answers E_FAIL.
 */
#include "dvdengine/streams/CWrappedStream.h"

#include "dvdengine/streams/StreamCopy.h"

#include <algorithm>

namespace dvdengine {

// Moves at most 2048 bytes a round, so a count of 5000 goes as 2048, 2048 and 904 when the source
// delivers in full. Both totals grow during the loop, so after a failure they still tell how far
// the copy got.
HRESULT CopyInPieces(IStream* source, IStream* target, _ULARGE_INTEGER count, _ULARGE_INTEGER* read,
                     _ULARGE_INTEGER* written)
{
    if (read != nullptr)
        *read = 0;
    if (written != nullptr)
        *written = 0;
    if (target == nullptr)
        return E_POINTER;
    unsigned char piece[2048];
    while (count > 0) {
        auto wanted = static_cast<ULONG>(std::min<_ULARGE_INTEGER>(count, sizeof piece));
        ULONG got = 0;
        HRESULT result = source->Read(piece, wanted, &got);
        if (FAILED(result))
            return result;
        // The source ended early, which is still S_OK; a caller that needs the whole count must
        // compare it with the read total.
        if (got == 0)
            return S_OK;
        if (read != nullptr)
            *read += got;
        ULONG put = 0;
        result = target->Write(piece, got, &put);
        if (FAILED(result))
            return result;
        if (written != nullptr)
            *written += put;
        // Going on after a target took less than it was given would leave a gap in its data.
        if (put < got)
            return E_FAIL;
        count -= got;
    }
    return S_OK;
}

// The result is always negative, so callers can return it as a failure even when no system error
// is set.
HRESULT SystemFailure()
{
    HRESULT error = GetLastError();
    return error < 0 ? error : E_FAIL;
}

// CPlainStream

HRESULT CPlainStream::CopyTo(IStream* target, _ULARGE_INTEGER count, _ULARGE_INTEGER* read,
                             _ULARGE_INTEGER* written)
{
    // Reading through this object applies the derived class's Read to the copied data.
    return CopyInPieces(this, target, count, read, written);
}

HRESULT CPlainStream::Commit(DWORD)
{
    return S_OK;
}

HRESULT CPlainStream::LockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD)
{
    return S_OK;
}

HRESULT CPlainStream::UnlockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD)
{
    return S_OK;
}

HRESULT CPlainStream::Clone(IStream**)
{
    return E_NOTIMPL;
}

// CWrappedStream

CWrappedStream::CWrappedStream(IStream* inner) : fInner(inner)
{
    fInner->AddRef();
}

CWrappedStream::~CWrappedStream()
{
    fInner->Release();
}

HRESULT CWrappedStream::Read(void* buffer, ULONG count, ULONG* read)
{
    return fInner->Read(buffer, count, read);
}

HRESULT CWrappedStream::Write(const void* buffer, ULONG count, ULONG* written)
{
    return fInner->Write(buffer, count, written);
}

HRESULT CWrappedStream::Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position)
{
    return fInner->Seek(offset, origin, position);
}

HRESULT CWrappedStream::SetSize(_ULARGE_INTEGER size)
{
    return fInner->SetSize(size);
}

HRESULT CWrappedStream::CopyTo(IStream* target, _ULARGE_INTEGER count, _ULARGE_INTEGER* read,
                               _ULARGE_INTEGER* written)
{
    return fInner->CopyTo(target, count, read, written);
}

HRESULT CWrappedStream::Commit(DWORD flags)
{
    return fInner->Commit(flags);
}

HRESULT CWrappedStream::Revert()
{
    return fInner->Revert();
}

HRESULT CWrappedStream::LockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType)
{
    return fInner->LockRegion(offset, length, lockType);
}

HRESULT CWrappedStream::UnlockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType)
{
    return fInner->UnlockRegion(offset, length, lockType);
}

HRESULT CWrappedStream::Stat(tagSTATSTG* record, DWORD flags)
{
    return fInner->Stat(record, flags);
}

HRESULT CWrappedStream::Clone(IStream** out)
{
    // The clone is of the inner stream alone, without this wrapper.
    return fInner->Clone(out);
}

// CRefusingStream

HRESULT CRefusingStream::SetSize(_ULARGE_INTEGER)
{
    return E_FAIL;
}

HRESULT CRefusingStream::CopyTo(IStream*, _ULARGE_INTEGER, _ULARGE_INTEGER*, _ULARGE_INTEGER*)
{
    return E_FAIL;
}

HRESULT CRefusingStream::Commit(DWORD)
{
    return E_FAIL;
}

HRESULT CRefusingStream::Revert()
{
    return E_FAIL;
}

HRESULT CRefusingStream::LockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD)
{
    return E_FAIL;
}

HRESULT CRefusingStream::UnlockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD)
{
    return E_FAIL;
}

HRESULT CRefusingStream::Clone(IStream**)
{
    return E_FAIL;
}

}  // namespace dvdengine
