/*
 * Runs the update check against an HTTP server inside the test process and compares the offers it
 * delivers. Plist, Key and Texts build the property lists served, and Check turns the asynchronous
 * CUpdateCheck into a call that returns its offer. A check asks for Q3.plist under the base
 * address, compares the version there with ours, and for a newer one goes on to the list named by
 * the details entry. The server answers from the test's own thread, so replies come only while an
 * event loop runs there. The last test starts the check through the application's command and
 * reads the alerts shown.
 */
#include "AppFixture.h"
#include "app/CUpdateCheck.h"
#include "app/CUpdateWindow.h"
#include "app/CZivaCommonApp.h"

#include "platform/Errors.h"

#include <QCoreApplication>

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

namespace {

// A small HTTP server on the loopback address: each path answers its body, or never answers.
class LocalServer : public QObject {
public:
    LocalServer()
    {
        // Port 0 lets the system pick a free port, which Base() reads back, so the tests depend on
        // no fixed port.
        EXPECT_TRUE(fServer.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&fServer, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied until
            // it returns null. Connections are counted before a request is read: a count of zero
            // means nobody even connected.
            while (QTcpSocket* socket = fServer.nextPendingConnection()) {
                ++fConnections;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Answer(socket); });
            }
        });
    }
    QString Base() const { return QString("http://127.0.0.1:%1/updates/").arg(fServer.serverPort()); }
    void Serve(const QByteArray& path, const QByteArray& body) { fBodies[path] = body; }
    void Silence(const QByteArray& path) { fSilent.insert(path); }
    int fConnections = 0;
    QList<QByteArray> fPaths;

private:
    void Answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        // The request line "GET /updates/Q3.plist HTTP/1.1" splits at its spaces, so part 1 is the
        // path; value() gives an empty array where there is no second part.
        const QByteArray path = request.split(' ').value(1);
        fPaths << path;
        // The path is already recorded, and the socket stays open without a reply, so only the
        // client's own time limit can end the request.
        if (fSilent.contains(path))
            return;
        const auto it = fBodies.find(path);
        const QByteArray body = it == fBodies.end() ? QByteArray("not here") : it->second;
        socket->write((it == fBodies.end() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n") +
                      QByteArray("Content-Type: application/xml\r\nContent-Length: ") +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Data still waiting to be written is sent before the socket closes, so the client gets
        // the whole body.
        socket->disconnectFromHost();
    }
    QTcpServer fServer;
    std::map<QByteArray, QByteArray> fBodies;
    QSet<QByteArray> fSilent;
};

// Values go into the XML unescaped, so callers must pass text without markup characters such as &
// or <.
QByteArray Plist(const QByteArray& dictionary)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + dictionary +
           "</dict></plist>\n";
}

QByteArray Key(const char* key, const QByteArray& value)
{
    return "<key>" + QByteArray(key) + "</key><string>" + value + "</string>";
}

QByteArray Texts(const char* localization, const QByteArray& header, const QByteArray& url)
{
    return "<key>" + QByteArray(localization) + "</key><dict>" + Key("header", header) +
           Key("description", "Faster copies.") + Key("browserURL", url) + "</dict>";
}

tUpdateOffer Check(CUpdateCheck& check, const QString& base, const QString& ours = "1.2.3",
                   const QString& localization = "English")
{
    tUpdateOffer offer;
    // Starts as a failure, so a check that never calls the listener cannot pass for a good answer.
    offer.result = tUpdateOffer::Result::kFailed;
    offer.error = 1;
    QEventLoop loop;
    bool done = false;
    // The listener refers to this call's locals, so it is good only until Check returns; the next
    // call sets a new one.
    check.SetListener([&](const tUpdateOffer& answer) {
        offer = answer;
        done = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    check.Start(base, ours, localization);
    // If the answer came inside Start, quit() ran before the loop did and had no effect; entering
    // the loop now would wait out the 20 s timer.
    if (!done)
        loop.exec();
    EXPECT_TRUE(done);
    return offer;
}

class UpdateCheck : public testing::Test {
protected:
    void ServeVersion(const QByteArray& version)
    {
        fServer.Serve("/updates/Q3.plist", Plist(Key("version", version) +
                                                 Key("details", fServer.Base().toUtf8() + "details.plist")));
    }
    // Declared before fCheck and so destroyed after it: the server outlives the check that talks
    // to it.
    LocalServer fServer;
    CUpdateCheck fCheck;
};

TEST_F(UpdateCheck, WithoutAnAddressNothingIsContacted)
{
    // 9.0 would be newer than our 1.2.3, so kNoCheck can come only from the blank address.
    ServeVersion("9.0");
    EXPECT_EQ(Check(fCheck, "").result, tUpdateOffer::Result::kNoCheck);
    EXPECT_EQ(Check(fCheck, "   ").result, tUpdateOffer::Result::kNoCheck);
    // Gives a connection already waiting the chance to be counted before the count is read.
    QEventLoop().processEvents();
    EXPECT_EQ(fServer.fConnections, 0);
}

TEST_F(UpdateCheck, ANewerVersionOffersTheTextsOfOurLocalizationOrEnglish)
{
    ServeVersion("1.3");
    fServer.Serve("/updates/details.plist",
                  Plist(Texts("English", "Quilvar 1.3", "https://example.org/new") +
                        Texts("German", "Quilvar 1.3 ist da", "http://example.org/neu")));
    tUpdateOffer offer = Check(fCheck, fServer.Base(), "1.2.3", "German");
    EXPECT_EQ(offer.result, tUpdateOffer::Result::kNewer);
    EXPECT_EQ(offer.version, "1.3");
    EXPECT_EQ(offer.header, "Quilvar 1.3 ist da");
    EXPECT_EQ(offer.browserURL, QUrl("http://example.org/neu"));
    // The details hold no French entry, so the English texts are used.
    offer = Check(fCheck, fServer.Base(), "1.2.3", "French");
    EXPECT_EQ(offer.header, "Quilvar 1.3");
    EXPECT_EQ(offer.description, "Faster copies.");
    EXPECT_EQ(offer.browserURL, QUrl("https://example.org/new"));
}

TEST_F(UpdateCheck, TheSameOrAnOlderVersionIsUpToDateAndAsksNoMore)
{
    // Equal, shorter and beta: none of these counts as newer than 1.2.3.
    for (const char* version : {"1.2.3", "1.2", "1.2.3b4"}) {
        ServeVersion(version);
        // Cleared for each version, so the exact comparison below shows that this check asked for
        // the first list and not for the details.
        fServer.fPaths.clear();
        EXPECT_EQ(Check(fCheck, fServer.Base()).result, tUpdateOffer::Result::kUpToDate) << version;
        EXPECT_EQ(fServer.fPaths, QList<QByteArray>{"/updates/Q3.plist"});
    }
}

TEST_F(UpdateCheck, AnAddressThatIsNotHttpIsNeverOffered)
{
    ServeVersion("2.0");
    for (const char* url :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x", "smb://host/share"}) {
        fServer.Serve("/updates/details.plist", Plist(Texts("English", "Quilvar 2.0", url)));
        const tUpdateOffer offer = Check(fCheck, fServer.Base());
        EXPECT_EQ(offer.result, tUpdateOffer::Result::kNewer) << url;
        // The offer itself stands, with its header; only the address is dropped.
        EXPECT_TRUE(offer.browserURL.isEmpty()) << url;
        EXPECT_EQ(offer.header, "Quilvar 2.0");
    }
    // A details address that is not http is not fetched: the default texts stand in.
    fServer.Serve("/updates/Q3.plist", Plist(Key("version", "2.0") + Key("details", "file:///etc/hostname")));
    const tUpdateOffer offer = Check(fCheck, fServer.Base());
    EXPECT_EQ(offer.result, tUpdateOffer::Result::kNewer);
    EXPECT_EQ(offer.header, "Quilvar 2.0 is available");
    EXPECT_FALSE(fServer.fPaths.contains("/etc/hostname"));
    EXPECT_FALSE(CUpdateCheck::IsOpenableURL(QUrl("file:///etc/passwd")));
    // A web scheme alone is not enough without a host, while the scheme's case does not matter.
    EXPECT_FALSE(CUpdateCheck::IsOpenableURL(QUrl("http://")));
    EXPECT_TRUE(CUpdateCheck::IsOpenableURL(QUrl("HTTPS://example.org/")));
}

TEST_F(UpdateCheck, AnOversizedAnswerIsRefused)
{
    // The padding alone is as long as the limit, so the tags around it take the answer over,
    // whatever the limit is.
    fServer.Serve("/updates/Q3.plist", Plist(Key("version", "9.0") +
                                             Key("padding", QByteArray(CUpdateCheck::kMaxAnswerBytes, 'x'))));
    const tUpdateOffer offer = Check(fCheck, fServer.Base());
    EXPECT_EQ(offer.result, tUpdateOffer::Result::kFailed);
    EXPECT_EQ(offer.error, kErrFileTooLarge);
}

TEST_F(UpdateCheck, AServerThatNeverAnswersEndsTheCheckAtItsBound)
{
    fServer.Silence("/updates/Q3.plist");
    // Ends the check well before the 20 s in Check, which would leave done false and fail there.
    fCheck.SetTimeout(300);
    const tUpdateOffer offer = Check(fCheck, fServer.Base());
    EXPECT_EQ(offer.result, tUpdateOffer::Result::kFailed);
    EXPECT_NE(offer.error, 0);
    EXPECT_FALSE(fCheck.IsRunning());
}

TEST_F(UpdateCheck, ADamagedOrMissingListFails)
{
    // Three failures: XML cut off in the middle, a sound list without a version, and a path the
    // server answers with 404.
    fServer.Serve("/updates/Q3.plist", "<plist><dict><key>version");
    EXPECT_EQ(Check(fCheck, fServer.Base()).error, kErrPropertyListDamaged);
    fServer.Serve("/updates/Q3.plist", Plist(Key("details", "http://example.org/")));
    EXPECT_EQ(Check(fCheck, fServer.Base()).error, kErrPropertyListDamaged);
    EXPECT_EQ(Check(fCheck, fServer.Base().replace("updates", "elsewhere")).result,
              tUpdateOffer::Result::kFailed);
}

// Check for Updates… speaks in every case: no address (and nothing contacted), up to date, or failed.
TEST_F(UpdateCheck, TheUserAskedCheckSaysWhatItFound)
{
    StartedApp<CZivaCommonApp> app;
    // The version belongs to the whole process, so it is kept here and put back at the end.
    const QString ours = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion("1.2.3");
    ServeVersion("1.2.3");
    struct Case {
        QString address;
        const char* said;
    };
    // The case without an address must come first: fConnections counts over the whole test and is
    // expected to be still 0 then.
    const std::vector<Case> cases = {
        {QString(), "No update address is set"},
        {fServer.Base(), "Quilvar is up to date"},
        {fServer.Base().replace("updates", "elsewhere"), "failed"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.said);
        UUpdateSettings::SetAddress(test.address);
        AlertsSeen alerts;
        app->DoCommand(cmdCheckForUpdates);
        // Without a check object there is nothing to wait for, so the wait ends at once; otherwise
        // it lasts until the check stops running.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !app->GetUpdateCheck() || !app->GetUpdateCheck()->IsRunning(); }, 20000));
        ASSERT_EQ(alerts.fTexts.size(), 1u);
        EXPECT_TRUE(alerts.fTexts[0].contains(test.said)) << alerts.fTexts[0].toStdString();
        if (test.address.isEmpty()) {
            EXPECT_EQ(fServer.fConnections, 0);
        }
    }
    UUpdateSettings::SetAddress(QString());
    QCoreApplication::setApplicationVersion(ours);
}

}  // namespace
