/*
 * Checks the small COM layer that the engine uses in place of the Windows one: identifiers and
 * result codes, reference counting, atomic counters and a few system calls. A minimal enumerator
 * reports its own destruction through a counter, which lets the lifetime test see exactly which
 * Release ends it.
 */
#include "dvdengine/Com.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <thread>
#include <vector>

using namespace dvdengine;

namespace {

class Counted : public TComObject<IEnumSTATSTG, IID_IEnumSTATSTG> {
public:
    explicit Counted(int* destroyed) : fDestroyed(destroyed) {}
    HRESULT Next(ULONG, tagSTATSTG*, ULONG*) override { return S_FALSE; }
    HRESULT Skip(ULONG) override { return E_FAIL; }
    HRESULT Reset() override { return S_OK; }
    HRESULT Clone(IEnumSTATSTG**) override { return E_FAIL; }

protected:
    // Protected, so outside code can't delete the object and has to go through Release.
    ~Counted() override { ++*fDestroyed; }

private:
    int* fDestroyed;
};

}  // namespace

TEST(Com, InterfaceIdentifiersHaveTheirStandardValues)
{
    EXPECT_EQ(IID_IStream.Data1, 0x0000000Cu);
    EXPECT_EQ(IID_ISequentialStream.Data1, 0x0120000Cu);
    EXPECT_EQ(IID_IStorage.Data4[0], 0xC0);
    EXPECT_EQ(IID_IStorage.Data4[7], 0x46);
    EXPECT_FALSE(IID_IStream == IID_IStorage);
    EXPECT_EQ(GUID_NULL, GUID{});
    EXPECT_EQ(E_FAIL, static_cast<HRESULT>(0x80000008u));
    // A result is a failure when its top bit is set, so S_FALSE counts as success.
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_FALSE(FAILED(S_FALSE));
}

TEST(Com, ObjectsLiveUntilTheirLastRelease)
{
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    // A new object already holds one reference, its creator's, so the first AddRef gives 2.
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->AddRef(), 3u);
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(destroyed, 0);

    // Starts out non-null to show that a refused query clears the pointer.
    void* out = &destroyed;
    EXPECT_EQ(object->QueryInterface(IID_IStream, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(object->QueryInterface(IID_IEnumSTATSTG, &out), S_OK);
    EXPECT_EQ(out, static_cast<IEnumSTATSTG*>(object));
    // The successful query added a reference, so two releases are needed from here.
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(ComThread, CountsChangeAtomically)
{
    int32_t count = 1;
    EXPECT_EQ(InterlockedDecrement(&count), 0);
    std::vector<std::thread> threads;
    for (int each = 0; each < 4; ++each) {
        threads.emplace_back([&count] {
            for (int step = 0; step < 100000; ++step) {
                // Each step adds one on balance, so four threads of 100000 steps end at 400000; a
                // lost update would show in the sum.
                InterlockedIncrement(&count);
                InterlockedDecrement(&count);
                InterlockedIncrement(&count);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(count, 400000);
}

TEST(Com, SystemCallsReportTheirFailures)
{
    EXPECT_FALSE(DeleteFile(L"/nonexistent-folder/file"));
    // The last error is kept as a negated errno value.
    EXPECT_EQ(GetLastError(), -ENOENT);
    EXPECT_FALSE(RemoveDirectory(L"/nonexistent-folder"));
    tagFILETIME now;
    EXPECT_EQ(CoFileTimeNow(&now), S_OK);
    EXPECT_LT(now.dwHighDateTime, 1000000u);
    BSTR copy = SysAllocString(L"name");
    EXPECT_STREQ(copy, L"name");
    SysFreeString(copy);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
}
