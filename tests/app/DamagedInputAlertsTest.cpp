// What a user brings that the program cannot use reaches the error alert in words that say what is wrong
// and with which file, the place that found it in the log, and never as a caller's mistake ("A
// parameter was not valid"): a damaged compressed disc image, a file that is no MPEG stream for a Video
// CD track, and a title of more chapters than a DVD title holds.
#include "AppFixture.h"

#include "app/CVeskoApp.h"
#include "authoring/nav/CDVDTitleInfo.h"
#include "authoring/nav/CXPGCI.h"
#include "disc/CDataMPEG.h"
#include "disc/UDiscImage.h"
#include "framework/app/CApplication.h"
#include "platform/Errors.h"
#include "support/LogFile.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

TFSSpec Spec(const std::filesystem::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

}  // namespace

// Each alert names the file and what is wrong with it; where in the program it was found goes to the log,
// which the alert's details point to.
TEST(DamagedInputAlerts, EachSaysWhatIsWrongWithWhichFileAndTheLogWhereItWasFound)
{
    StartedApp<CVeskoApp> app;
    const LogFile log;
    TempFolder folder;
    std::vector<uint8_t> image(8192, 0);
    std::memcpy(&image[image.size() - 512], "koly", 4);
    WriteBytes(folder / "Holiday.dmg", image);
    WriteText(folder / "notes.mpg", "These are notes, not a movie.\n");

    struct Case {
        const char* what;
        std::function<void()> action;
        int32_t code;
        const char* says;
        const char* place;
    };
    const std::vector<Case> cases{
        {"a damaged compressed image",
         [&] {
             tDiscImageDescription description;
             UDiscImage::DetectDiscImageType(Spec(folder / "Holiday.dmg"), description);
         },
         // The image's reader answers in words and a code; the place is where the disc met them.
         kErrFileDamaged, "\u201CHoliday.dmg\u201D is damaged: its trailer", "UDiscImage.cpp"},
        {"a Video CD track of no MPEG stream",
         [&] {
             CDataMPEG track;
             const TFSSpec file = Spec(folder / "notes.mpg");
             track.UseFSSpec(&file, nullptr);
         },
         kErrBadFileFormat, "\u201Cnotes.mpg\u201D is not an MPEG program or video stream", "CDataMPEG.cpp"},
        {"a title of 120 chapters",
         [&] {
             CDVDTitleInfo title;
             title.name = TCFString("Long Walk");
             title.frameRate = 25.0;
             title.vobIdCount = 1;
             for (uint32_t n = 0; n < 120; ++n) {
                 CDVDChapterInfo chapter;
                 chapter.firstSector = n * 100;
                 chapter.lastSector = chapter.firstSector + 99;
                 chapter.lastVOBUSector = chapter.firstSector;
                 chapter.duration = 90000 * 60;
                 chapter.vobCellId = 1u << 16 | (n + 1);
                 title.chapters.push_back(chapter);
             }
             DVDUnitNS::PGCI chain(nullptr);
             CXPGCI(chain, title, CXPGCI::kTitle, 1, false).CreatePGCIForTitle(1, 1, 1, 0);
         },
         kErrFormatLimit, "\u201CLong Walk\u201D would have 120 chapters", "CXPGCI.cpp"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        AlertsSeen alerts;
        int32_t code = 0;
        try {
            test.action();
        } catch (const LException& failure) {
            code = failure.GetErrorCode();
            ReportHandlerException(std::current_exception());
        }
        EXPECT_EQ(code, test.code);
        ASSERT_EQ(alerts.fTexts.size(), 1u);
        const QString told = alerts.fTexts.front() + u' ' + alerts.fExplanations.front();
        EXPECT_TRUE(told.contains(QString::fromUtf8(test.says))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("parameter"))) << told.toStdString();
        const QString details = alerts.fDetails.front();
        EXPECT_TRUE(details.contains(QString::fromStdString(log.Path().string()))) << details.toStdString();
        EXPECT_FALSE(details.contains(QString::fromUtf8(test.place))) << details.toStdString();
        EXPECT_THAT(log.Text(),
                    testing::ContainsRegex(std::string("failure shown: .*raised at [^ ]*") + test.place));
    }
}
