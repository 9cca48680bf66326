/*
 * Exercises the update window and the settings behind the automatic check, with offers built by
 * hand instead of fetched. The window's opener is replaced by one that records addresses, and its
 * controls are found by object name. The settings tests write through UUpdateSettings and read the
 * result back, in one case through CVeskoPrefs too, so each sets the values it relies on first.
 */
#include "app/CUpdateWindow.h"

#include "core/prefs/CPreferences.h"
#include "core/prefs/CVeskoPrefs.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

tUpdateOffer Offer(const char* url)
{
    tUpdateOffer offer;
    offer.result = tUpdateOffer::Result::kNewer;
    offer.version = "2.0";
    offer.header = "Quilvar 2.0 is available";
    offer.description = "Copies shrink faster and Disc Info shows more.";
    offer.browserURL = QUrl(url);
    return offer;
}

TEST(UpdateWindow, MoreInfoOpensOnlyAWebPage)
{
    CUpdateWindow window;
    QList<QUrl> opened;
    window.SetOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    auto* more = window.findChild<QPushButton*>("More");
    window.Show(Offer("https://example.org/quilvar"));
    // The picture is taken before the click, which hides the window, and only if the variable
    // names a folder.
    if (const char* folder = getenv("DISPLAY_SCREENSHOTS"))
        window.grab().save(QString::fromUtf8(folder) + "/update-window.png");
    ASSERT_TRUE(more->isEnabled());
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/quilvar")});
    EXPECT_FALSE(window.isVisible());

    // The same window is shown again for each address. The button is disabled, so the clicks do
    // nothing and the list keeps its one entry from above.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", ""}) {
        window.Show(Offer(url));
        EXPECT_FALSE(more->isEnabled()) << url;
        QTest::mouseClick(more, Qt::LeftButton);
    }
    EXPECT_EQ(opened.size(), 1);
}

TEST(UpdateWindow, TheCheckBoxStoresTheAutomaticCheck)
{
    UUpdateSettings::SetAutoUpdate(true);
    CUpdateWindow window;
    window.Show(Offer("http://example.org/"));
    auto* box = window.findChild<QAbstractButton*>("Chec");
    ASSERT_TRUE(box->isChecked());
    // Each click is stored at once, without closing the window: first off, then on again.
    box->click();
    EXPECT_FALSE(UUpdateSettings::GetAutoUpdate());
    box->click();
    EXPECT_TRUE(UUpdateSettings::GetAutoUpdate());
}

TEST(UpdateWindow, WithoutAnUpdateAddressNoCheckRuns)
{
    UUpdateSettings::SetAddress("");
    EXPECT_EQ(UUpdateSettings::GetAddress(), "");
    EXPECT_EQ(DoCheckForUpdates(false, "1.0"), nullptr);
}

// Never set, each update-check setting is on only while there is an address to ask.
TEST(UpdateWindow, TheChecksAreOffByDefaultUntilThereIsAnAddress)
{
    CVeskoPrefs prefs(true);
    for (const char* address : {"", "  ", "https://updates.example.org/quilvar.plist"}) {
        UUpdateSettings::SetAddress(address);
        // Takes away any stored choice, so the getters fall back to the default that depends on
        // the address.
        for (const char* key : {kAutoUpdateKey, kQuilvarAutoUpdateCheckKey})
            CPreferences::SetValue(TCFString(key), std::nullopt);
        // Two spaces trim to length 0, so they count as no address and off is expected; the third
        // address gives on.
        const bool expected = QString::fromLatin1(address).trimmed().size() > 0;
        EXPECT_EQ(UUpdateSettings::GetAutoUpdate(), expected) << '"' << address << '"';
        EXPECT_EQ(prefs.GetAutoUpdate(), expected) << '"' << address << '"';
        EXPECT_EQ(prefs.GetQuilvarAutoUpdateCheck(), expected) << '"' << address << '"';
    }
    UUpdateSettings::SetAddress("");
}

}  // namespace
