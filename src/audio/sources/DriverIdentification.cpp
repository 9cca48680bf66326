/*
 * Gives byte access to a drive identification, and ownership of one on the heap, to code that sees
 * its type only forward-declared.
 */
#include "audio/sources/DriverIdentification.h"

#include "core/prefs/PrefRecord.h"

std::span<uint8_t> IdentificationBytes(tCDDriverIdentification& ident)
{
    return ident.bytes;
}

std::span<const uint8_t> IdentificationBytes(const tCDDriverIdentification& ident)
{
    return ident.bytes;
}

CStoredIdentification::CStoredIdentification() : fIdent(new tCDDriverIdentification) {}

CStoredIdentification::~CStoredIdentification()
{
    delete fIdent;
}
