/*
 * Streams a builder's volume into a sparse file and makes the folder trees it is built from.
 * WriteImage prepares the builder before it opens the FileSink, then hands it over as the target.
 * The sink's sector count serves as the write position, as the answer of WriteImage and, when the
 * sink is destroyed, as the file's final length.
 */
#include "ImageSupport.h"

#include "core/LException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

FileSink::FileSink(const std::filesystem::path& file)
{
    fDescriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fDescriptor < 0)
        LException::Throw(kErrIO);
}

FileSink::~FileSink()
{
    if (fDescriptor >= 0) {
        // Zero sectors are skipped without a write, so if 10 sectors came and the last 2 were
        // zeros, the file would end after 8; this gives it the full length.
        if (::ftruncate(fDescriptor, fSectors * CBuilder::kSectorSize) != 0)
            ADD_FAILURE() << "could not size the image";
        ::close(fDescriptor);
    }
}

void FileSink::PutSectors(std::span<const uint8_t> sectors)
{
    ASSERT_EQ(sectors.size() % CBuilder::kSectorSize, 0u);
    for (size_t at = 0; at < sectors.size(); at += CBuilder::kSectorSize) {
        // With 3, sectors 0 to 2 are taken and the fourth throws; a negative value never throws.
        if (cancelAfter >= 0 && fSectors >= cancelAfter)
            LException::Throw(kErrUserCanceled);
        const auto sector = sectors.subspan(at, CBuilder::kSectorSize);
        if (std::any_of(sector.begin(), sector.end(), [](uint8_t b) { return b != 0; })) {
            if (::pwrite(fDescriptor, sector.data(), sector.size(), fSectors * CBuilder::kSectorSize) !=
                ssize_t(sector.size()))
                LException::Throw(kErrIO);
        }
        // Skipped sectors count too, since the next write's offset comes from this number.
        ++fSectors;
    }
}

int64_t WriteImage(CISOBuilder& builder, const std::filesystem::path& image)
{
    builder.PrepareToBuild(nullptr);
    FileSink sink(image);
    builder.Build(sink, nullptr);
    return sink.Sectors();
}

void AddFolder(CISOBuilder& builder, const std::filesystem::path& folder)
{
    const TFSSpec spec = TFSSpec::FromPOSIXPath(folder.string());
    ASSERT_EQ(builder.AddHFSNode(nullptr, spec, nullptr, true, nullptr, nullptr), 0);
}

void MakeTreeWithAFileOver4GB(const std::filesystem::path& tree)
{
    std::filesystem::create_directories(tree);
    std::ofstream(tree / "big.vob").close();
    std::filesystem::resize_file(tree / "big.vob", kFileOver4GB);  // sparse: no blocks are written
    std::ofstream(tree / "small.txt") << "x";
}
