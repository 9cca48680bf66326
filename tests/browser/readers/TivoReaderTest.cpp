// TiVo recordings: a header with the programme's XML description before an ffmpeg-made program stream.
// The reader must give the stream byte for byte (cmp against the stream ffmpeg wrote) and the
// description's fields; damaged headers and documents are refused without reading past the file.
#include "browser/readers/CMediaReaderTivoFile.h"
#include "browser/readers/MediaReaders.h"
#include "browser/readers/XmlTree.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds TiVo recordings in memory, writes them to a temporary folder and opens them with the
// reader. One ffmpeg stream serves the whole test program. A good recording has to give back that
// stream and its description, while copies with a single altered byte, an older format or an odd
// document show what is refused and at which call. The last test feeds the XML tree directly,
// without a recording.
void PutBE(std::string& out, uint32_t value, int size)
{
    // The highest byte goes first: 31 in four bytes becomes 00 00 00 1F. A size above 4 would
    // shift a 32-bit value by 32 bits or more, which C++ leaves undefined, so callers pass 2 or 4.
    for (int i = size - 1; i >= 0; --i)
        out.push_back(char(uint8_t(value >> (8 * i))));
}

// A recording file: the header, the description chunk (after an unrelated chunk) and the stream.
std::string Recording(const std::string& metadata, const std::string& stream, uint16_t format = 4)
{
    std::string chunks;
    const std::string other = "not the description";
    // A chunk starts with 12 bytes: its whole size, its data size and two 16-bit fields. The text
    // here has 19 characters, so the sizes are 31 and 19. No padding follows, so the next chunk
    // begins right after the text.
    PutBE(chunks, uint32_t(12 + other.size()), 4);
    PutBE(chunks, uint32_t(other.size()), 4);
    PutBE(chunks, 1, 2);
    PutBE(chunks, 7, 2);
    chunks += other;
    PutBE(chunks, uint32_t(12 + metadata.size()), 4);
    PutBE(chunks, uint32_t(metadata.size()), 4);
    // These two fields, 2 and 0 against 1 and 7 above, are what sets the description apart from
    // the chunk before it.
    PutBE(chunks, 2, 2);
    PutBE(chunks, 0, 2);
    chunks += metadata;
    std::string header = "TiVo";
    PutBE(header, format, 2);
    PutBE(header, 0, 4);
    // The header is 16 bytes long (4 + 2 + 4 + 4 + 2), so the stream begins at 16 plus the size of
    // both chunks. This offset fills bytes 10 to 13, and the tests below damage it there. The
    // number after it matches the two chunks written.
    PutBE(header, uint32_t(16 + chunks.size()), 4);
    PutBE(header, 2, 2);
    return header + chunks + stream;
}

// Each field has a text of its own, so a value put in the wrong field shows up. The XML
// declaration must be the very first characters, which is why the raw string opens on the same
// line.
const char kDescription[] = R"(<?xml version="1.0" encoding="utf-8"?>
<TvBusMarshalledStruct>
  <showing>
    <program>
      <title>Harbour Lights</title>
      <series><seriesTitle>Coastal Towns</seriesTitle></series>
      <episodeTitle>The Night Ferry</episodeTitle>
      <description>Fishermen &amp; their boats.</description>
    </program>
    <channel><callsign>KQVR</callsign></channel>
  </showing>
  <startTime><value>2026-12-31T17:00:00Z</value></startTime>
</TvBusMarshalledStruct>
)";

class TivoReader : public ::testing::Test {
protected:
    static const std::string& Stream()
    {
        // A static local runs the lambda on the first call only, so ffmpeg encodes once for all
        // the tests. The bytes are returned by value and do not depend on the work folder, which
        // goes out of scope with the lambda.
        static const std::string stream = [] {
            TempFolder work;
            const fs::path file = work / "stream.mpg";
            ShellOutput(
                "ffmpeg -v error -y -f lavfi -i "
                "\"testsrc2=size=352x288:rate=25:duration=3,noise=alls=12:allf=t\" "
                "-f lavfi -i \"sine=frequency=440:duration=3\" -c:v mpeg2video -b:v 2M -c:a mp2 -f vob " +
                Quoted(file.string()));
            return ReadText(file);
        }();
        return stream;
    }
    TFSSpec Write(const std::string& name, const std::string& bytes)
    {
        const fs::path file = fFolder / name;
        // The temporary ofstream is destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before a reader gets its path. An existing file of the same
        // name is overwritten.
        std::ofstream(file, std::ios::binary) << bytes;
        return TFSSpec::FromPOSIXPath(file.string());
    }
    TempFolder fFolder;
};

TEST_F(TivoReader, TheStreamIsReadByteForByteAndTheDescriptionFillsItsFields)
{
    const std::string& stream = Stream();
    // With an empty or tiny stream the comparisons below would prove little.
    ASSERT_GT(stream.size(), size_t(CMediaReaderTivoFile::kWindowCapacity) / 4);
    const TFSSpec file = Write("Harbour.tivo", Recording(kDescription, stream));
    // The flag decides how much is checked: the next test has a file whose stream offset lies past
    // its end, which passes with true and fails with false. A sound recording passes both.
    ASSERT_TRUE(CMediaReaderTivoFile::IsTivoFile(file, true));
    ASSERT_TRUE(CMediaReaderTivoFile::IsTivoFile(file, false));

    std::unique_ptr<CMediaReader> reader = MediaReaders::Create(file, true, {});
    ASSERT_NE(dynamic_cast<CMediaReaderTivoFile*>(reader.get()), nullptr);
    reader->Open();
    // Length and positions count from the stream's first byte, so the header and chunks are left
    // out of them.
    EXPECT_EQ(reader->GetLength(), int64_t(stream.size()));
    EXPECT_EQ(reader->GetBlockSize(), 2048);
    // Odd-sized reads cross the window's edges.
    std::string read;
    std::vector<char> buffer(300001);
    for (int32_t got = 0; (got = reader->ReadSome(buffer.data(), int32_t(buffer.size()))) > 0;)
        read.append(buffer.data(), size_t(got));
    // Compared as a bool, so a failure does not print the whole binary stream.
    EXPECT_TRUE(read == stream);
    // A read at a position inside the stream.
    std::string middle(1000, '\0');
    // The loop above has run to the end, so this read must go back to the position it is given.
    ASSERT_EQ(reader->Read(middle.data(), 1000, 123457), 1000);
    EXPECT_EQ(middle, stream.substr(123457, 1000));

    CMediaReaderContentDescription description;
    ASSERT_TRUE(reader->GetMediaReaderContentDescription(description));
    EXPECT_EQ(description.title.UTF8(), "Harbour Lights");
    EXPECT_EQ(description.seriesTitle.UTF8(), "Coastal Towns");
    EXPECT_EQ(description.episodeTitle.UTF8(), "The Night Ferry");
    EXPECT_EQ(description.description.UTF8(), "Fishermen & their boats.");
    EXPECT_EQ(description.channelCallSign.UTF8(), "KQVR");
    EXPECT_FALSE(description.startTimeText.IsEmpty());
    reader->Close();
}

TEST_F(TivoReader, HeadersThatNameNoStreamAreRefusedAndReadsOutsideTheStreamFail)
{
    const std::string& stream = Stream();
    // Format 3 is too old; "TiVo" alone is too short; an offset past the file names no stream.
    EXPECT_FALSE(
        CMediaReaderTivoFile::IsTivoFile(Write("old.tivo", Recording(kDescription, stream, 3)), true));
    EXPECT_FALSE(CMediaReaderTivoFile::IsTivoFile(Write("short.tivo", "TiVo"), true));
    std::string far = Recording(kDescription, "");
    // Byte 10 is the top byte of the stream offset, which becomes at least 0x7F000000, about two
    // thousand million, far beyond this small file.
    far[10] = char(0x7F);
    const TFSSpec farFile = Write("far.tivo", far);
    EXPECT_TRUE(CMediaReaderTivoFile::IsTivoFile(farFile, true));
    EXPECT_FALSE(CMediaReaderTivoFile::IsTivoFile(farFile, false));
    CMediaReaderTivoFile closed(farFile);
    // Open does not throw for such a file but leaves the reader closed; the error comes with the
    // first read.
    closed.Open();
    EXPECT_FALSE(closed.IsOpen());
    char byte = 0;
    EXPECT_EQ(ErrorOf([&] { closed.ReadSome(&byte, 1); }), kErrAssertion);

    CMediaReaderTivoFile reader(Write("ok.tivo", Recording(kDescription, stream)));
    reader.Open();
    // Valid positions run from 0 to the length minus one. The length itself is already the end of
    // the file, which is a different error from a negative position.
    EXPECT_EQ(reader.CheckBuffer(-1), kErrParam);
    EXPECT_EQ(reader.CheckBuffer(reader.GetLength()), kErrEndOfFile);
    reader.SetMark(reader.GetLength() - 10);
    char tail[64];
    // A read that passes the end gives the 10 bytes left, and the next one gives 0 rather than an
    // error.
    EXPECT_EQ(reader.ReadSome(tail, 64), 10);
    EXPECT_EQ(reader.ReadSome(tail, 64), 0);

    // A chunk that claims more than lies before the stream gives no description, and no read past it.
    std::string lying = Recording(kDescription, stream);
    // The header, the first chunk's 12 bytes and its 19 characters put the second chunk at byte
    // 47. Its first byte is the top byte of its size, so the change below makes the chunk claim
    // about 2 GB.
    const size_t second = 16 + 12 + 19;
    lying[second] = char(0x7F);
    CMediaReaderTivoFile liar(Write("liar.tivo", lying));
    liar.Open();
    CMediaReaderContentDescription none;
    EXPECT_FALSE(liar.GetMediaReaderContentDescription(none));
    EXPECT_TRUE(none.title.IsEmpty());
}

TEST_F(TivoReader, DescriptionsWithoutAProgrammeOrWithOddTimesAndEncodings)
{
    const struct {
        const char* name;
        std::string document;
        // It is the program element that counts: the first case has a channel with a callsign and
        // still gives no description.
        bool described;
        // Expected in UTF-8. Byte FD in ISO-8859-9 is the dotless i, U+0131, which becomes C4 B1.
        const char* title;
        // The time may stand in startTime itself or in a value element inside it. One that cannot
        // be read as a time leaves this field empty but keeps the rest of the description.
        bool startTime;
    } cases[] = {
        {"no programme", "<x><showing><channel><callsign>K</callsign></channel></showing></x>", false, "",
         false},
        {"time as text",
         "<x><showing><program><title>T</title></program></showing>"
         "<startTime>2026-01-02T03:04:05Z</startTime></x>",
         true, "T", true},
        {"time of another form",
         "<x><showing><program><title>T</title></program></showing>"
         "<startTime><value>yesterday</value></startTime></x>",
         true, "T", false},
        {"Turkish Latin",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?><x><showing><program><title>K\xFDz"
         "</title></program></showing></x>",
         true, "K\xC4\xB1z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round overwrites the same file, which works because the reader of the round before
        // is already destroyed.
        CMediaReaderTivoFile reader(Write("case.tivo", Recording(c.document, Stream())));
        reader.Open();
        CMediaReaderContentDescription description;
        EXPECT_EQ(reader.GetMediaReaderContentDescription(description), c.described);
        EXPECT_EQ(description.title.UTF8(), c.title);
        EXPECT_EQ(!description.startTimeText.IsEmpty(), c.startTime);
    }
    // A document that does not parse says so with the parser's words.
    CMediaReaderTivoFile broken(Write("broken.tivo", Recording("<x><showing></x>", Stream())));
    // Opening succeeds even though showing is never closed: the document's error is raised only
    // when the description is asked for.
    broken.Open();
    CMediaReaderContentDescription description;
    EXPECT_EQ(ErrorOf([&] { broken.GetMediaReaderContentDescription(description); }), XmlTree::kErrMalformed);
}

TEST(XmlTree, LookupsChainThroughTheEmptyNodeAndNodesKeepTheirPlace)
{
    XmlTree tree;
    const std::string document = "<a k=\"1\" j=\"2\">one<b>two</b>three<b>four</b></a>";
    // Fed in two blocks, as a stream gives it.
    tree.Parse(document.data(), 10, 0);
    // The first block ends after ten characters, just behind the name of attribute j, so the
    // parser has to carry a half-read tag over to this block. The last argument is 1 for the final
    // block.
    tree.Parse(document.data() + 10, int(document.size() - 10), 1);
    XmlNode* root = tree.Root();
    EXPECT_EQ(root->name, "a");
    // Text joins the node's own pieces and leaves out those of its children.
    EXPECT_EQ(root->Text(), "onethree");
    EXPECT_EQ(root->childCount, 2);
    EXPECT_EQ(root->attributeCount, 2);
    EXPECT_EQ(root->firstAttribute->name, "k");
    EXPECT_EQ(root->firstAttribute->next->value, "2");
    // Of two children with the same name the first is found.
    EXPECT_EQ(root->Child("b")->Text(), "two");
    // A missing child gives an empty node instead of null, so lookups can be chained without a
    // check at each step.
    EXPECT_TRUE(root->Child("c")->Child("d")->IsEmpty());
    EXPECT_EQ(root->Child("c")->Child("d")->Text(), "");
    // The node already has its place among the children, and adding it a second time is refused.
    EXPECT_EQ(ErrorOf([&] { root->AppendChild(root->firstChild); }), kErrAssertion);
    EXPECT_EQ(ErrorOf([&] { tree.Parse(nullptr, 3, 1); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { tree.Parse("x", -1, 1); }), kErrParam);
}

}  // namespace
