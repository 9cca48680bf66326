/*
 * Picks the reader for a file by asking the reader classes in turn, and registers that choice as
 * the media library's factory. The first test that accepts a file wins, so the order of the tests
 * is part of the behaviour.
 */
#include "browser/readers/MediaReaders.h"

#include "browser/readers/CMediaReaderRegularFile.h"
#include "browser/readers/CMediaReaderSectorized.h"
#include "browser/readers/CMediaReaderTivoFile.h"

// Makes the reader but does not open it. A null result means that this factory has no reader for
// the file. The VOB reader is considered just for sequential reading; otherwise such a file gets
// the regular reader with the same ranges.
std::unique_ptr<CMediaReader> MediaReaders::Create(const TFSSpec& file, bool sequentialOnly,
                                                   const std::vector<OffsetSizePair>& ranges)
{
    std::unique_ptr<CMediaReader> reader;
    // The sector readers take the stream whole: byte ranges are for the files of DVD titles.
    if (CMediaReaderVCDFile::IsVCDFile(file))
        reader = std::make_unique<CMediaReaderVCDFile>(file);
    else if (CMediaReaderRIFFFile::IsRIFFFile(file))
        reader = std::make_unique<CMediaReaderRIFFFile>(file);
    else if (CMediaReader::IsVCDFile(file))
        return nullptr;
    else if (CMediaReaderTivoFile::IsTivoFile(file, false))
        reader = std::make_unique<CMediaReaderTivoFile>(file);
    else if (sequentialOnly && CMediaReaderVOBFile::IsVOBFile(file))
        reader = std::make_unique<CMediaReaderVOBFile>(file, ranges);
    else
        reader = std::make_unique<CMediaReaderRegularFile>(file, ranges);
    return reader;
}

void MediaReaders::Install()
{
    CMediaReader::InstallFactory(&Create);
}
