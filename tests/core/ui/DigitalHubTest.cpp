#include "core/ui/UDigitalHub.h"
#include "platform/Errors.h"

#include <gmock/gmock.h>

#include <map>

namespace {

// The user's defaults, counting every write.
class FakeDefaults : public IContentDefaults {
public:
    FakeDefaults() : fBefore(SetContentDefaults(this)) {}
    ~FakeDefaults() override { SetContentDefaults(fBefore); }
    std::optional<std::string> DefaultFor(const std::string& type) override
    {
        const auto found = fDefaults.find(type);
        return found == fDefaults.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    int32_t SetDefault(const std::string& type, const std::string& entry) override
    {
        ++fWrites;
        fDefaults[type] = entry;
        return 0;
    }
    std::map<std::string, std::string> fDefaults;
    int fWrites = 0;

private:
    IContentDefaults* fBefore = nullptr;
};

}  // namespace

TEST(DigitalHub, KeepingVideoDVDsQuietNeverTouchesTheUsersSetting)
{
    FakeDefaults defaults;
    defaults.fDefaults["x-content/video-dvd"] = "player.desktop";
    // What the program does at start; a crash after this leaves the user's setting as it was.
    UVeskoDigitalHub::SaveUserDefault(UVeskoDigitalHub::kVideoDVD);
    UVeskoDigitalHub::SetToIgnore(UVeskoDigitalHub::kVideoDVD);
    EXPECT_TRUE(UVeskoDigitalHub::IsIgnoring(UVeskoDigitalHub::kVideoDVD));
    EXPECT_EQ(UVeskoDigitalHub::SavedUserDefault(UVeskoDigitalHub::kVideoDVD), "player.desktop");
    EXPECT_EQ(defaults.fWrites, 0);
    EXPECT_EQ(defaults.fDefaults["x-content/video-dvd"], "player.desktop");
    UVeskoDigitalHub::RestoreUserDefault(UVeskoDigitalHub::kVideoDVD);
    EXPECT_FALSE(UVeskoDigitalHub::IsIgnoring(UVeskoDigitalHub::kVideoDVD));
    EXPECT_EQ(defaults.fWrites, 0);
}

TEST(DigitalHub, TheUsersRequestMakesTheProgramTheBlankDiscHandler)
{
    FakeDefaults defaults;
    EXPECT_FALSE(UVeskoDigitalHub::IsVeskoTheDefaultDVDHandler());
    EXPECT_EQ(UVeskoDigitalHub::SetVeskoAsDefaultDVDHandler(), 0);
    EXPECT_EQ(defaults.fDefaults["x-content/blank-dvd"], UVeskoDigitalHub::DesktopEntry());
    EXPECT_TRUE(UVeskoDigitalHub::IsVeskoTheDefaultDVDHandler());
    EXPECT_FALSE(UVeskoDigitalHub::IsVeskoTheDefaultCDHandler());
    EXPECT_EQ(defaults.fWrites, 1);
}

TEST(DigitalHub, TheDesktopKeepsNoBlankDiscHandler)
{
    EXPECT_EQ(UVeskoDigitalHub::SetVeskoAsDefaultCDHandler(), kErrUnimplemented);
    EXPECT_FALSE(UVeskoDigitalHub::IsVeskoTheDefaultCDHandler());
}
