/*
 * Builds classic Mac resource forks in memory, reads them back by type, index and ID, and turns
 * one into a property list. Resources are added to one object, then a second object is made from
 * its bytes alone, so the lookups depend on what was really stored. A last test damages the fork
 * byte by byte and calls the same lookups.
 */
#include "images/compressed/CMemResource.h"

#include "platform/Errors.h"
#include "platform/Plist.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

namespace {

constexpr uint32_t kPlst = platform::FourCharCode("plst");
constexpr uint32_t kBlkx = platform::FourCharCode("blkx");

std::vector<uint8_t> Bytes(std::string text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Text(std::span<const uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(CMemResource, AnEmptyForkIs286BytesWithNoTypes)
{
    // The cast selects the constructor that makes an empty fork of a given size; the vector form
    // takes existing bytes. An empty fork needs 256 bytes for the header area and 30 for a map
    // without types, 286 in all, and both forms refuse 285.
    EXPECT_EQ(ErrorOf([] { CMemResource fork(size_t(285)); }), kErrParam);
    EXPECT_EQ(ErrorOf([] { CMemResource fork(std::vector<uint8_t>(285)); }), kErrParam);
    const CMemResource fork(size_t(286));
    EXPECT_EQ(fork.GetForkData().size(), 286u);
    int16_t count = -1;
    EXPECT_EQ(fork.CountTypes(count), kNoErr);
    EXPECT_EQ(count, 0);
    // No types at all is a valid count of 0, but asking for the resources of an absent type is an
    // error.
    EXPECT_EQ(fork.CountResources(kBlkx, count), kErrResourceNotFound);
}

TEST(CMemResource, ResourcesKeepTheirTypesOrderAndNames)
{
    // The size is a limit for the whole fork, which is why the 5,000-byte resource below cannot be
    // added.
    CMemResource fork(size_t(4096));
    ASSERT_EQ(fork.AddResource(Bytes("list"), kPlst, 0, "", 0x50), kNoErr);
    ASSERT_EQ(fork.AddResource(Bytes("first table"), kBlkx, -1, "DDM", 0x50), kNoErr);
    ASSERT_EQ(fork.AddResource(Bytes("second table"), kBlkx, 0, "Single Volume", 0x50), kNoErr);
    ASSERT_EQ(fork.AddResource(Bytes("another list"), kPlst, 1, "", 0x50), kNoErr);
    EXPECT_EQ(fork.AddResource({}, kPlst, 2, "", 0), kErrParam);
    EXPECT_EQ(fork.AddResource(std::vector<uint8_t>(5000), kPlst, 3, "", 0),
              CMemResource::kErrResourceAddFailed);

    // Read back from the bytes alone, as an image's reader does.
    const CMemResource read(fork.GetForkData());
    uint32_t type = 0;
    // Types and resources are indexed from 1. The types keep the order of their first resource, so
    // plst comes before blkx, and index 3 finds nothing.
    EXPECT_EQ(read.GetIndType(type, 1), kNoErr);
    EXPECT_EQ(type, kPlst);
    EXPECT_EQ(read.GetIndType(type, 3), kErrResourceNotFound);
    std::span<const uint8_t> data;
    EXPECT_EQ(read.GetIndResource(kBlkx, 2, data), kNoErr);
    EXPECT_EQ(Text(data), "second table");
    // GetResource takes the ID where GetIndResource takes a position: ID 1 is the second plst
    // resource.
    EXPECT_EQ(read.GetResource(kPlst, 1, data), kNoErr);
    EXPECT_EQ(Text(data), "another list");
    EXPECT_EQ(read.GetResource(kPlst, 0, data), kNoErr);
    EXPECT_EQ(Text(data), "list");
    int16_t id = 0;
    std::string name = "x";
    uint8_t attributes = 0;
    EXPECT_EQ(read.GetIndResInfo(kBlkx, 1, id, name, attributes), kNoErr);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(name, "DDM");
    EXPECT_EQ(attributes, 0x50);
    EXPECT_EQ(read.GetIndResInfo(kPlst, 1, id, name, attributes), kNoErr);
    // The string still held "DDM" from the call before, so a resource without a name must clear
    // it.
    EXPECT_EQ(name, "");
    EXPECT_EQ(read.GetIndResource(kBlkx, 0, data), kErrParam);

    std::vector<uint8_t> xml;
    ASSERT_EQ(read.GetForkAsXML(xml), kNoErr);
    platform::PlistValue value;
    ASSERT_EQ(platform::ReadPlist(xml, value), kNoErr);
    const platform::PlistValue* tables = value.Find("resource-fork")->Find("blkx");
    ASSERT_TRUE(tables && tables->Array());
    const platform::PlistValue& ddm = tables->Array()->at(0);
    // The ID and the attributes are strings in the list, the attributes with four hexadecimal
    // digits.
    EXPECT_EQ(*ddm.Find("ID")->String(), "-1");
    EXPECT_EQ(*ddm.Find("Attributes")->String(), "0x0050");
    EXPECT_EQ(*ddm.Find("Name")->String(), "DDM");
    EXPECT_EQ(Text(*ddm.Find("Data")->Data()), "first table");
}

// Offsets in a damaged map never lead outside the fork.
TEST(CMemResource, AMutatedForkAnswersCodesOnly)
{
    CMemResource fork(size_t(4096));
    ASSERT_EQ(fork.AddResource(Bytes("list"), kPlst, 0, "name", 0x50), kNoErr);
    ASSERT_EQ(fork.AddResource(Bytes("table"), kBlkx, 5, "", 0x50), kNoErr);
    const std::vector<uint8_t> good = fork.GetForkData();
    for (size_t at = 0; at < good.size(); ++at) {
        // As the first byte of a 16-bit field, 0xFF gives a negative number when read as signed,
        // and 0x7F a large positive one.
        for (const uint8_t value : {uint8_t(0xFF), uint8_t(0x7F)}) {
            std::vector<uint8_t> bad = good;
            bad[at] = value;
            const CMemResource damaged(bad);
            int16_t count = 0;
            std::span<const uint8_t> data;
            std::vector<uint8_t> xml;
            // The results are ignored on purpose: some damage leaves a readable fork, so neither
            // success nor an error can be demanded.
            damaged.CountTypes(count);
            damaged.GetIndResource(kBlkx, 1, data);
            damaged.GetResource(kPlst, 0, data);
            damaged.GetForkAsXML(xml);
            for (const uint8_t byte : data)
                (void)byte;
        }
    }
}

}  // namespace
