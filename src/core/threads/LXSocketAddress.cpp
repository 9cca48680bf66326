/*
 * Turns host names into IPv4 addresses and back, and lets the asker give up at a deadline although
 * the system's resolver calls take none. GetHostByCPlusPlus holds the lookup mutex, starts a
 * CLookupServlet on a thread of its own and waits at a mailbox the two share. On the main thread
 * the wait can be cut into rounds that show progress. The resolver and the progress maker are
 * replaceable hooks behind sHooksMutex. Addresses and ports are held in host byte order and
 * converted at the system calls.
 */
#include "core/threads/LXSocketAddress.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "core/threads/LXMutex.h"
#include "core/threads/LXSharedQueue.h"
#include "core/threads/LXThread.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace {

constexpr int32_t kMaxNameBytes = 1023;
constexpr int64_t kMainThreadRoundMilliseconds = 200;
// There is no colon here, so with a port expected "a:b:80" loses ":80" and is then refused for the
// colon left in "a:b".
const char kHostNameCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-. ";
const char kDottedCharacters[] = "0123456789. ";

// Both calls block their thread until the system answers, which is why they are made from a
// servlet and not by the asker.
class CSystemResolver : public LXHostResolver {
public:
    std::optional<LXHostEntry> ByName(const std::string& name) override
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        // Naming one socket type keeps the system from listing each address once per type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
            return std::nullopt;
        LXHostEntry entry;
        entry.name =
            TCFString(found->ai_canonname ? found->ai_canonname : name.c_str(), kCFStringEncodingUTF8);
        for (const addrinfo* at = found; at; at = at->ai_next) {
            if (at->ai_family == AF_INET && at->ai_addrlen >= sizeof(sockaddr_in))
                entry.addresses.push_back(
                    ntohl(reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr));
        }
        // The addresses have been copied out by now, so the list is freed ahead of both returns
        // below.
        freeaddrinfo(found);
        if (entry.addresses.empty())
            return std::nullopt;
        return entry;
    }

    std::optional<LXHostEntry> ByAddress(uint32_t address) override
    {
        sockaddr_in system{};
        LXSocketAddress::IPv4(address, 0).ToSystem(system);
        char host[NI_MAXHOST] = {};
        // NI_NAMEREQD makes an address without a name fail instead of coming back as digits;
        // GetHostByAddr writes the digits itself.
        if (getnameinfo(reinterpret_cast<const sockaddr*>(&system), sizeof system, host, sizeof host, nullptr,
                        0, NI_NAMEREQD) != 0)
            return std::nullopt;
        return LXHostEntry{TCFString(host, kCFStringEncodingUTF8), {address}};
    }
};

// Guards the two hooks below, and is held just long enough to copy or swap them, not during a
// lookup.
std::mutex sHooksMutex;
std::shared_ptr<LXHostResolver> sResolver;
LookupProgressMaker sProgressMaker;

// The caller gets its own share, so a resolver replaced by Install lives on until the lookups
// using it end. The system resolver is made on first use, and again after a null one was
// installed.
std::shared_ptr<LXHostResolver> CurrentResolver()
{
    const std::lock_guard lock(sHooksMutex);
    if (!sResolver)
        sResolver = std::make_shared<CSystemResolver>();
    return sResolver;
}

LookupProgressMaker CurrentProgressMaker()
{
    const std::lock_guard lock(sHooksMutex);
    return sProgressMaker;
}

using Answer = std::shared_ptr<const LXHostEntry>;

// One lookup's own mailbox, shared by the one who asks and the thread that looks up. An answer that
// comes after the asker has given up lands here and goes with the mailbox, never to a later lookup.
struct CLookupMailbox {
    // The empty Answer is what Get gives at a timeout, and a failed lookup posts the same, so the
    // asker cannot tell the two apart.
    TXSharedQueue<Answer> answers{Answer(), true};
};

// Holds its own copy of the name and a share of the mailbox, so it can go on after the asker has
// returned.
class CLookupServlet : public LXThread::Runner {
public:
    CLookupServlet(std::shared_ptr<CLookupMailbox> mailbox, bool byAddress, std::string name,
                   uint32_t address)
        : Runner(LXThread::Group::kFreeLevel, nullptr, nullptr), fMailbox(std::move(mailbox)),
          fByAddress(byAddress), fName(std::move(name)), fAddress(address)
    {
    }

    void Run() override
    {
        try {
            const auto resolver = CurrentResolver();
            auto entry = fByAddress ? resolver->ByAddress(fAddress) : resolver->ByName(fName);
            fMailbox->answers.Put(entry ? std::make_shared<const LXHostEntry>(std::move(*entry)) : Answer());
        } catch (...) {
            LogCaught();
            // Nobody would hear of it: the asker sees no answer.
        }
    }

private:
    std::shared_ptr<CLookupMailbox> fMailbox;
    bool fByAddress = false;
    std::string fName;
    uint32_t fAddress = 0;
};

// Made on first use and never destroyed, so a thread that still uses it while the program exits
// finds it intact.
LXMutex& LookupMutex()
{
    static LXMutex* const mutex = new LXMutex();
    return *mutex;
}

// Waits on the main thread in short rounds, with a progress window once the wait goes on.
Answer AwaitOnMainThread(TXSharedQueue<Answer>& answers, const LXTimeStamp& deadline,
                         const LookupProgressMaker& makeProgress)
{
    std::unique_ptr<ILookupProgress> progress;
    while (deadline.IsFuture()) {
        // A deadline 500 ms away gives rounds of about 200, 200 and 100 ms.
        const LXTimeStamp round =
            std::min(deadline, LXTimeStamp::MillisecondsFromNow(kMainThreadRoundMilliseconds));
        if (Answer answer = answers.Get(round))
            return answer;
        try {
            // Made only after a round without an answer, so a lookup that answers within the first
            // round shows no window.
            if (!progress)
                progress = makeProgress();
            if (progress)
                progress->Advance();
        } catch (const LException&) {
            return Answer();  // the user stopped waiting
        }
    }
    // Picks up an answer that came in after the last round, without waiting; it is also the one
    // try when the deadline had already passed.
    return answers.Get(LXTimeStamp::sNever);
}

// Empty text passes, so callers must check for that themselves.
bool OnlyOf(const std::string& text, const char* allowed)
{
    return text.find_first_not_of(allowed) == std::string::npos;
}

}  // namespace

// Answers the previous resolver, so the caller can put it back later; it is null when none had
// been installed or made yet.
std::shared_ptr<LXHostResolver> LXHostResolver::Install(std::shared_ptr<LXHostResolver> resolver)
{
    const std::lock_guard lock(sHooksMutex);
    std::swap(sResolver, resolver);
    return resolver;
}

// With an empty maker, the main thread waits in a single Get like other threads.
void SetLookupProgressMaker(LookupProgressMaker maker)
{
    const std::lock_guard lock(sHooksMutex);
    sProgressMaker = std::move(maker);
}

// ---- LXSocketAddress -------------------------------------------------------------------------------

const LXSocketAddress LXSocketAddress::sInvalid(8, kFamilyIPv4, 0, 0xFFFFFFFF);
// Family 0 is what marks bad input, and GetHostByAddr writes it as BadInput. sInvalid keeps the
// IPv4 family, with all address bits set.
const LXSocketAddress LXSocketAddress::sBadInput(8, 0, 0, 0);

LXSocketAddress::LXSocketAddress(const sockaddr* address)
{
    if (!address) {
        *this = sInvalid;
        return;
    }
    fLength = sizeof(sockaddr_in);
    fFamily = uint8_t(address->sa_family);
    // For other families just the family is recorded; port and address keep their defaults.
    if (address->sa_family == AF_INET) {
        sockaddr_in ipv4{};
        // For AF_INET the caller's pointer must lead to a whole sockaddr_in, as that many bytes
        // are read.
        std::memcpy(&ipv4, address, sizeof ipv4);
        fPort = ntohs(ipv4.sin_port);
        fAddress = ntohl(ipv4.sin_addr.s_addr);
    }
}

void LXSocketAddress::ToSystem(sockaddr_in& address) const
{
    // Clears the padding bytes too, which the assignments below do not reach.
    address = sockaddr_in{};
    address.sin_family = fFamily;
    address.sin_port = htons(fPort);
    address.sin_addr.s_addr = htonl(fAddress);
}

std::optional<LXHostEntry> LXSocketAddress::GetHostByCPlusPlus(bool byAddress, const LXTimeStamp& deadline,
                                                               const char* name, uint32_t address, bool quiet)
{
    // One lookup at a time, as the system's resolver is not to be relied on for more.
    LXMutex& mutex = LookupMutex();
    // The deadline covers the wait for the mutex as well, so time spent here is taken from the
    // lookup's.
    if (!mutex.Lock(deadline))
        return std::nullopt;
    // Also releases the mutex when a kill is thrown out of the wait below.
    const ScopeExit unlock([&mutex] { mutex.Unlock(); });

    auto mailbox = std::make_shared<CLookupMailbox>();
    // A null name becomes an empty one, since a std::string cannot be built from null.
    auto* servlet = new CLookupServlet(mailbox, byAddress, name ? name : "", address);
    // From here on the servlet may finish at any moment, so it is not touched again; the mailbox
    // is the only link to it.
    servlet->GetThread()->Resume();

    const LookupProgressMaker makeProgress = quiet ? LookupProgressMaker() : CurrentProgressMaker();
    const Answer answer = LXThread::Current() == LXThread::MainThread() && makeProgress
                              ? AwaitOnMainThread(mailbox->answers, deadline, makeProgress)
                              : mailbox->answers.Get(deadline);
    if (!answer)
        return std::nullopt;
    return *answer;
}

LXSocketAddress LXSocketAddress::GetHostByName(const TCFString& input, bool withPort,
                                               const LXTimeStamp& deadline, bool quiet)
{
    std::string text = input.UTF8();
    // An accented letter shows the test: one character, but two bytes in UTF-8, so the sizes
    // differ.
    if (text.size() != size_t(input.Length()) || text.size() > size_t(kMaxNameBytes))
        return sBadInput;  // not plain ASCII, or too long to be a host name
    uint16_t port = 0;
    if (withPort) {
        const size_t colon = text.rfind(':');
        // A colon at the very end is not cut off, so "host:" fails the character check below.
        if (colon != std::string::npos && colon + 1 < text.size()) {
            const std::string digits = text.substr(colon + 1);
            // The order matters: after the first two tests std::stoul can neither throw nor
            // overflow. "65536" is refused by its value, "000080" by its length.
            if (!OnlyOf(digits, "0123456789") || digits.size() > 5 || std::stoul(digits) > 0xFFFF)
                return sBadInput;
            port = uint16_t(std::stoul(digits));
            text.resize(colon);
        }
    }
    if (text.empty() || !OnlyOf(text, kHostNameCharacters))
        return sBadInput;

    uint32_t address = INADDR_NONE;
    in_addr dotted{};
    if (OnlyOf(text, kDottedCharacters) && inet_aton(text.c_str(), &dotted))
        address = ntohl(dotted.s_addr);
    // With sNever no lookup is started, so only dotted digits give an address.
    if (address == INADDR_NONE && deadline != LXTimeStamp::sNever) {
        const auto entry = GetHostByCPlusPlus(false, deadline, text.c_str(), 0, quiet);
        if (entry && !entry->addresses.empty())
            address = entry->addresses.front();
    }
    if (address == INADDR_NONE)
        return sInvalid;
    return IPv4(address, port);
}

TCFString LXSocketAddress::GetHostByAddr(bool withPort, const LXTimeStamp& deadline, bool quiet) const
{
    // Other families have no port of their own and read 0xFFFF, so sBadInput with a port gives
    // "BadInput:65535".
    const uint16_t port = fFamily == kFamilyIPv4 ? fPort : 0xFFFF;
    const TCFString suffix = withPort && port != 0 ? TCFString::CFPrintf(":%u", unsigned(port)) : TCFString();
    if (fFamily == kFamilyIPv4 && deadline != LXTimeStamp::sNever) {
        if (const auto entry = GetHostByCPlusPlus(true, deadline, "", fAddress, quiet))
            return entry->name + suffix;
    }
    switch (fFamily) {
    case kFamilyIPv4: {
        in_addr system{htonl(fAddress)};
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &system, dotted, sizeof dotted);
        return TCFString(dotted, kCFStringEncodingASCII) + suffix;
    }
    case kFamilyUnixDomain: return TCFString("UNIXDomain", kCFStringEncodingASCII) + suffix;
    case 0: return TCFString("BadInput", kCFStringEncodingASCII) + suffix;
    default: return TCFString("Unknown", kCFStringEncodingASCII) + suffix;
    }
}
