#include "media/convert/CMediaConverterDataConsumer.h"

#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "core/types/CFile.h"
#include "core/types/UFSSpec.h"

void CMediaConverterDataConsumer::ConsumeData(const void*, int32_t) {}

CMediaConverterDataConsumerFile::CMediaConverterDataConsumerFile(const TFSSpec& file, uint32_t fileType,
                                                                 uint32_t creator, bool append)
    : fFile(std::make_unique<CBigFile>(file, false))
{
    if (!file.Exists())
        UFSSpec::CreateFile(file, creator, fileType);
    fFile->Open(kFileReadWritePermission);
    // The stream is written once and is far larger than the cache should keep: each write is handed to
    // the disk at once, so that closing waits for the last writes only, not for the whole stream.
    fFile->SetUseCache(false);
    if (append)
        fFile->SetMark(fFile->GetLength());
    else
        fFile->SetLength(0);
}

CMediaConverterDataConsumerFile::~CMediaConverterDataConsumerFile()
{
    try {
        if (fFile && fFile->IsOpen())
            fFile->Close();
    } catch (...) {
        LogCaught();
    }
}

void CMediaConverterDataConsumerFile::ConsumeData(const void* data, int32_t length)
{
    fFile->WriteSome(data, length);
}

void CMediaConverterDataConsumerFile::SetFlushOnClose(bool flush)
{
    fFile->SetFlushOnClose(flush);
}

void CMediaConverterDataConsumerFile::Close()
{
    if (fFile->IsOpen())
        fFile->Close();
}
