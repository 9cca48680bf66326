/*
 * Exercises socket addresses, host lookups and socket threads without leaving the machine: lookups
 * go to a fake resolver and connections to the loopback address. Test threads take their body as a
 * function and report through an Outcome owned by the test, because the thread object is destroyed
 * when the thread ends. Serve starts a listener that accepts one connection and passes it to a
 * second thread, while the test starts the client side itself. The test body then waits on the
 * main thread until each Outcome has been filled in.
 */
#include "ThreadTesting.h"

#include "core/threads/LXSocketAddress.h"
#include "core/threads/LXSocketThread.h"
#include "platform/Errors.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
// Marks an Outcome that nobody has written yet. It has to differ from 0 and from any error code a
// body can end with.
constexpr int32_t kStillRunning = 'run ';

LXTimeStamp Soon()
{
    return LXTimeStamp::SecondsFromNow(10);
}

// How a socket thread's body ended, kept apart from the thread, which the layer destroys at its end.
struct Outcome {
    std::atomic<int32_t> failure{kStillRunning};  // the code of the failure that ended it, or 0
    // Answers false if the wait gives up first. The value changes only in the thread object's
    // destructor, so true also means that the body has finished.
    bool Ended()
    {
        return WaitOnMain([this] { return failure != kStillRunning; });
    }
};

// A socket thread whose body is a function; it records how the body ended.
template <class Base>
class TestThread : public Base {
public:
    using Body = std::function<void(TestThread&)>;

    // Everything after the body goes to the base class, whose constructor may throw. In that case
    // no TestThread exists, its destructor does not run and the Outcome stays untouched.
    template <class... Arguments>
    TestThread(Outcome& outcome, Body body, Arguments&&... arguments)
        : Base(std::forward<Arguments>(arguments)...), fOutcome(outcome), fBody(std::move(body))
    {
    }
    // Reported here and not in ExceptionCaught, so that a test never sees the end while the body
    // may still be using the test's locals.
    ~TestThread() override { fOutcome.failure = fFailure; }

    void ExceptionCaught(const LException& failure) override
    {
        // Only kept for the destructor; a body that ends without a failure leaves the 0.
        fFailure = failure.GetErrorCode();
        Base::ExceptionCaught(failure);
    }
    void ProcessControlRequest(int32_t request, void* data) override
    {
        // Most tests set no handler, and calling an empty std::function would throw.
        if (fOnRequest)
            fOnRequest(request, data);
    }

    // Answers the object so that calls can be chained. Unless the body is sure to be still
    // waiting, the pointer must not be used after this, since the thread may end and be destroyed
    // at any time.
    TestThread* Start()
    {
        this->GetThread()->Resume();
        return this;
    }

    // To be set before Start, as the thread reads it without a lock.
    std::function<void(int32_t, void*)> fOnRequest;

protected:
    // The two subclasses call this from different hooks: a listener from RunExceptionSafe, a
    // conversation from RunConnected, which is not reached if connecting fails.
    void RunBody() { fBody(*this); }

private:
    // The Outcome must outlive the thread, whose destructor writes to it.
    Outcome& fOutcome;
    Body fBody;
    int32_t fFailure = 0;
};

class Listener : public TestThread<LXSocketThread> {
public:
    using TestThread::TestThread;
    void RunExceptionSafe() override { RunBody(); }
};

class Conversation : public TestThread<LXSocketIOThread> {
public:
    using TestThread::TestThread;
    void RunConnected() override { RunBody(); }
};

// A listener on a free loopback port that holds one conversation through `serve`; answers the port.
uint16_t Serve(Outcome& listener, Outcome& served, Conversation::Body serve)
{
    // Filled in by the listener's thread. Port 0 in the address lets the system choose a free one,
    // so the number is known only after binding.
    std::atomic<uint16_t> port = 0;
    (new Listener(
         listener,
         [&port, &served, serve](TestThread<LXSocketThread>& self) {
             // Comes before the port is published, so a client that learns the number can connect
             // at once.
             self.Listen();
             // The body's last use of port. As soon as it is not 0, Serve may return and its local
             // is gone, which is also why serve is captured by value.
             port = self.GetLocalAddress().GetPort();
             const int connection = self.AcceptLoop(Soon());
             ASSERT_GE(connection, 0);
             (new Conversation(served, serve, connection))->Start();
         },
         LXSocketAddress::IPv4(kLoopback, 0)))
        ->Start();
    // An ASSERT macro needs a function without a result, so a listener that never came up is
    // recorded here and 0 is answered.
    EXPECT_TRUE(WaitOnMain([&] { return port != 0; }));
    return port;
}

// Answers from fixed entries. The delays let a test give up on one lookup and start the next
// before the first answer arrives.
class FakeResolver : public LXHostResolver {
public:
    std::optional<LXHostEntry> ByName(const std::string& name) override
    {
        if (name == "slow.example") {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return LXHostEntry{TCFString("slow.example"), {0x01010101}};
        }
        if (name == "later.example") {
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            return LXHostEntry{TCFString("later.example"), {0x02020202}};
        }
        return std::nullopt;
    }
    std::optional<LXHostEntry> ByAddress(uint32_t address) override
    {
        if (address == 0x0A000001)
            return LXHostEntry{TCFString("ten.example"), {address}};
        return std::nullopt;
    }
};

class LXSocketLookupThread : public ThreadLayerTest {
protected:
    void SetUp() override
    {
        ThreadLayerTest::SetUp();
        // The resolver is shared by the whole program, so the earlier one is kept and put back in
        // TearDown.
        fPrevious = LXHostResolver::Install(std::make_shared<FakeResolver>());
    }
    void TearDown() override
    {
        LXHostResolver::Install(fPrevious);
        // A maker set by a test may refer to that test's locals and must not survive it.
        SetLookupProgressMaker(nullptr);
    }
    std::shared_ptr<LXHostResolver> fPrevious;
};

class LXSocketThreadTest : public ThreadLayerTest {};

}  // namespace

TEST(LXSocketAddress, ParsesTextWithoutLookingUp)
{
    // The deadline sNever leaves no time for a lookup, so whatever comes out was read from the
    // text alone.
    const LXSocketAddress withPort =
        LXSocketAddress::GetHostByName(TCFString("10.0.0.1:8080"), true, LXTimeStamp::sNever, true);
    EXPECT_EQ(withPort, LXSocketAddress::IPv4(0x0A000001, 8080));
    EXPECT_EQ(withPort.GetFamily(), LXSocketAddress::kFamilyIPv4);

    struct Case {
        const char* text;
        bool withPort;
        LXSocketAddress expected;
    };
    // sBadInput stands for text that cannot be an address or name as asked: a port that is no
    // number, 70000 above the limit of 65535, or a port where none was allowed. sInvalid stands
    // for well-formed text that yields no address, such as a name nobody looked up. A port that
    // was allowed but left out becomes 0.
    const Case cases[] = {
        {"host:http", true, LXSocketAddress::sBadInput},
        {"under_score", false, LXSocketAddress::sBadInput},
        {"", false, LXSocketAddress::sBadInput},
        {"10.0.0.1:70000", true, LXSocketAddress::sBadInput},
        {"10.0.0.1:80", false, LXSocketAddress::sBadInput},
        {"h\xC3\xA9te", false, LXSocketAddress::sBadInput},
        {"somehost", false, LXSocketAddress::sInvalid},
        {"255.255.255.255", false, LXSocketAddress::sInvalid},
        {"127.0.0.1", true, LXSocketAddress::IPv4(kLoopback, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LXSocketAddress::GetHostByName(TCFString(c.text, kCFStringEncodingUTF8), c.withPort,
                                                 LXTimeStamp::sNever, true),
                  c.expected);
    }

    EXPECT_EQ(withPort.GetHostByAddr(false, LXTimeStamp::sNever, true).Ref(), "10.0.0.1");
    EXPECT_EQ(withPort.GetHostByAddr(true, LXTimeStamp::sNever, true).Ref(), "10.0.0.1:8080");
    // Addresses that are not IPv4 are shown by the name of their kind, with 65535 as the port.
    EXPECT_EQ(LXSocketAddress::sBadInput.GetHostByAddr(true, LXTimeStamp::sNever, true).Ref(),
              "BadInput:65535");
    EXPECT_EQ(LXSocketAddress(16, 1, 0, 0).GetHostByAddr(true, LXTimeStamp::sNever, true).Ref(),
              "UNIXDomain:65535");
}

// Each lookup owns its answer: one that comes after its asker gave up goes nowhere.
TEST_F(LXSocketLookupThread, LateAnswerNeverAnswersTheNextLookup)
{
    // Gives up after 50 milliseconds, while the resolver needs 500 to answer.
    EXPECT_EQ(LXSocketAddress::GetHostByName(TCFString("slow.example"), false,
                                             LXTimeStamp::MillisecondsFromNow(50), true),
              LXSocketAddress::sInvalid);
    // The slow answer arrives while this lookup waits for its own.
    EXPECT_EQ(LXSocketAddress::GetHostByName(TCFString("later.example:21"), true, Soon(), true),
              LXSocketAddress::IPv4(0x02020202, 21));
    EXPECT_EQ(LXSocketAddress::GetHostByName(TCFString("unknown.example"), false, Soon(), true),
              LXSocketAddress::sInvalid);
    EXPECT_EQ(LXSocketAddress::IPv4(0x0A000001, 80).GetHostByAddr(true, Soon(), true).Ref(),
              "ten.example:80");
    // The resolver has no name for this address, so the numbers are shown instead.
    EXPECT_EQ(LXSocketAddress::IPv4(0x0A000002, 80).GetHostByAddr(true, Soon(), true).Ref(), "10.0.0.2:80");
}

TEST_F(LXSocketLookupThread, MainThreadShowsProgressAndCanStop)
{
    // Throws on its second step, as if a user had stopped the lookup. The count lives outside
    // because the maker builds the object anew.
    struct Stoppable : ILookupProgress {
        explicit Stoppable(int& count) : fCount(count) {}
        void Advance() override
        {
            if (++fCount == 2)
                LException::Throw(kErrUserCanceled);
        }
        int& fCount;
    };
    int advanced = 0;
    SetLookupProgressMaker([&] { return std::make_unique<Stoppable>(advanced); });
    // The last argument asks for progress to be shown. The exception from Advance does not leave
    // the call: it ends the lookup, which answers sInvalid.
    EXPECT_EQ(LXSocketAddress::GetHostByName(TCFString("later.example"), false, Soon(), false),
              LXSocketAddress::sInvalid);
    // Exactly two: nothing was advanced after the stop.
    EXPECT_EQ(advanced, 2);
    // A quiet lookup shows nothing and waits for its answer.
    EXPECT_EQ(LXSocketAddress::GetHostByName(TCFString("slow.example"), false, Soon(), true),
              LXSocketAddress::IPv4(0x01010101, 0));
    EXPECT_EQ(advanced, 2);
}

TEST_F(LXSocketThreadTest, ConversationOverLoopback)
{
    Outcome listener, server, client;
    const uint16_t port = Serve(listener, server, [](TestThread<LXSocketIOThread>& self) {
        char word[5] = {};
        // Five bytes with no terminating zero; the word is used only by its length.
        self.RequiredRead(word, 5);
        int put = 0;
        EXPECT_TRUE(self.Write(word, 5, &put, Soon()));
        EXPECT_TRUE(self.Write("abc", 3, &put, Soon()));
        // Ends the connection after the last write, which the client notices as a read that falls
        // short.
        self.TearDown(true, true);
    });
    std::mutex heardLock;
    std::string heard;
    (new Conversation(
         client,
         [&, port](TestThread<LXSocketIOThread>& self) {
             auto& conversation = static_cast<Conversation&>(self);
             EXPECT_EQ(conversation.GetRemoteAddress(), LXSocketAddress::IPv4(kLoopback, port));
             int got = -1;
             // Asking for no bytes succeeds even without time or buffer, and must still set got,
             // which starts at -1 to show it.
             EXPECT_TRUE(conversation.Read(nullptr, 0, &got, LXTimeStamp::sNever));
             EXPECT_EQ(got, 0);
             // The server writes only after it has received five bytes, so there is nothing to
             // read yet.
             EXPECT_FALSE(conversation.SelectLoop(true, false, LXTimeStamp::sNever));
             int put = 0;
             EXPECT_TRUE(conversation.Write("hello", 5, &put, Soon()));
             char buffer[16] = {};
             // Takes just the five echoed bytes, even if "abc" has already arrived, and leaves the
             // rest to the next read.
             EXPECT_TRUE(conversation.Read(buffer, 5, &got, Soon()));
             // The peer closes after three more bytes.
             EXPECT_FALSE(conversation.Read(buffer + 5, 10, &got, Soon()));
             // A read that fails still reports what it got: 3 of the 10 bytes, which makes 8 in
             // the buffer with the first 5.
             EXPECT_EQ(got, 3);
             const std::lock_guard lock(heardLock);
             heard.assign(buffer, 8);
         },
         LXSocketAddress::IPv4(kLoopback, port), LXSocketAddress::sInvalid, Soon()))
        ->Start();
    ASSERT_TRUE(client.Ended());
    EXPECT_EQ(client.failure, 0);
    // Taken only after the client's end; a body still holding the lock would otherwise stop the
    // main thread, whose turns the layer needs.
    const std::lock_guard lock(heardLock);
    EXPECT_EQ(heard, "helloabc");
    ASSERT_TRUE(server.Ended());
    EXPECT_EQ(server.failure, 0);
    ASSERT_TRUE(listener.Ended());
}

TEST_F(LXSocketThreadTest, UnreachablePeerEndsQuietly)
{
    // A port that nobody listens on: bound, then let go.
    uint16_t port = 0;
    {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        LXSocketAddress::IPv4(kLoopback, 0).ToSystem(address);
        ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        // The socket was bound to port 0, so the number the system chose has to be asked for. It
        // comes in network byte order.
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        close(probe);
    }
    Outcome client;
    std::atomic<bool> ran = false;
    (new Conversation(
         client, [&ran](TestThread<LXSocketIOThread>&) { ran = true; },
         LXSocketAddress::IPv4(kLoopback, port), LXSocketAddress::sInvalid, Soon()))
        ->Start();
    ASSERT_TRUE(client.Ended());
    EXPECT_EQ(client.failure, kErrSocketConnect);
    // The failed connection reached ExceptionCaught, and the body was never called.
    EXPECT_FALSE(ran);

    // The port is taken: binding there fails before any thread exists.
    Outcome never;
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    LXSocketAddress::IPv4(kLoopback, 0).ToSystem(address);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t length = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const LXSocketAddress taken = LXSocketAddress::IPv4(kLoopback, ntohs(address.sin_port));
    // Binding happens in the constructor, so the error comes out of the new expression here, not
    // through an Outcome.
    EXPECT_EQ(CodeOf([&] {
                  new Listener(
                      never, [](TestThread<LXSocketThread>&) {}, taken);
              }),
              kErrSocketBind);
    close(holder);
}

TEST_F(LXSocketThreadTest, ControlRequestsAndKillWakeTheWait)
{
    Outcome listener, server, waiting;
    const uint16_t port = Serve(listener, server, [](TestThread<LXSocketIOThread>& self) {
        char byte = 0;
        int got = 0;
        // Nothing is ever sent, so this read ends when the client's side goes away. Its result
        // does not matter.
        static_cast<Conversation&>(self).Read(&byte, 1, &got, Soon());
    });
    std::atomic<bool> connected = false;
    std::atomic<int32_t> request = 0;
    std::atomic<void*> requestData = nullptr;
    auto* thread = new Conversation(
        waiting,
        [&connected](TestThread<LXSocketIOThread>& self) {
            connected = true;
            char byte = 0;
            int got = 0;
            // Without a deadline and with a silent peer, only the kill can end this read. A
            // control request wakes the thread but must let the same read go on.
            static_cast<Conversation&>(self).Read(&byte, 1, &got, LXTimeStamp::sForever);
            ADD_FAILURE() << "the wait ended without a kill";
        },
        LXSocketAddress::IPv4(kLoopback, port), LXSocketAddress::sInvalid, Soon());
    thread->fOnRequest = [&](int32_t code, void* data) {
        // Stored before the code: the main thread waits for the code and then reads the pointer,
        // so the reverse order could show it a null.
        requestData = data;
        request = code;
    };
    // Chaining after Start is sound here because the body waits without end and the object lives
    // until the kill.
    LXThread* layerThread = thread->Start()->GetThread();
    ASSERT_TRUE(WaitOnMain([&] { return connected.load(); }));

    int payload = 0;
    EXPECT_GE(thread->SendControlRequest(42, &payload), 0);
    ASSERT_TRUE(WaitOnMain([&] { return request == 42; }));
    // The pointer arrives as it was sent, and payload stays alive because this function waits for
    // the request to be handled.
    EXPECT_EQ(requestData, &payload);

    // The thread object is gone after this call, so the checks below use the Outcome and no longer
    // the pointer.
    EXPECT_EQ(layerThread->Delete(kErrUserCanceled, true), 0);
    ASSERT_TRUE(waiting.Ended());
    EXPECT_EQ(waiting.failure, kErrUserCanceled);
    // The server's peer has gone: its read ends.
    ASSERT_TRUE(server.Ended());
    ASSERT_TRUE(listener.Ended());
}
