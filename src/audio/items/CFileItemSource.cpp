/*
 * Opens the file that a source decodes and lends it to derived classes; until OpenFile has
 * succeeded, the length is 0.
 */
#include "audio/items/CFileItemSource.h"

#include "core/types/CBigFile.h"
#include "core/types/CFile.h"

CFileItemSource::CFileItemSource(SoundItemType type, const CSoundTraits& traits, const TFSSpec& file)
    : CSoundItemSource(type, traits), fFileSpec(file)
{
}

CFileItemSource::CFileItemSource(const CFileItemSource& other)
    : CRack(other), CSoundItemSource(other), fFileSpec(other.fFileSpec)
{
}

CFileItemSource::~CFileItemSource() = default;

int64_t CFileItemSource::GetFileLength() const
{
    return fFile ? fFile->GetLength() : 0;
}

CBigFile& CFileItemSource::OpenFile()
{
    // fFile is replaced only after Open returns, so a throw leaves the earlier file in place.
    auto file = std::make_unique<CBigFile>(fFileSpec, false);
    file->Open(kFileReadPermission);
    fFile = std::move(file);
    return *fFile;
}
