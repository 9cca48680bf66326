#pragma once

#include "dvdengine/Com.h"

namespace dvdengine {

// The base of the streams that wrap an inner stream and change only some of its operations (the
// progress and navigation-pack streams): every operation goes to the inner stream unchanged, with its
// result, until a derived class says otherwise. The wrapper holds one reference to the inner stream.
class CWrappedStream : public TComObject<IStream, IID_IStream> {
public:
    // `CopyTo` bypasses the wrapper's own `Read`.
    DVDENGINE_ISTREAM_OPERATIONS;

    IStream* Inner() const { return fInner; }

protected:
    // Takes a reference to `inner`, which must not be null.
    explicit CWrappedStream(IStream* inner);
    // Releases the inner stream.
    ~CWrappedStream() override;

private:
    IStream* fInner = nullptr;
};

// A stream that does not offer the operations beyond reading, writing and seeking: each of them is
// E_FAIL and does nothing.
class CRefusingStream : public TComObject<IStream, IID_IStream> {
public:
    HRESULT SetSize(_ULARGE_INTEGER size) override;
    HRESULT CopyTo(IStream* target, _ULARGE_INTEGER count, _ULARGE_INTEGER* read,
                   _ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType) override;
    HRESULT UnlockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType) override;
    HRESULT Clone(IStream** out) override;

protected:
    CRefusingStream() = default;
    ~CRefusingStream() override = default;
};

// The base of the engine's own streams over one file descriptor.
class BaseStream : public CRefusingStream {
public:
    // True when the descriptor is neither 0 nor -1.
    bool valid() const { return fDescriptor != 0 && fDescriptor != -1; }

protected:
    BaseStream() = default;
    ~BaseStream() override = default;

    int fDescriptor = -1;
};

}  // namespace dvdengine
