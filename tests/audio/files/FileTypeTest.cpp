/*
 * Checks how audio files are told apart: by the open dialog's filter, by the MP3 test, by the type
 * lookup and by the factory that picks a reader. The first three tests feed on small files from
 * Made, mostly filler behind a chosen name, type code and opening bytes, so that one clue at a
 * time settles the answer. The last opens real encodings and then looks at what was logged on the
 * way.
 */
#include "SoxFiles.h"

#include "audio/files/CSoundFile.h"
#include "audio/files/SoundMode.h"
#include "audio/files/UMP3.h"
#include "audio/files/USoundFile.h"
#include "core/types/UFSSpec.h"
#include "support/LogFile.h"

#include <gmock/gmock.h>

namespace {

// A file of `size` bytes starting with `head`, with the type code given (0: none).
TFSSpec Made(const TempFolder& folder, const std::string& name, size_t size, std::vector<uint8_t> head = {},
             const char* type = nullptr)
{
    // Pads with 0x20 and never shortens here: a 4-byte head and size 4096 give 4 + 4092 bytes. The
    // next resize only cuts, for a head longer than size.
    head.resize(std::max(size, head.size()), 0x20);
    head.resize(size);
    WriteBytes(folder / name, head);
    if (type)
        UFSSpec::SetCreatorAndType(Spec(folder / name), TypeCode("test"), TypeCode(type));
    return Spec(folder / name);
}

const std::vector<uint8_t> kLayerIIIHeader = {0xFF, 0xFB, 0x90, 0x64};
// Differs from the Layer III header in the second byte alone, so "framed" and "layer2" below part
// on that byte.
const std::vector<uint8_t> kLayerIIHeader = {0xFF, 0xFD, 0x90, 0x64};

TEST(AudioFileTypes, TheFilterDecidesByTypeThenNameThenContent)
{
    TempFolder folder;
    CAudioFileFilter filter;
    const auto accepted = [&](const TFSSpec& file) {
        FInfo info;
        UFSSpec::GetFinderInfo(file, info);
        return filter.FileAccepted(file, info);
    };
    // The files are all written while this array is built, into one folder, so each case needs its
    // own name.
    const struct {
        TFSSpec file;
        bool accepted;
    } cases[] = {
        {Made(folder, "program.aiff", 10, {}, "APPL"), false},  // the type decides first
        {Made(folder, "SONG.AIFF", 10), true},
        {Made(folder, "left (L)", 10), true},
        {Made(folder, "Track.Flac", 10), true},
        {Made(folder, "frames.txt", 5000, kLayerIIIHeader, "MPEG"), false},  // ".txt" before the MP3 test
        {Made(folder, "odd.m2a", 10, {}, "zzzz"), true},
        {Made(folder, "typed", 10, {}, "WAVE"), true},
        {Made(folder, "mpeg-typed", 10, {}, "MPG "), true},
        {Made(folder, "notes", 5000), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accepted(c.file), c.accepted) << c.file.GetName().Ref().toStdString();
}

TEST(AudioFileTypes, MP3FilesByNameTypeAndFirstBytes)
{
    TempFolder folder;
    // "short" and "framed" pin the size limit, 4095 against 4096 bytes with equal head and type;
    // "untyped" shows that a frame header without a type code is not enough.
    const struct {
        TFSSpec file;
        bool mp3;
    } cases[] = {
        {Made(folder, "tiny.MP3", 100), true},  // the suffix alone
        {Made(folder, "short", 4095, kLayerIIIHeader, "MPEG"), false},
        {Made(folder, "framed", 4096, kLayerIIIHeader, "MPEG"), true},
        {Made(folder, "layer2", 4096, kLayerIIHeader, "MPEG"), false},
        {Made(folder, "tagged", 5000, {'I', 'D', '3', 0xFF}, "PLAY"), true},
        {Made(folder, "untyped", 5000, kLayerIIIHeader), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UMP3::IsMP3File(c.file, 0xFFFFFFFF), c.mp3) << c.file.GetName().Ref().toStdString();
}

TEST(AudioFileTypes, AnUntypedFileGetsATypeFromItsNameAndContent)
{
    TempFolder folder;
    const std::filesystem::path aiff = SoxFiles::Shared().Make("s16.aiff", "-b 16 -e signed");
    std::filesystem::copy_file(aiff, folder / "untyped.aif");
    EXPECT_EQ(USoundFile::GetFileType(Spec(folder / "untyped.aif")), TypeCode("AIFF"));
    // The name alone earns no type: filler behind a matching suffix gives 0.
    EXPECT_EQ(USoundFile::GetFileType(Made(folder, "fake.aif", 5000)), 0u);
    EXPECT_EQ(USoundFile::GetFileType(Made(folder, "other.wav", 5000)), 0u);
    // A type already set comes back as it is, though ten filler bytes are no sound file.
    EXPECT_EQ(USoundFile::GetFileType(Made(folder, "kept.aif", 10, {}, "Sd2f")), TypeCode("Sd2f"));
}

// The factory asks every reader in turn whether a file is its kind: the readers that answer "no" log
// nothing, so a log read after a failure is not buried under the answers of every song opened.
TEST(AudioFileTypes, TheReadersThatAnswerNoLogNothing)
{
    SoxFiles& sox = SoxFiles::Shared();
    const LogFile log;
    for (const std::filesystem::path& file :
         {sox.Make("kinds.flac", "-b 16"), sox.Make("kinds.ogg", "-C 3"), sox.Make("kinds.wav", "-b 16"),
          sox.Make("kinds.aiff", "-b 16"), sox.Encoded("kinds.mp3", "-c:a libmp3lame")}) {
        SCOPED_TRACE(file.filename().string());
        const std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
        // Shows that a reader did take the file, so a quiet log can't come from an open that found
        // nothing.
        EXPECT_GT(reader->GetSoundDataLength(), 0);
    }
    EXPECT_THAT(log.Text(), testing::Not(testing::HasSubstr("caught at")));
}

}  // namespace
