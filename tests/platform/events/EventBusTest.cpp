/*
 * Sends events between two programs over a bus and checks the replies, then feeds malformed calls
 * straight to the answering function without a bus. For the first test the same executable plays
 * three parts: started normally it reruns itself inside a private bus, there it becomes the
 * service, and the service launches a further copy as the client. An environment variable tells
 * the client from the service. The client prints what it got back, and the service judges that
 * text after the client has ended.
 */
#include "platform/events/EventBus.h"
#include "platform/events/AEManager.h"

#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace {

// Its presence alone selects the client's part; the value is not read.
constexpr const char* kClientVariable = "EVENTBUS_CLIENT";
// Used as the gtest filter when the program starts itself again, so it must stay equal to the
// suite and name of the test below.
constexpr const char* kTestName = "EventBus.AnotherProgramGetsTheReplyAndTheErrorText";
const AEEventClass kTestClass = AECode("test");
const AEEventID kEchoID = AECode("echo");

QString TextOf(const AEDesc& desc)
{
    return QString::fromStdU16String(ReadUnicodeText(desc.data));
}

// Echoes the direct object with "!" and tells the interaction level it was given; "fail" fails.
int32_t Echo(const AppleEvent* event, AppleEvent* reply, intptr_t)
{
    AEDesc text;
    // This read must come before the question about missed parameters, or the direct object itself
    // would be reported as missed.
    if (const int32_t error = AEGetParamDesc(event, keyDirectObject, typeUnicodeText, &text))
        return error;
    AEDesc missed;
    // A result of 0 means that some parameter was left unread, as with the client's 'xtra'.
    if (AEGetAttributeDesc(event, keyMissedKeywordAttr, typeWildCard, &missed) == 0)
        return errAEParamMissed;
    if (TextOf(text) == QStringLiteral("fail")) {
        // The text travels in the reply and the number as the handler's result; the client sees
        // them as errorText and error.
        const AEDesc why = MakeTextDesc(u"No element has that name.");
        AEPutParamDesc(reply, keyErrorString, &why);
        return errAENotAnElement;
    }
    AEDesc level;
    AEGetAttributeDesc(event, keyInteractLevelAttr, typeSInt32, &level);
    AEPutParamDesc(reply, AECode("inte"), &level);
    const AEDesc answer = MakeTextDesc((TextOf(text) + u'!').toStdU16String());
    AEPutParamDesc(reply, keyDirectObject, &answer);
    return 0;
}

// The client: sends three events and prints what came back, one line each.
void RunClient()
{
    // QCoreApplication keeps references to argc and argv, so they are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "client";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    const QString service = QString::fromLatin1(platform::kEventServiceName);
    // The parent already holds the service name, so this start has to fail and say that the name
    // is taken, which prints "second 0 1".
    platform::EventService mine;
    std::cout << "second " << mine.Start() << " " << mine.LastError().contains(QStringLiteral("taken"))
              << std::endl;
    for (const char16_t* text : {u"ping \u00e9", u"fail"}) {
        AppleEvent event;
        // This class and ID match no handler. Echo still answers, because the class and ID passed
        // to SendEventOverBus decide where the event goes.
        AECreateAppleEvent(AECode("xxxx"), AECode("yyyy"), 0, &event);
        const AEDesc direct = MakeTextDesc(text);
        AEPutParamDesc(&event, keyDirectObject, &direct);
        // What the sender says of its own interaction is not what the handler is told.
        const AEDesc always = MakeLongDesc(typeSInt32, kAEAlwaysInteract);
        AEPutAttributeDesc(&event, keyInteractLevelAttr, &always);
        const platform::BusReply reply = platform::SendEventOverBus(service, kTestClass, kEchoID, event);
        AEDesc answer;
        AEDesc level;
        // When the handler failed, the reply has neither value; both descriptors stay empty and
        // print as [] and 0.
        AEGetParamDesc(&reply.reply, keyDirectObject, typeUnicodeText, &answer);
        AEGetParamDesc(&reply.reply, AECode("inte"), typeSInt32, &level);
        std::cout << "reply " << reply.error << " [" << TextOf(answer).toStdString() << "] ["
                  << reply.errorText.toStdString() << "] " << ReadBigEndian32(level.data) << std::endl;
    }
    AppleEvent extra;
    AECreateAppleEvent(0, 0, 0, &extra);
    const AEDesc direct = MakeTextDesc(u"x");
    AEPutParamDesc(&extra, keyDirectObject, &direct);
    // Echo never reads this parameter, so the call comes back with errAEParamMissed.
    AEPutParamDesc(&extra, AECode("xtra"), &direct);
    std::cout << "extra " << platform::SendEventOverBus(service, kTestClass, kEchoID, extra).error
              << std::endl;
    const platform::BusReply nobody =
        platform::SendEventOverBus(QStringLiteral("org.quilvar.Nobody"), kTestClass, kEchoID, extra, 2000);
    std::cout << "nobody " << nobody.error << " " << !nobody.errorText.isEmpty() << std::endl;
}

}  // namespace

TEST(EventBus, AnotherProgramGetsTheReplyAndTheErrorText)
{
    if (!InPrivateBus()) {
        const ShellResult run = RunInPrivateBus("", "", kTestName);
        EXPECT_EQ(run.status, 0) << run.output;
        // The exit status is not enough: a gtest run whose filter matches nothing can also end
        // with 0.
        EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
        return;
    }
    if (std::getenv(kClientVariable) != nullptr) {
        RunClient();
        return;
    }
    int argc = 1;
    char name[] = "service";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    AEResetManager();
    // Installed before the service starts, so no call can arrive while there is nothing to answer
    // it.
    AEInstallEventHandler(kTestClass, kEchoID, Echo, 0);
    platform::EventService service;
    ASSERT_TRUE(service.Start()) << service.LastError().toStdString();

    QProcess client;
    // A copy of the environment is changed, so the variable reaches the client and not this
    // process.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kClientVariable, "1");
    client.setProcessEnvironment(environment);
    client.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
                 {QStringLiteral("--gtest_filter=") + kTestName});
    ASSERT_TRUE(client.waitForStarted(5000));
    QElapsedTimer timer;
    timer.start();
    // The service answers from this process's event loop. Waiting for the client in one long call
    // would leave its events unanswered while it waits for replies, so short turns of both
    // alternate, for 30 seconds at most.
    while (client.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        client.waitForFinished(10);
    }
    const std::string output = client.readAllStandardOutput().toStdString();
    // Substrings are matched because gtest's own lines share the client's output. The last number
    // is the interaction level Echo was told.
    EXPECT_THAT(output, testing::HasSubstr("reply 0 [ping \u00e9!] [] 16"));
    EXPECT_THAT(output, testing::HasSubstr("reply -10008 [] [No element has that name.] 0"));
    EXPECT_THAT(output, testing::HasSubstr("extra -1715"));
    EXPECT_THAT(output, testing::HasSubstr("nobody -1708 1"));
    EXPECT_THAT(output, testing::HasSubstr("second 0 1"));
    AEResetManager();
}

// A caller that reads only the reply learns why its call was no event at all, as it does from a handler.
TEST(EventBus, ACallThatIsNoEventAnswersItsErrorInTheReply)
{
    AEDesc list;
    AECreateList(false, &list);
    const AEDesc item = MakeTextDesc(u"/home/someone/disc.iso");
    AEPutDesc(&list, 0, &item);
    const std::vector<uint8_t> flatList = FlattenDesc(list);
    const QByteArray listBytes(reinterpret_cast<const char*>(flatList.data()), qsizetype(flatList.size()));
    // The first is a sound descriptor but a list, not an event; the second is the same list cut
    // short; the third is a record that claims five fields and has none. Its length is given
    // because the zero bytes would otherwise end the string early.
    const struct {
        QByteArray sent;
        int32_t error;
    } cases[] = {
        {listBytes, errAEWrongDataType},
        {listBytes.left(listBytes.size() - 3), errAECorruptData},
        {QByteArray("reco\x02\x00\x00\x00\x05", 9), errAECorruptData},
    };
    // No handler is installed, so the errors below come from rejecting the bytes and not from a
    // handler.
    AEResetManager();
    for (const auto& c : cases) {
        int32_t error = 0;
        QString text;
        const QByteArray answer = platform::AnswerBusCall(kTestClass, kEchoID, c.sent, error, text);
        EXPECT_EQ(error, c.error);
        AEDesc reply;
        ASSERT_EQ(UnflattenDesc({reinterpret_cast<const uint8_t*>(answer.constData()), size_t(answer.size())},
                                &reply),
                  0);
        // The answer is a plain record, without the attributes an event carries, and repeats the
        // error that was also returned through the argument.
        EXPECT_TRUE(reply.IsRecord() && reply.attributes.empty());
        AEDesc number;
        ASSERT_EQ(AEGetKeyDesc(&reply, keyErrorNumber, typeSInt32, &number), 0) << c.error;
        EXPECT_EQ(ReadBigEndian32(number.data), c.error);
    }
}
