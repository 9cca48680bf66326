#include "support/ErrorOf.h"
#include "support/TestFiles.h"

#include "audio/items/CSoundItem.h"
#include "audio/items/ISoundItemFileFinder.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"

#include <gmock/gmock.h>

namespace {

TFSSpec SpecOf(const std::filesystem::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// The window layer's part: a file id the test knows where to, and the file a user would pick.
class FakeFinder : public ISoundItemFileFinder {
public:
    FakeFinder() { fBefore = CSoundItem::SetFileFinder(this); }
    ~FakeFinder() override { CSoundItem::SetFileFinder(fBefore); }

    std::optional<TFSSpec> ResolveFileID(const MissingSoundFile& missing) override
    {
        fStamps.push_back(missing.stamp);
        if (missing.fileID == fKnownID && fResolved)
            return fResolved;
        return std::nullopt;
    }
    bool AskUserToLocate(const MissingSoundFile& missing, uint32_t, TFSSpec& chosen) override
    {
        fAsked.push_back(missing.GetName().UTF8());
        if (!fChosen)
            return false;
        chosen = *fChosen;
        return true;
    }
    bool AskUserForFile(TFSSpec& chosen, uint32_t) override
    {
        if (fChosen)
            chosen = *fChosen;
        return fChosen.has_value();
    }

    uint32_t fKnownID = 0;
    std::optional<TFSSpec> fResolved;
    std::optional<TFSSpec> fChosen;
    std::vector<std::string> fAsked;
    std::vector<std::optional<FileStamp>> fStamps;  // what each look by id was given

private:
    ISoundItemFileFinder* fBefore = nullptr;
};

TEST(MovedFiles, AFileThatMovedIsFoundByItsIdOrByTheUser)
{
    TempFolder folder;
    const std::filesystem::path place = folder / "Song.aif";
    WriteText(place, "sound");
    FakeFinder finder;

    CBigFile file;
    file.Specify(SpecOf(place));
    int32_t id = 0;
    std::optional<FileStamp> stamp;
    EXPECT_FALSE(CSoundItem::ReopenOneSoundItemFile(file, &id, &stamp, 0));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_NE(id, 0);
    EXPECT_EQ(id, CSoundItem::GetOneSoundItemFileID(file));
    // Open already: nothing to do.
    EXPECT_FALSE(CSoundItem::ReopenOneSoundItemFile(file, &id, &stamp, 0));
    file.Close();

    // Moved while the project was closed: its id leads to it.
    std::filesystem::create_directory(folder / "Later");
    std::filesystem::rename(place, folder / "Later" / "Song.aif");
    finder.fKnownID = uint32_t(id);
    finder.fResolved = SpecOf(folder / "Later" / "Song.aif");
    EXPECT_TRUE(CSoundItem::ReopenOneSoundItemFile(file, &id, &stamp, 0));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetFSSpec().GetName().UTF8(), "Song.aif");
    EXPECT_TRUE(finder.fAsked.empty());
    // The look by id was given the size and date the file had when it was last open: the file that
    // holds the id is taken only when it kept them.
    ASSERT_EQ(finder.fStamps.size(), 1u);
    ASSERT_TRUE(finder.fStamps.front().has_value());
    EXPECT_EQ(finder.fStamps.front()->size, 5);
    EXPECT_EQ(finder.fStamps.front(), FileStamp::Of((folder / "Later" / "Song.aif").string()));
    file.Close();

    // Renamed as well: the user is asked, and finds it.
    std::filesystem::rename(folder / "Later" / "Song.aif", folder / "Later" / "Renamed.aif");
    finder.fChosen = SpecOf(folder / "Later" / "Renamed.aif");
    EXPECT_TRUE(CSoundItem::ReopenOneSoundItemFile(file, &id, &stamp, 0));
    EXPECT_THAT(finder.fAsked, testing::ElementsAre("Song.aif"));
    EXPECT_EQ(file.GetFSSpec().GetName().UTF8(), "Renamed.aif");
    file.Close();

    // Gone, and the user finds nothing: a failure the user has seen.
    std::filesystem::remove(folder / "Later" / "Renamed.aif");
    finder.fChosen.reset();
    EXPECT_EQ(ErrorOf([&] { CSoundItem::ReopenOneSoundItemFile(file, &id, &stamp, 0); }), 1);
    EXPECT_FALSE(file.IsOpen());
}

TEST(MovedFiles, AFileOfAnotherTypeIsRefused)
{
    TempFolder folder;
    const std::filesystem::path place = folder / "Take.wav";
    WriteText(place, "sound");
    UFSSpec::SetCreatorAndType(SpecOf(place), 0, platform::FourCharCode("WAVE"));
    CBigFile file;
    file.Specify(SpecOf(place));
    EXPECT_EQ(CSoundItem::GetOneSoundItemFileType(file), platform::FourCharCode("WAVE"));
    int32_t id = 0;
    std::optional<FileStamp> stamp;
    EXPECT_EQ(ErrorOf([&] {
                  CSoundItem::ReopenOneSoundItemFile(file, &id, &stamp, platform::FourCharCode("AIFF"));
              }),
              CSoundItem::kErrWrongFileType);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(CSoundItem::ReopenOneSoundItemFile(file, &id, &stamp, platform::FourCharCode("WAVE")));
}

}  // namespace
