#include "browser/readers/MediaReaders.h"

#include "browser/readers/CMediaReaderRegularFile.h"

std::unique_ptr<CMediaReader> MediaReaders::Create(const TFSSpec& file, bool sequentialOnly,
                                                   const std::vector<OffsetSizePair>& ranges)
{
    if (CMediaReader::IsVCDFile(file))
        return nullptr;
    std::unique_ptr<CMediaReader> reader;
    if (sequentialOnly && CMediaReaderVOBFile::IsVOBFile(file))
        reader = std::make_unique<CMediaReaderVOBFile>(file, ranges);
    else
        reader = std::make_unique<CMediaReaderRegularFile>(file, ranges);
    reader->SetSequencialOnly(sequentialOnly);
    return reader;
}

void MediaReaders::Install()
{
    CMediaReader::InstallFactory(&Create);
}
