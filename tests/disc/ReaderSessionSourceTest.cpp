/*
 * Makes an ISO 9660 image with genisoimage, opens it through CBigFile and CImageFileReader, and
 * lets CReaderSessionSource feed its session to CISOBuilder::Import, then checks the volume name
 * and one nested file in the resulting tree.
 */
#include "core/types/CBigFile.h"
#include "core/types/CFile.h"
#include "disc/CReaderSessionSource.h"
#include "recording/CReader.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

TEST(ReaderSessionSource, AnImageFilesSessionIsImportedThroughItsReader)
{
    TempFolder work;
    WriteBytes(work / "tree" / "Folder" / "data.bin", RandomBytes(300000, 2));
    const std::string image = (work / "old.iso").string();
    ASSERT_EQ(Shell("genisoimage -quiet -r -J -V SOURCE -o " + Quoted(image) + " " +
                    Quoted((work / "tree").string()))
                  .status,
              0);
    CBigFile file(TFSSpec::FromPOSIXPath(image), false);
    file.Open(kFileReadPermission);
    CImageFileReader reader(&file, 2048, 0, -1, false);
    CReaderSessionSource source(reader);

    CISOBuilder builder;
    tISOScannerInfo info;
    builder.Import(source, info);
    EXPECT_EQ(info.sessionName.UTF8(), "SOURCE");
    tISO9660Node folder, data;
    ASSERT_EQ(builder.GetNodeInfo(nullptr, TCFString("Folder"), folder), 0);
    ASSERT_EQ(builder.GetNodeInfo(folder.dir, TCFString("data.bin"), data), 0);
    EXPECT_EQ(data.dataLength, 300000);

    // A session that would lie past the image's end is a read error, not a tree.
    std::vector<uint8_t> block(2048 * 200);
    // The request starts 100 blocks before the end and asks for 200, so its first half exists and
    // its second half does not. The buffer has room for all 200.
    EXPECT_EQ(ErrorOf([&] { source.ReadBlocks(reader.GetNumBlocks() - 100, 200, block); }), kErrEndOfFile);
}
