#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct tCDDriverIdentification;

// The stored bytes of a drive identification, for code that cannot see its declaration beside the
// drive layer's.
std::span<uint8_t> IdentificationBytes(tCDDriverIdentification& ident);
std::span<const uint8_t> IdentificationBytes(const tCDDriverIdentification& ident);

// An identification owned where its type cannot be seen.
class CStoredIdentification {
public:
    CStoredIdentification();
    ~CStoredIdentification();
    CStoredIdentification(const CStoredIdentification&) = delete;
    CStoredIdentification& operator=(const CStoredIdentification&) = delete;

    tCDDriverIdentification& Get() { return *fIdent; }

private:
    tCDDriverIdentification* fIdent = nullptr;
};
