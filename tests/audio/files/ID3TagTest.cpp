#include "audio/files/TMP3_TagInformation.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cstring>

namespace {

std::string Text(const TCFString& text)
{
    return text.Ref().toStdString();
}

// The tag at the start of a file another tool wrote.
std::unique_ptr<TMP3_ID3v2Tag> TagOf(const std::filesystem::path& file)
{
    const std::vector<uint8_t> bytes = ReadBytes(file);
    const int32_t size = TMP3_ID3v2Tag::CheckStartOfTag(bytes.data());
    EXPECT_GT(size, 0);
    auto tag = std::make_unique<TMP3_ID3v2Tag>(nullptr, 0);
    EXPECT_EQ(tag->ParseTag(bytes.data(), size), 0);
    return tag;
}

class ID3Tags : public testing::Test {
protected:
    void SetUp() override
    {
        ShellOutput("convert -size 120x90 plasma:fractal -seed 4 " +
                    Quoted((fFolder / "cover.png").string()));
        ShellOutput("convert " + Quoted((fFolder / "cover.png").string()) + " " +
                    Quoted((fFolder / "cover.jpg").string()));
    }
    // A file of sound-like bytes with a tag written by mutagen; `version` 3 or 4.
    std::filesystem::path Tagged(int version, const std::string& picture)
    {
        const std::filesystem::path file = fFolder / ("v" + std::to_string(version) + ".mp3");
        WriteBytes(file, RandomBytes(20000));
        // Through the interpreter that has mutagen: the one mid3v2 runs on.
        ShellOutput(
            "\"$(sed -n '1s/^#! *//p' \"$(command -v mid3v2)\")\" -c " +
            Quoted("import sys\n"
                   "from mutagen.id3 import ID3, TIT2, TPE1, TALB, TCON, TRCK, TLEN, COMM, APIC, TDRC, TYER\n"
                   "t = ID3()\n"
                   "t.add(TIT2(encoding=1, text='Nuit d\\u2019\\u00e9t\\u00e9 \\U0001F319'))\n"
                   "t.add(TPE1(encoding=3, text='Ensemble Vesko'))\n"
                   "t.add(TALB(encoding=0, text='Live at the Hall'))\n"
                   "t.add(TCON(encoding=0, text='(17)'))\n"
                   "t.add(TRCK(encoding=0, text='7/12'))\n"
                   "t.add(TLEN(encoding=0, text='215000'))\n"
                   "t.add(COMM(encoding=1, lang='eng', desc='ripper', text='not this one'))\n"
                   "t.add(COMM(encoding=1, lang='eng', desc='', text='A quiet evening'))\n" +
                   std::string(version == 4 ? "t.add(TDRC(encoding=0, text='1998'))\n"
                                            : "t.add(TYER(encoding=0, text='1998'))\n") +
                   (picture.empty() ? ""
                                    : "t.add(APIC(encoding=0, mime='" + picture +
                                          "', type=3, desc='Cover', data=open(sys.argv[1],'rb').read()))\n") +
                   "t.save(sys.argv[2], v2_version=" + std::to_string(version) +
                   ", padding=lambda info: 300)\n") +
            " " + Quoted((fFolder / (picture == "image/png" ? "cover.png" : "cover.jpg")).string()) + " " +
            Quoted(file.string()));
        return file;
    }
    TempFolder fFolder;
};

TEST_F(ID3Tags, WhatMutagenWritesReadsBackFieldForField)
{
    for (const int version : {3, 4}) {
        for (const std::string picture : {"image/png", "image/jpeg"}) {
            const std::unique_ptr<TMP3_ID3v2Tag> tag = TagOf(Tagged(version, picture));
            const std::string where = "v2." + std::to_string(version) + " " + picture;
            EXPECT_EQ(Text(tag->GetTitle()), "Nuit d\u2019\u00e9t\u00e9 \U0001F319") << where;
            EXPECT_EQ(Text(tag->GetArtist()), "Ensemble Vesko") << where;
            EXPECT_EQ(Text(tag->GetAlbum()), "Live at the Hall") << where;
            EXPECT_EQ(Text(tag->GetGenre()), "Rock") << where;
            EXPECT_EQ(Text(tag->GetComment()), "A quiet evening") << where;
            EXPECT_EQ(tag->GetYear(), 1998u) << where;
            uint32_t number = 0, count = 0;
            tag->GetTrack(number, count);
            EXPECT_EQ(number, 7u);
            EXPECT_EQ(count, 12u);
            EXPECT_DOUBLE_EQ(tag->GetDurationHint(), 215.0) << where;
            // The cover is over 127 bytes, so a 2.4 size read without its synchsafe form would be wrong.
            ASSERT_TRUE(tag->HasImage()) << where;
            EXPECT_EQ(tag->GetImage()->width(), 120) << where;
            uint32_t size = 0, kind = 0;
            const uint8_t* data = tag->GetImageData(size, kind);
            const std::vector<uint8_t> file =
                ReadBytes(fFolder / (picture == "image/png" ? "cover.png" : "cover.jpg"));
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(data, data + size), file) << where;
            EXPECT_EQ(kind, picture == "image/png" ? kTagPicturePNG : kTagPictureJPG) << where;
        }
    }
}

// A cover that ImageMagick wrote with a comment, then given a compressed text of 64 MiB of zeros and,
// in place of its end, a text chunk that claims 2 GiB: its pixels still show, and the bytes kept for
// saving are the picture as it stood in the tag.
TEST_F(ID3Tags, ACoverWithHostileTextChunksStillShows)
{
    const std::string cover = Quoted((fFolder / "cover.png").string());
    ShellOutput("convert -size 120x90 plasma:fractal -seed 9 -set comment 'scanned at the shop' " + cover);
    ShellOutput("python3 -c " +
                Quoted("import sys, struct, zlib\n"
                       "def chunk(kind, body):\n"
                       "    return struct.pack('>I', len(body)) + kind + body + "
                       "struct.pack('>I', zlib.crc32(kind + body))\n"
                       "png = open(sys.argv[1], 'rb').read()\n"
                       "assert png[-12:-8] == b'\\x00\\x00\\x00\\x00' and png[-8:-4] == b'IEND'\n"
                       "bomb = chunk(b'zTXt', b'note\\x00\\x00' + zlib.compress(bytes(64 << 20), 9))\n"
                       "claim = struct.pack('>I', 2 << 30) + b'tEXt' + b'x' * 40\n"
                       "open(sys.argv[1], 'wb').write(png[:-12] + bomb + claim)\n") +
                " " + cover);
    const std::unique_ptr<TMP3_ID3v2Tag> tag = TagOf(Tagged(3, "image/png"));
    ASSERT_TRUE(tag->HasImage());
    ASSERT_NE(tag->GetImage(), nullptr);
    EXPECT_EQ(tag->GetImage()->width(), 120);
    EXPECT_EQ(tag->GetImage()->height(), 90);
    uint32_t size = 0, kind = 0;
    const uint8_t* data = tag->GetImageData(size, kind);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), ReadBytes(fFolder / "cover.png"));
}

// Writes a tag by hand: header, frames, and a footer when asked.
std::vector<uint8_t> HandTag(uint8_t version, uint8_t flags, const std::vector<uint8_t>& frames, bool footer)
{
    std::vector<uint8_t> tag = {'I', 'D', '3', version, 0, flags};
    const auto size = uint32_t(frames.size());
    for (const int shift : {21, 14, 7, 0})
        tag.push_back(uint8_t((size >> shift) & 0x7F));
    tag.insert(tag.end(), frames.begin(), frames.end());
    if (footer) {
        std::vector<uint8_t> end(tag.begin(), tag.begin() + 10);
        std::memcpy(end.data(), "3DI", 3);
        tag.insert(tag.end(), end.begin(), end.end());
    }
    return tag;
}

std::vector<uint8_t> Frame22(const char* id, const std::string& text)
{
    std::vector<uint8_t> frame(id, id + 3);
    const auto size = uint32_t(text.size() + 1);
    frame.insert(frame.end(), {uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), 0});
    frame.insert(frame.end(), text.begin(), text.end());
    return frame;
}

TEST_F(ID3Tags, Version22AndAFooterTagAreRead)
{
    std::vector<uint8_t> frames = Frame22("TT2", "Old Title");
    for (const uint8_t byte : Frame22("TP1", "Old Artist"))
        frames.push_back(byte);
    for (const uint8_t byte : Frame22("TCO", "Jazz (8)"))
        frames.push_back(byte);
    const std::vector<uint8_t> v22 = HandTag(2, 0, frames, false);
    TMP3_ID3v2Tag old(v22.data(), int32_t(v22.size()));
    EXPECT_EQ(Text(old.GetTitle()), "Old Title");
    EXPECT_EQ(Text(old.GetArtist()), "Old Artist");
    EXPECT_EQ(Text(old.GetGenre()), "Jazz");

    // A 2.4 tag with a footer: found from its end, and its size counts the footer.
    const std::vector<uint8_t> v24 = ReadBytes(Tagged(4, "image/png"));
    const int32_t size = TMP3_ID3v2Tag::CheckStartOfTag(v24.data());
    std::vector<uint8_t> body(v24.begin() + 10, v24.begin() + size);
    std::vector<uint8_t> withFooter = HandTag(4, 0x10, body, true);
    const int32_t fromEnd = TMP3_ID3v2Tag::CheckEndOfTag(withFooter.data() + withFooter.size() - 10);
    EXPECT_EQ(fromEnd, int32_t(withFooter.size()));
    EXPECT_EQ(TMP3_ID3v2Tag::CheckStartOfTag(withFooter.data()), int32_t(withFooter.size()));
    TMP3_ID3v2Tag footed(withFooter.data(), int32_t(withFooter.size()));
    EXPECT_EQ(Text(footed.GetArtist()), "Ensemble Vesko");
    EXPECT_TRUE(footed.HasImage());
}

TEST_F(ID3Tags, AnExtendedHeaderIsSkippedByItsVersionsLayout)
{
    // 2.4: a synchsafe size that counts itself, a flag-byte count and the flags; 2.3: a size that does
    // not count itself, two flag bytes and the padding's size. Either read the other way loses the
    // frames.
    const struct {
        int version;
        std::vector<uint8_t> extended;
    } cases[] = {
        {4, {0, 0, 0, 6, 1, 0}},
        {3, {0, 0, 0, 6, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> plain = ReadBytes(Tagged(c.version, "image/png"));
        const int32_t size = TMP3_ID3v2Tag::CheckStartOfTag(plain.data());
        std::vector<uint8_t> body = c.extended;
        body.insert(body.end(), plain.begin() + 10, plain.begin() + size);
        const std::vector<uint8_t> tagged = HandTag(uint8_t(c.version), 0x40, body, false);
        TMP3_ID3v2Tag tag(tagged.data(), int32_t(tagged.size()));
        EXPECT_EQ(Text(tag.GetTitle()), "Nuit d\u2019\u00e9t\u00e9 \U0001F319") << c.version;
        EXPECT_EQ(Text(tag.GetArtist()), "Ensemble Vesko") << c.version;
        EXPECT_TRUE(tag.HasImage()) << c.version;
    }
}

TEST_F(ID3Tags, DamagedTagsGiveWhatTheyHoldAndNoMore)
{
    const std::vector<uint8_t> whole = ReadBytes(Tagged(3, "image/png"));
    const int32_t size = TMP3_ID3v2Tag::CheckStartOfTag(whole.data());
    // A buffer one byte off the header's size is no tag.
    TMP3_ID3v2Tag off(whole.data(), size - 1);
    EXPECT_FALSE(off.HasTitle());
    // Sizes that claim more than there is: every cut parses without reading past it.
    for (int32_t cut = 10; cut < size; cut += 97) {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
        const auto body = uint32_t(cut - 10);
        for (int i = 0; i < 4; ++i)
            bytes[size_t(6 + i)] = uint8_t((body >> (21 - 7 * i)) & 0x7F);
        TMP3_ID3v2Tag cutTag(bytes.data(), int32_t(bytes.size()));
    }
    const uint8_t escaped[] = {0xFF, 0x00, 0x41, 0xFF, 0x00, 0xFF, 0x00, 0x00};
    uint8_t plain[8];
    EXPECT_EQ(TMP3_ID3v2Tag::Unescape(plain, escaped, 8), 5);
    EXPECT_EQ(std::vector<uint8_t>(plain, plain + 5), (std::vector<uint8_t>{0xFF, 0x41, 0xFF, 0xFF, 0x00}));
}

TEST(ID3Texts, AnOddUTF16FieldEndsAtItsLastWholeUnit)
{
    // Encoding 1 with a byte-order mark, "AB" and a stray byte: the stray byte is no unit, and nothing
    // past the field is read.
    const uint8_t odd[] = {1, 0xFF, 0xFE, 'A', 0, 'B', 0, 'C'};
    EXPECT_EQ(Text(TMP3_TagInformation::FetchString(odd, 8, true)), "AB");
    // A last unit whose zero byte was trimmed gets it back.
    const uint8_t trimmed[] = {1, 0xFF, 0xFE, 'A', 0, 'B', 0, 0, 0};
    EXPECT_EQ(Text(TMP3_TagInformation::FetchString(trimmed, 9, true)), "AB");
}

TEST(ID3Texts, ATextEndsAtItsFirstTerminator)
{
    // A second value of a 2.4 field, or NUL characters before a space, never become part of the text:
    // a title of NULs would read as a title, yet be written as none.
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {{0, 'A', 'B', 0, 'C', 'D'}, "AB"},
        {{0, 0, 0, 0, ' ', 0, 0}, ""},
        {{3, 'A', 0, 'B'}, "A"},
        {{1, 0xFF, 0xFE, 'A', 0, 0, 0, 'B', 0}, "A"},
        {{2, 0, 'A', 0, 'B', 0, 0, 0, 'C'}, "AB"},
        // A trailing space and return in either order are both trimmed.
        {{0, 'A', ' ', '\r'}, "A"},
        {{0x20, '\r', 0}, ""},
        {{1, 0, ' ', 0, 0}, ""},
        {{1, 0xFF, 0xFE, 'A', 0, ' ', 0, '\r', 0}, "A"},
        {{2, 0, 'A', 0, ' '}, "A"},
    };
    for (const auto& [field, text] : cases)
        EXPECT_EQ(Text(TMP3_TagInformation::FetchString(field.data(), int32_t(field.size()), true)), text)
            << int(field[0]) << " " << field.size();
}

TEST(ID3v1Tags, FieldsGenresAndBlanks)
{
    uint8_t bytes[128] = {};
    std::memcpy(bytes, "TAG", 3);
    std::memcpy(bytes + 3, "Song                          ", 30);
    std::memcpy(bytes + 33, " leading space", 14);
    std::memcpy(bytes + 93, "2001", 4);
    bytes[127] = 255;
    TMP3_ID3v1Tag tag(bytes);
    EXPECT_EQ(Text(tag.GetTitle()), "Song");
    EXPECT_FALSE(tag.HasArtist());
    EXPECT_EQ(tag.GetYear(), 2001u);
    EXPECT_FALSE(tag.HasGenre());
    bytes[127] = 17;
    EXPECT_EQ(Text(TMP3_ID3v1Tag(bytes).GetGenre()), "Rock");
    EXPECT_EQ(Text(TMP3_TagInformation::GenreString(200)), "(200)");
    EXPECT_FALSE(TMP3_ID3v1Tag(nullptr).HasTitle());
}

}  // namespace
