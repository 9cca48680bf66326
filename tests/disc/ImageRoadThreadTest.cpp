/*
 * Writes a small video DVD to an image file and checks the result with outside readers, through
 * the write thread and by calling the disc directly. Each test starts from a fresh copy of the
 * test disc, handed to the disc object in SetUp, so a test may delete source files. The image is
 * reached by two roads: the recorder's CreateDiscImage, or a recorder given a target and made
 * current before the disc writes. Failing writes must leave an older image untouched and nothing
 * else beside it. Window notices go through one global pointer, which the tests put back
 * afterwards.
 */
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "disc/CDVDDisc.h"
#include "recording/CChunk.h"
#include "recording/CDemoRecorder.h"
#include "recording/CDiscWriteThread.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/dvd/TestDisc.h"

#include <gtest/gtest.h>
#include <regex>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so only sorted lists can be
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

// What the write told the window layer.
class CRecordedNotices : public IWriteNotices {
public:
    // Eject is what the disc also answers without a window layer, so a test that must see this
    // call being used overrides it with another answer.
    EDiscWrittenResult DoDiscWrittenDialog(int32_t, const TCFString&, bool) override
    {
        return kDiscWrittenEject;
    }
    void PostWriteResult(int32_t code, const TCFString& discName, const TCFString&,
                         const platform::SourceLocation&) override
    {
        fCodes.push_back(code);
        fNames.push_back(discName.UTF8());
    }
    void ReportVerifyMismatch(int64_t) override {}
    std::vector<int32_t> fCodes;
    std::vector<std::string> fNames;
};

class DiscImageThread : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        fRing = std::make_unique<CDiscChunks>(16, 4);
        // Works on a copy, because some tests remove a VOB from it.
        fs::copy(TestDisc(), fSource, fs::copy_options::recursive);
        fDisc.AddTrack(fDisc.CreateNewDataTrack(), 1);
        const TFSSpec folder = Spec(fSource);
        // The disc is given the folder that holds VIDEO_TS, not VIDEO_TS itself, and it takes its
        // file list now. Files that a test deletes later are therefore still expected by the
        // write.
        fDisc.ChooseData(&folder, nullptr);
    }

    // The order of these members matters: both paths are built from fFolder, so it has to come
    // first. Destruction runs backwards, so the recorder and the disc are gone before the chunks
    // and the folder.
    TempFolder fFolder;
    fs::path fSource = fFolder / "Movie";
    fs::path fTarget = fFolder / "movie.iso";
    std::unique_ptr<CDiscChunks> fRing;
    CDVDDisc fDisc{kDiscTypeDVDFromVideoTS};
    CImageFileRecorder fRecorder{true};
};

}  // namespace

TEST_F(DiscImageThread, AVideoDiscBecomesAnImageThatISOAndUDFReadersAccept)
{
    DiskImageOptions options;
    options.fVerify = true;
    ASSERT_EQ(fRecorder.CreateDiscImage(&fDisc, nullptr, Spec(fTarget), options), 0);
    // CalcDiscSize counts sectors of 2048 bytes, so a disc of 1000 sectors must give a file of
    // exactly 2,048,000 bytes, with no header or trailer.
    EXPECT_EQ(int64_t(fs::file_size(fTarget)), fDisc.CalcDiscSize(true, true) * 2048);

    EXPECT_EQ(Shell("udfinfo " + Quoted(fTarget.string())).status, 0);
    EXPECT_EQ(Shell("isoinfo -d -i " + Quoted(fTarget.string())).status, 0);
    // The error output is merged in, so the title line is found whichever of the two streams
    // carries it.
    EXPECT_NE(ShellOutput("lsdvd " + Quoted(fTarget.string()) + " 2>&1").find("Title: 01"),
              std::string::npos);
    // The -t switch binds 7z to one file system at a time. Without it 7z would choose one by
    // itself, and a fault in the other would go unseen.
    for (const char* type : {"iso", "udf"}) {
        const fs::path out = fFolder / type;
        ShellOutput("7z x -y -t" + std::string(type) + " -o" + Quoted(out.string()) + " " +
                    Quoted(fTarget.string()) + " >/dev/null");
        const fs::path videoTS = fSource / "VIDEO_TS";
        EXPECT_EQ(Names(out / "VIDEO_TS"), Names(videoTS)) << type;
        for (const std::string& name : Names(videoTS))
            EXPECT_TRUE(ReadBytes(out / "VIDEO_TS" / name) == ReadBytes(videoTS / name))
                << type << " " << name;
    }
}

TEST_F(DiscImageThread, TheDiscWritesThroughTheWriteThreadAndPostsItsNotice)
{
    CRecordedNotices notices;
    // The notices object lives on this stack frame, so the former pointer is kept and put back
    // before the test returns.
    IWriteNotices* previous = SetWriteNotices(&notices);
    DiskImageOptions imageOptions;
    fRecorder.SetTarget(Spec(fTarget), imageOptions);
    fDisc.SetDiscName(TCFString("Sommerfilm \u00e9t\u00e9"));
    {
        // The write takes its recorder from this scope rather than from an argument; without a
        // current one, Write returns kErrNoRecorder.
        StCurrentRecorder current(&fRecorder);
        tWriteOptions options;
        options.fVerify = true;
        EXPECT_EQ(CDiscWriteThread::WriteDisc(&fDisc, options), 0);
    }
    SetWriteNotices(previous);
    // Comparing the whole list checks the count as well: a second notice would give {0, 0} and
    // fail.
    EXPECT_EQ(notices.fCodes, std::vector<int32_t>{0}) << "one notice, of success";
    EXPECT_EQ(notices.fNames, std::vector<std::string>{"Sommerfilm \u00e9t\u00e9"}) << "naming the disc";
    EXPECT_EQ(int64_t(fs::file_size(fTarget)), fDisc.CalcDiscSize(true, true) * 2048);
}

TEST_F(DiscImageThread, ASourceThatIsGoneReportsItselfAndKeepsTheOldImage)
{
    WriteText(fTarget, "the image that was there before");
    fs::remove(fSource / "VIDEO_TS" / "VTS_01_1.VOB");
    DiskImageOptions options;
    EXPECT_NE(fRecorder.CreateDiscImage(&fDisc, nullptr, Spec(fTarget), options), 0);
    EXPECT_EQ(ReadText(fTarget), "the image that was there before");
    // The listing would show a temporary file left behind by the failed write.
    EXPECT_EQ(Names(fFolder.Path()), (std::vector<std::string>{"Movie", "movie.iso"}));
}

// A title VOB of dvdauthor's disc taken away after the disc took it: the write fails on its own thread, and
// the failure raised again on the waiting side keeps the file and line that raised it there, with its words,
// so that the alert can name that place.
TEST_F(DiscImageThread, AWriteThatFailsOnItsThreadHandsOnThePlaceThatRaisedTheFailure)
{
    WriteText(fTarget, "the image that was there before");
    const fs::path vob = fSource / "VIDEO_TS" / "VTS_01_1.VOB";
    // The status of rm proves that the file was there to remove; otherwise the write could succeed
    // for want of any damage.
    ASSERT_EQ(Shell("rm " + Quoted(vob.string())).status, 0);
    // Stands outside the block of the write, because the failure is raised from it again after the
    // write has returned.
    const StWriteFailureText failureText;
    fRecorder.SetTarget(Spec(fTarget), DiskImageOptions());
    int32_t result = 0;
    {
        StCurrentRecorder current(&fRecorder);
        tWriteOptions options;
        result = CDiscWriteThread::WriteDisc(&fDisc, options);
    }
    ASSERT_NE(result, 0);
    // Does not match the pattern below, so a Throw that returns without raising anything fails the
    // test too.
    std::string place = "nothing raised";
    TCFString words;
    try {
        failureText.Throw(result);
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), result);
        place = failure.GetPlace();
        words = failure.GetErrorString();
    }
    EXPECT_FALSE(words.IsEmpty()) << "the failure's words come along";
    // Wants a relative path with at least one folder, then the line number and a space. For
    // example "disc/Name.cpp:120 " matches, while a path that starts with a slash does not. Folder
    // and file names may hold only letters and underscores.
    EXPECT_TRUE(std::regex_search(place, std::regex(R"(^[a-z_]+(/[A-Za-z_]+)+\.(cpp|h):[0-9]+ )"))) << place;
    // Neither where the write thread handed its code on, nor where the waiting side raised it again.
    EXPECT_EQ(place.find("CDiscWriteThread.cpp"), std::string::npos) << place;
    EXPECT_EQ(place.find("ImageRoadThreadTest.cpp"), std::string::npos) << place;
    EXPECT_EQ(ReadText(fTarget), "the image that was there before");
    EXPECT_EQ(Names(fFolder.Path()), (std::vector<std::string>{"Movie", "movie.iso"}));
}

TEST_F(DiscImageThread, WriteRunsOnTheCurrentRecorderAndCountsTheSectors)
{
    class CCountingProgress : public CProgressIndicator {
    public:
        void SetTotalToDo(int64_t total) override { fTotal = total; }
        int64_t fTotal = 0;
    };
    // No recorder is current yet, so the write has to refuse before any target is touched.
    EXPECT_EQ(fDisc.Write(nullptr, true), kErrNoRecorder);
    DiskImageOptions options;
    fRecorder.SetTarget(Spec(fTarget), options);
    StCurrentRecorder current(&fRecorder);
    // Write is called here without the write thread, so the test itself makes the calls that frame
    // it: prepare before, done after.
    fDisc.PrepareToWrite(nullptr);
    CCountingProgress progress;
    EXPECT_EQ(fDisc.Write(&progress, true), 0);
    fDisc.DoneWriting();
    // The total announced to the progress is in sectors, not bytes, hence the factor of 2048 in
    // the next check.
    EXPECT_EQ(progress.fTotal, fDisc.CalcDiscSize(true, true));
    EXPECT_EQ(int64_t(fs::file_size(fTarget)), progress.fTotal * 2048);
}

TEST_F(DiscImageThread, TheSameDiscWrittenAgainGivesTheSameBytes)
{
    // The volume's date is the only thing that may differ between two layouts.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    DiskImageOptions options;
    ASSERT_EQ(fRecorder.CreateDiscImage(&fDisc, nullptr, Spec(fTarget), options), 0);
    // The same disc object is laid out anew, so the comparison also catches state left over from
    // the first write.
    fDisc.PrepareToWriteAgain(nullptr);
    const fs::path second = fFolder / "again.iso";
    ASSERT_EQ(fRecorder.CreateDiscImage(&fDisc, nullptr, Spec(second), options), 0);
    EXPECT_TRUE(ReadBytes(fTarget) == ReadBytes(second));
    // The environment belongs to the whole process, so the fixed date would otherwise reach tests
    // that run later.
    unsetenv("SOURCE_DATE_EPOCH");
}

TEST_F(DiscImageThread, TheDiscWrittenDialogAnswersThroughTheWindowLayer)
{
    EXPECT_EQ(fDisc.DoDiscWrittenDLOG(kAfterWritingMount, "done", true, {}, {}), kDiscWrittenMount)
        << "without a window layer the after-writing option decides";
    EXPECT_EQ(fDisc.DoDiscWrittenDLOG(kAfterWritingAsk, "done", true, {}, {}), kDiscWrittenEject);
    // Answers with something the disc does not choose by itself, so that getting it back proves
    // the dialog was asked.
    class CVerifyingNotices : public CRecordedNotices {
    public:
        EDiscWrittenResult DoDiscWrittenDialog(int32_t, const TCFString&, bool) override
        {
            return kDiscWrittenVerify;
        }
    } notices;
    IWriteNotices* previous = SetWriteNotices(&notices);
    EXPECT_EQ(fDisc.DoDiscWrittenDLOG(kAfterWritingAsk, "done", true, {}, {}), kDiscWrittenVerify);
    // The dialog still says verify, but with the third argument false that answer is turned into
    // eject.
    EXPECT_EQ(fDisc.DoDiscWrittenDLOG(kAfterWritingAsk, "done", false, {}, {}), kDiscWrittenEject)
        << "no verification where the medium cannot be read back";
    SetWriteNotices(previous);
}
