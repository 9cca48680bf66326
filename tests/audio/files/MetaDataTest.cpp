#include "SoxFiles.h"

#include "audio/files/CID3v20.h"
#include "audio/files/CITunesMetaData.h"
#include "audio/files/CSoundFile.h"
#include "audio/files/CSoundFileMetaData.h"
#include "audio/files/TMP3_TagInformation.h"

#include <gmock/gmock.h>

#include <cstring>

namespace {

std::string Text(const TCFString& text)
{
    return text.Ref().toStdString();
}

// Runs Python with mutagen: the interpreter that mid3v2 runs on.
std::string Mutagen(const std::string& script, const std::string& file)
{
    return ShellOutput("\"$(sed -n '1s/^#! *//p' \"$(command -v mid3v2)\")\" -c " + Quoted(script) + " " +
                       Quoted(file));
}

// The grainy source made into `name` by `command`, with IN and OUT for the files.
std::filesystem::path Made(const std::string& name, std::string command)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path file = sox.Folder() / name;
    const auto replace = [&](const std::string& word, const std::string& with) {
        for (size_t at = command.find(word); at != std::string::npos;
             at = command.find(word, at + with.size()))
            command.replace(at, word.size(), with);
    };
    replace("OUT", Quoted(file.string()));
    replace("IN", Quoted(sox.Make("s16.wav", "-b 16 -e signed").string()));
    ShellOutput(command);
    return file;
}

TEST(MetaData, EachKindOfFileGivesItsFieldsAsTheToolThatWroteThemMeantThem)
{
    SoxFiles& sox = SoxFiles::Shared();
    ShellOutput("convert -size 64x48 plasma:fractal " + Quoted((sox.Folder() / "cover.png").string()));
    const struct {
        std::filesystem::path file;
        const char* title;
        const char* artist;
        const char* album;
    } cases[] = {
        {Made("atoms.m4a",
              "ffmpeg -v error -y -i IN -c:a aac -b:a 96k OUT && AtomicParsley OUT --title 'Quiet Hall' "
              "--artist Ensemble --album Live --genre Jazz --year 1998 --tracknum 3/12 --disk 1/2 "
              "--artwork " +
                  Quoted((sox.Folder() / "cover.png").string()) + " --overWrite"),
         "Quiet Hall", "Ensemble", "Live"},
        {Made("info.wav",
              "ffmpeg -v error -y -i IN -metadata title='Wave Title' -metadata artist='Wave Artist' "
              "-metadata album='Wave Album' OUT"),
         "Wave Title", "Wave Artist", "Wave Album"},
        {Made("described.wma", "ffmpeg -v error -y -i IN -c:a wmav2 -metadata title='Asf Title' -metadata "
                               "artist='Asf Artist' -metadata album='Asf Album' OUT"),
         "Asf Title", "Asf Artist", "Asf Album"},
        {Made("commented.flac", "flac -s -f -T TITLE=Flac -T artist=Player -T ALBUM=Disc -o OUT IN"), "Flac",
         "Player", "Disc"},
        {Made("commented.ogg", "oggenc -Q -t Vorbis -a Singer -l Record -o OUT IN"), "Vorbis", "Singer",
         "Record"},
    };
    for (const auto& c : cases) {
        const CSoundFileMetaData record(Spec(c.file), 0);
        EXPECT_EQ(Text(record.title), c.title) << c.file.filename();
        EXPECT_EQ(Text(record.artist), c.artist) << c.file.filename();
        EXPECT_EQ(Text(record.album), c.album) << c.file.filename();
    }
    const CSoundFileMetaData atoms(Spec(cases[0].file), 0);
    EXPECT_EQ(atoms.year, 1998u);
    EXPECT_EQ(atoms.trackNumber, 3u);
    EXPECT_EQ(atoms.trackCount, 12u);
    EXPECT_EQ(atoms.discCount, 2u);
    EXPECT_EQ(Text(atoms.genre), "Jazz");
    EXPECT_EQ(atoms.pictureKind, kTagPicturePNG);
    EXPECT_EQ(atoms.pictureData, ReadBytes(sox.Folder() / "cover.png"));
}

TEST(MetaData, WhatItWritesIntoAnAIFFFileMutagenReads)
{
    SoxFiles& sox = SoxFiles::Shared();
    TempFolder folder;
    // A tagged MP3 as the source of the record.
    const std::filesystem::path source =
        Made("source.mp3", "ffmpeg -v error -y -i IN -c:a libmp3lame -b:a 128k OUT");
    ShellOutput("mid3v2 -t 'Été à Paris' -a 'Ensemble Vesko' -A 'Live' -g Jazz -y 2003 -T 4/9 " +
                Quoted(source.string()));
    std::filesystem::copy_file(sox.Make("s16.aiff", "-b 16 -e signed"), folder / "copy.aiff");
    const uintmax_t before = std::filesystem::file_size(folder / "copy.aiff");
    ASSERT_TRUE(CSoundFileMetaData::AddMetaInfo(Spec(folder / "copy.aiff"), Spec(source), 0));
    const std::string read =
        Mutagen("import sys, unicodedata\nfrom mutagen.aiff import AIFF\nt = AIFF(sys.argv[1]).tags\n"
                "print(*(unicodedata.normalize('NFC', t[k].text[0]) for k in ('TIT2', 'TPE1', 'TALB', "
                "'TCON', 'TRCK')), sep='|')",
                (folder / "copy.aiff").string());
    EXPECT_EQ(read, "Été à Paris|Ensemble Vesko|Live|Jazz|4/9\n");
    // The sound is untouched and the file still reads.
    EXPECT_EQ(sox.AsCDAudio(folder / "copy.aiff"), sox.AsCDAudio(sox.Make("s16.aiff", "-b 16 -e signed")));
    EXPECT_GT(std::filesystem::file_size(folder / "copy.aiff"), before);
    // And reads back here.
    const CSoundFileMetaData record(Spec(folder / "copy.aiff"), 0);
    // Written decomposed, as the tag's texts always are.
    EXPECT_EQ(record.title.Ref().normalized(QString::NormalizationForm_C).toStdString(), "Été à Paris");
    EXPECT_EQ(record.year, 2003u);

    // A stray byte after the last chunk: nothing is written.
    std::vector<uint8_t> stray = ReadBytes(sox.Make("s16.aiff", "-b 16 -e signed"));
    stray.push_back(0);
    WriteBytes(folder / "stray.aiff", stray);
    EXPECT_FALSE(CSoundFileMetaData::AddMetaInfo(Spec(folder / "stray.aiff"), Spec(source), 0));
    EXPECT_EQ(ReadBytes(folder / "stray.aiff"), stray);
    // A CD track without known titles leaves its reference: 24 bytes.
    std::filesystem::copy_file(sox.Make("s16.aiff", "-b 16 -e signed"), folder / "track.aiff");
    ASSERT_TRUE(CSoundFileMetaData::AddMetaInfo(Spec(folder / "track.aiff"), 0x0A12B45Cu, 3));
    EXPECT_EQ(std::filesystem::file_size(folder / "track.aiff"), before + 24);
    EXPECT_EQ(CSoundFileMetaData(Spec(folder / "track.aiff"), 0).trackNumber, 3u);
}

TEST(MetaData, TheTagBuilderWritesVersion22Frames)
{
    CID3v20 empty;
    uint32_t size = 0;
    const uint8_t* bytes = empty.GetTag(size);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::vector<uint8_t>(bytes + 6, bytes + 10), std::vector<uint8_t>(4, 0));

    CID3v20 tag;
    tag.AddTitle(TCFString("Pluie"));
    tag.AddArtist(TCFString("Noël"));  // an accent decomposes out of Latin-1
    tag.AddComment(TCFString("plain"), TCFString("Ōkami"));
    tag.AddTrackPosition(3, 12);
    bytes = tag.GetTag(size);
    EXPECT_EQ(std::vector<uint8_t>(bytes + 10, bytes + 23),
              (std::vector<uint8_t>{'T', 'T', '2', 0, 0, 7, 0, 'P', 'l', 'u', 'i', 'e', 0}));
    EXPECT_EQ(bytes[23 + 6], 1);  // the artist in UTF-16
    TMP3_ID3v2Tag back(bytes, int32_t(size));
    EXPECT_EQ(Text(back.GetTitle()), "Pluie");
    EXPECT_EQ(back.GetArtist().Ref().normalized(QString::NormalizationForm_C).toStdString(), "Noël");
    uint32_t number = 0, count = 0;
    back.GetTrack(number, count);
    EXPECT_EQ(number, 3u);
    EXPECT_EQ(count, 12u);
    // Past 4,096 bytes the size still counts every frame.
    CID3v20 big;
    for (int i = 0; i < 20; ++i)
        big.AddComment(TCFString(QString(300, u'x')));
    bytes = big.GetTag(size);
    EXPECT_GT(size, 4096u);
    EXPECT_EQ(TMP3_ID3v2Tag::CheckStartOfTag(bytes), int32_t(size));
}

// An MP3 file of just an ID3v2.4 tag with one title frame holding `text`.
std::vector<uint8_t> TitledMP3(const std::string& text)
{
    std::vector<uint8_t> frames = {'T', 'I', 'T', '2', 0, 0, 0, uint8_t(text.size() + 1), 0, 0, 0};
    frames.insert(frames.end(), text.begin(), text.end());
    frames.resize(200, 0);
    std::vector<uint8_t> file = {
        'I', 'D', '3', 4, 0, 0, 0, 0, uint8_t(frames.size() >> 7), uint8_t(frames.size() & 0x7F)};
    file.insert(file.end(), frames.begin(), frames.end());
    return file;
}

TEST(MetaData, ATitleEndsAtItsFirstNulAndIsWrittenAsItReads)
{
    // NULs before a space once read as a title of NULs, which the AIFF tag then wrote as no title.
    const TempFolder folder;
    const struct {
        std::string stored;
        const char* title;
    } cases[] = {
        {std::string("\0\0\0 \0", 5), ""}, {std::string("Song\0Second", 11), "Song"}, {"Song", "Song"}};
    for (const auto& c : cases) {
        WriteBytes(folder / "sound.mp3", TitledMP3(c.stored));
        const TFSSpec mp3 = Spec(folder / "sound.mp3");
        EXPECT_EQ(Text(CSoundFileMetaData(mp3, 0).title), c.title);
        WriteBytes(folder / "copy.aiff", ReadBytes(SoxFiles::Shared().Make("s16.aiff", "-b 16 -e signed")));
        const TFSSpec aiff = Spec(folder / "copy.aiff");
        EXPECT_EQ(CSoundFileMetaData::AddMetaInfo(aiff, mp3, 0), *c.title != 0) << c.title;
        EXPECT_EQ(Text(CSoundFileMetaData(aiff, 0).title), c.title);
    }
}

TEST(MetaData, ATitleOfSpacesIsNoTitleAndGetsNoTag)
{
    // An MPEG-4 file keeps the spaces its tool was given, which the AIFF tag then wrote as no title.
    const std::filesystem::path m4a =
        Made("blank.m4a", "ffmpeg -v error -y -i IN -t 0.5 -c:a aac -metadata title='   ' -metadata "
                          "artist=Someone OUT");
    const CSoundFileMetaData read(Spec(m4a), 0);
    EXPECT_EQ(Text(read.title), "");
    EXPECT_EQ(Text(read.artist), "Someone");
    const TempFolder folder;
    WriteBytes(folder / "copy.aiff", ReadBytes(SoxFiles::Shared().Make("s16.aiff", "-b 16 -e signed")));
    EXPECT_FALSE(CSoundFileMetaData::AddMetaInfo(Spec(folder / "copy.aiff"), Spec(m4a), 0));
}

TEST(MetaData, MetadataAtomsAreBuiltAndReadItemByItem)
{
    CITunesMetaData meta;
    EXPECT_EQ(meta.GetMetaAtom().size(), 54u);
    meta.AddTitle(TCFString("a"));
    EXPECT_EQ(meta.GetMetaAtom().size(), 79u);
    meta.AddTitle(TCFString("second"));
    meta.AddTextItem(CITunesMetaData::Key("\xA9"
                                          "ART"),
                     TCFString());  // nothing for an empty text
    meta.AddVideoKind(10);
    meta.AddIntegerItem(CITunesMetaData::Key("tmpo"), 0xFF, 1);
    meta.AddIntegerItem(CITunesMetaData::Key("zero"), 1, 0);
    const uint8_t genre[2] = {0x00, 0x11};
    meta.AddBinaryItem(CITunesMetaData::Key("gnre"), genre, 2);
    meta.AddTextItemExtended({reinterpret_cast<const uint8_t*>("com.apple.iTunes"), 16},
                             {reinterpret_cast<const uint8_t*>("iTunes_CDDB_IDs"), 15},
                             TCFString("12+ABCD+EF01+more"));
    const std::span<const uint8_t> atom = meta.GetMetaAtom();
    ASSERT_TRUE(CITunesMetaData::IsValidMetaData(atom.data(), int32_t(atom.size())));
    const CITunesMetaData read(atom.data(), int32_t(atom.size()), false);
    EXPECT_EQ(Text(read.GetTitle()), "a");
    EXPECT_TRUE(read.GetArtist().IsEmpty());
    EXPECT_EQ(Text(read.GetGenre()), "Reggae");  // 17 counts from 1: genre 16 of the table
    int64_t value = 0;
    EXPECT_TRUE(read.GetIntegerItem(CITunesMetaData::Key("tmpo"), value));
    EXPECT_EQ(value, -1);  // signed
    EXPECT_FALSE(read.GetIntegerItem(CITunesMetaData::Key("zero"), value));
    int32_t tracks = 0;
    TCFString media, mui;
    EXPECT_TRUE(read.GetITunesCDDBID(tracks, media, mui));
    EXPECT_EQ(tracks, 12);
    EXPECT_EQ(Text(mui), "EF01");
    uint32_t number = 9, count = 9;
    EXPECT_FALSE(read.GetTrackPosition(number, count));
    EXPECT_EQ(number, 0u);
    // Damaged atoms are not metadata.
    std::vector<uint8_t> cut(atom.begin(), atom.end());
    EXPECT_FALSE(CITunesMetaData::IsValidMetaData(cut.data(), int32_t(cut.size()) - 1));
    cut[3] = 51;
    EXPECT_FALSE(CITunesMetaData::IsValidMetaData(cut.data(), int32_t(cut.size())));
    // A character beyond the basic plane, from a surrogate pair, is one character of four bytes.
    const uint8_t moon[] = {0xD8, 0x3C, 0xDF, 0x19, 0x00, 0x41};
    char out[16];
    EXPECT_EQ(CITunesMetaData::UTF16BEToUTF8(moon, 3, out, sizeof out), 5);
    EXPECT_EQ(std::string(out), "\U0001F319A");
    const uint8_t lone[] = {0xD8, 0x3C, 0x00, 0x41};
    CITunesMetaData::UTF16BEToUTF8(lone, 2, out, sizeof out);
    EXPECT_EQ(std::string(out), "\uFFFDA");
}

}  // namespace

// Titles, track numbers, years and covers as ffmpeg, flac and mutagen write them into WAVE INFO lists,
// FLAC blocks and Vorbis comments, read as ffprobe and mutagen read them back: by the reader that lists a
// song as well as by the record of its tags.
TEST(MetaData, TitlesNumbersYearsAndCoversReadAsFfprobeAndMutagenReadThem)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path front = sox.Folder() / "front.png";
    const std::filesystem::path back = sox.Folder() / "back.jpg";
    // A cover of grain large enough to run over many Ogg pages.
    ShellOutput("convert -size 360x360 plasma:fractal +noise Gaussian " + Quoted(front.string()));
    ShellOutput("convert -size 40x30 plasma:fractal " + Quoted(back.string()));
    const std::string addOggPicture = "import base64, sys\n"
                                      "from mutagen.oggvorbis import OggVorbis\n"
                                      "from mutagen.flac import Picture\n"
                                      "f = OggVorbis(sys.argv[1])\n"
                                      "p = Picture()\n"
                                      "p.type, p.mime, p.desc = 3, 'image/png', 'front'\n"
                                      "p.data = open(sys.argv[1] + '.png', 'rb').read()\n"
                                      "f['metadata_block_picture'] = [base64.b64encode(p.write()).decode()]\n"
                                      "f['tracknumber'] = '5/9'\n"
                                      "f['date'] = '2004'\n"
                                      "f.save()\n";
    const struct {
        std::filesystem::path file;
        const char* title;
        uint32_t track;
        uint32_t year;
        const std::filesystem::path* cover;
    } cases[] = {
        {Made("numbered.wav", "ffmpeg -v error -y -i IN -metadata title='Café Noir' -metadata artist='Élise' "
                              "-metadata album='Nuits' -metadata track=4 -metadata date=2001 OUT"),
         "Café Noir", 4, 2001, nullptr},
        {Made("covered.flac", "flac -s -f -T TITLE=Covered -T TRACKNUMBER=7 -T DATE=1999-04-01 --picture=" +
                                  Quoted("4|image/jpeg|back||" + back.string()) + " --picture=" +
                                  Quoted("3|image/png|front||" + front.string()) + " -o OUT IN"),
         "Covered", 7, 1999, &front},
        {Made("covered.ogg", "oggenc -Q -t Pictured -o OUT IN && cp " + Quoted(front.string()) + " OUT.png"),
         "Pictured", 5, 2004, &front},
    };
    Mutagen(addOggPicture, cases[2].file.string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        // The outside tools' word for what the file holds.
        const std::string probed =
            ShellOutput("ffprobe -v error -show_entries "
                        "format_tags=title,track,date:stream_tags=title,track,tracknumber,date "
                        "-of default=noprint_wrappers=1 " +
                        Quoted(c.file.string()));
        EXPECT_THAT(probed, testing::ContainsRegex(std::string("(title|TITLE)=") + c.title));
        EXPECT_THAT(probed, testing::ContainsRegex("(track|TRACKNUMBER)=" + std::to_string(c.track)));
        EXPECT_THAT(probed, testing::ContainsRegex("(date|DATE)=" + std::to_string(c.year)));

        const CSoundFileMetaData record(Spec(c.file), 0);
        EXPECT_EQ(Text(record.title), c.title);
        EXPECT_TRUE(record.hasTrackNumber);
        EXPECT_EQ(record.trackNumber, c.track);
        EXPECT_EQ(record.year, c.year);
        const std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(c.file), kSoundModeCD);
        EXPECT_EQ(Text(reader->GetTrackTitle()), c.title);
        if (c.cover) {
            // The front cover, byte for byte, where mutagen finds it.
            EXPECT_EQ(record.pictureKind, kTagPicturePNG);
            EXPECT_EQ(record.pictureData, ReadBytes(*c.cover));
            const std::string script =
                c.file.extension() == ".flac"
                    ? "import sys, hashlib\nfrom mutagen.flac import FLAC\n"
                      "print(*[hashlib.sha1(p.data).hexdigest() for p in FLAC(sys.argv[1]).pictures if "
                      "p.type == 3])"
                    : "import sys, base64, hashlib\nfrom mutagen.oggvorbis import OggVorbis\n"
                      "from mutagen.flac import Picture\n"
                      "print(*[hashlib.sha1(Picture(base64.b64decode(v)).data).hexdigest() for v in "
                      "OggVorbis(sys.argv[1])['metadata_block_picture']])";
            EXPECT_EQ(Mutagen(script, c.file.string()),
                      ShellOutput("sha1sum < " + Quoted(c.cover->string()) + " | cut -c1-40"));
        }
    }
    // A file that tells no number has none to show.
    const CSoundFileMetaData plain(Spec(Made("plain.flac", "flac -s -f -T TITLE=Plain -o OUT IN")), 0);
    EXPECT_FALSE(plain.hasTrackNumber);
    EXPECT_EQ(plain.year, 0u);
}

// Tags that ffprobe and mutagen read and that were missed: an ID3v1.1 tag's year, track and genre, as
// lame writes them alone; Opus comments, which follow the magic "OpusTags" where Vorbis has its own; and
// the NAME, AUTH and ANNO chunks that ffmpeg writes into an AIFF file.
TEST(MetaData, OldTagsOpusCommentsAndAIFFTextChunksAreRead)
{
    const std::filesystem::path v1 =
        Made("v1only.mp3", "lame --silent --id3v1-only --tt 'Old Song' --ta 'Old Band' --tl 'Old Album' "
                           "--ty 1987 --tn 7 --tg Jazz IN OUT");
    const std::filesystem::path opus =
        Made("commented.opus", "ffmpeg -v error -y -i IN -c:a libopus -b:a 64k -metadata title='Opus Title' "
                               "-metadata artist='Opus Artist' -metadata album='Opus Album' OUT");
    const std::filesystem::path aiff =
        Made("chunks.aiff", "ffmpeg -v error -y -i IN -metadata title='Aiff Name' -metadata "
                            "author='Aiff Author' -metadata comment='A note' OUT");
    const struct {
        const std::filesystem::path& file;
        const char* title;
        const char* artist;
        const char* third;  // the album, or for AIFF the annotation
    } cases[] = {
        {v1, "Old Song", "Old Band", "Old Album"},
        {opus, "Opus Title", "Opus Artist", "Opus Album"},
        {aiff, "Aiff Name", "Aiff Author", "A note"},
    };
    for (const auto& c : cases) {
        // What ffprobe reads is what was meant.
        EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries format_tags=title:stream_tags=title "
                              "-of default=nw=1:nk=1 " +
                              Quoted(c.file.string()) + " | head -1"),
                  std::string(c.title) + "\n")
            << c.file.filename();
        const CSoundFileMetaData record(Spec(c.file), 0);
        EXPECT_EQ(Text(record.title), c.title) << c.file.filename();
        EXPECT_EQ(Text(record.artist), c.artist) << c.file.filename();
        EXPECT_EQ(Text(&c.file == &aiff ? record.comment : record.album), c.third) << c.file.filename();
    }
    const CSoundFileMetaData old(Spec(v1), 0);
    EXPECT_EQ(old.year, 1987u);
    EXPECT_TRUE(old.hasTrackNumber);
    EXPECT_EQ(old.trackNumber, 7u);
    EXPECT_EQ(Text(old.genre), "Jazz");
}

// Each kind of tag reads back as the outside tools read the file: a field given twice in Vorbis
// comments (FLAC or Ogg) is both values, joined as ffprobe joins them; a QuickTime movie's title that
// ffmpeg wrote in UTF-8 is that text, not its bytes taken for UTF-16; and APEv2 tags, which mutagen
// writes at the end of an MP3 file (and ffprobe does not read there), are read as mutagen reads them.
TEST(MetaData, EachKindOfTagReadsBackAsTheOutsideToolsReadIt)
{
    const std::string readAPE = "import sys\nfrom mutagen.apev2 import APEv2\nt = APEv2(sys.argv[1])\n"
                                "print(t['Title'])\nprint(t['Artist'], end='')\n";
    const struct {
        std::filesystem::path file;
        bool mutagenReads;  // else ffprobe
    } rows[] = {
        {Made("twice.flac",
              "flac -s -f -T TITLE=Both -T ARTIST=Alpha -T ARTIST=Beta -T ALBUM=Pair -o OUT IN"),
         false},
        {Made("twice.ogg",
              "oggenc -Q -t Both -a Alpha -l Pair -o OUT IN && vorbiscomment -a -t ARTIST=Beta OUT"),
         false},
        {Made("titled.mov",
              "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=10 -i IN -t 1 -c:v mjpeg "
              "-c:a pcm_s16be -metadata title='Movie Tïtle' -metadata artist='Studio Ärt' OUT"),
         false},
        {Made("ape.mp3", "lame --silent -b 128 IN OUT"), true},
    };
    Mutagen("import sys\nfrom mutagen.apev2 import APEv2\nt = APEv2()\nt['Title'] = 'Ape Tïtle'\n"
            "t['Artist'] = 'Ape Band'\nt['Album'] = 'Ape Album'\nt.save(sys.argv[1])\n",
            rows[3].file.string());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file.filename().string());
        const auto probed = [&](const char* key) {
            return ShellOutput(std::string("ffprobe -v error -show_entries format_tags=") + key +
                               ":stream_tags=" + key + " -of default=nw=1:nk=1 " + Quoted(row.file.string()) +
                               " | head -1 | tr -d '\\n'");
        };
        std::string title, artist;
        if (row.mutagenReads) {
            const std::string read = Mutagen(readAPE, row.file.string());
            title = read.substr(0, read.find('\n'));
            artist = read.substr(read.find('\n') + 1);
        } else {
            title = probed("title");
            artist = probed("artist");
        }
        ASSERT_FALSE(title.empty() || artist.empty()) << "the outside tool reads no tags";
        // The record of the file's tags, and the reader that lists it as a song.
        const CSoundFileMetaData record(Spec(row.file), 0);
        EXPECT_EQ(Text(record.title), title);
        EXPECT_EQ(Text(record.artist), artist);
        const std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(row.file), kSoundModeCD);
        EXPECT_EQ(Text(reader->GetTrackTitle()), title);
        EXPECT_EQ(Text(reader->GetTrackArtist()), artist);
    }
}
