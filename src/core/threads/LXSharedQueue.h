#pragma once

#include "core/threads/LXThread.h"
#include "core/threads/LXTimeStamp.h"
#include "core/threads/UXThread.h"

#include <cstdint>
#include <memory>
#include <typeinfo>

// A first-in, first-out queue of intrusive links that threads hand work through. A link is in one
// queue at a time. Readers wait for a link until a deadline: sNever tries once, sForever waits without
// limit.
class LXSharedQueue {
public:
    explicit LXSharedQueue(bool ownsLinks);
    // A queue that owns its links destroys those still queued.
    virtual ~LXSharedQueue();
    LXSharedQueue(const LXSharedQueue&) = delete;
    LXSharedQueue& operator=(const LXSharedQueue&) = delete;

    // The oldest link, or null when the deadline passes with the queue still empty.
    virtual LXLink* Next(const LXTimeStamp& deadline);
    // 0 tries once, -1 waits without limit, anything else waits that many milliseconds.
    LXLink* Next(int ms);
    // A killed thread throws its kill error here; the link then stays the caller's.
    virtual void NextPut(LXLink* link);
    virtual void FirstPut(LXLink* link);
    // False when the link is not in the queue.
    virtual bool Remove(LXLink* link);
    // Calls `f` on every link from head to tail with the global lock held: `f` must not wait.
    virtual void DoForEach(void (*f)(LXLink&, void*), void* data);
    virtual int32_t GetSize() const;
    virtual bool IsEmpty() const;
    // Waits until the queue holds fewer than `count` links or the deadline passes, and answers the
    // count then. Every take wakes the wait, so a producer held back by a full queue goes on as soon
    // as a consumer has made room. For threads of the layer, once it has started.
    int32_t WaitForFewer(int32_t count, const LXTimeStamp& deadline);
    // Waits until the queue holds at least `count` links or the deadline passes, and answers the count
    // then; every put wakes the wait. For threads of the layer, once it has started.
    int32_t WaitForMore(int32_t count, const LXTimeStamp& deadline);

protected:
    LXLink* TakeNext(const LXTimeStamp& deadline);
    void Insert(LXLink* link, bool atHead);
    bool Unlink(LXLink* link);
    void Walk(void (*f)(LXLink&, void*), void* data);
    bool OwnsLinks() const { return fOwnsLinks; }

private:
    LXLowCondition fCondition;
    LXLowCondition fTaken;
    LXLink* fHead = nullptr;
    LXLink* fTail = nullptr;
    int32_t fCount = 0;
    bool fOwnsLinks = false;
};

// A shared queue of values. It is used only through Get, Put and ForEach: the base's Next, NextPut,
// Remove and DoForEach throw the integer -1.
template <class T>
class TXSharedQueue : public LXSharedQueue {
public:
    class element : public LXLink {
    public:
        explicit element(const T& value) : fValue(value) {}
        T fValue;
    };

    explicit TXSharedQueue(const T& emptyValue, bool ownsLinks = true)
        : LXSharedQueue(ownsLinks), fEmptyValue(emptyValue)
    {
    }

    LXLink* Next(const LXTimeStamp&) override { throw kUntypedUse; }
    void NextPut(LXLink*) override { throw kUntypedUse; }
    bool Remove(LXLink*) override { throw kUntypedUse; }
    void DoForEach(void (*)(LXLink&, void*), void*) override { throw kUntypedUse; }

    // The oldest value, or the empty value when the deadline passes.
    // A queued link that is not an element raises std::bad_cast; it is destroyed when the queue owns
    // its links.
    virtual T Get(const LXTimeStamp& deadline)
    {
        LXLink* link = TakeNext(deadline);
        if (!link)
            return fEmptyValue;
        auto* item = dynamic_cast<element*>(link);
        if (!item) {
            if (OwnsLinks())
                delete link;
            throw std::bad_cast();
        }
        std::unique_ptr<element> owned(item);
        return std::move(owned->fValue);
    }
    virtual void Put(const T& value)
    {
        std::unique_ptr<element> link(new element(value));
        Insert(link.get(), false);
        link.release();
    }
    // A queued link that is not an element of this queue raises std::bad_cast.
    virtual void ForEach(void (*f)(T&, void*), void* data)
    {
        struct Call {
            void (*f)(T&, void*);
            void* data;
        } call{f, data};
        Walk(
            [](LXLink& link, void* context) {
                auto& c = *static_cast<Call*>(context);
                c.f(dynamic_cast<element&>(link).fValue, c.data);
            },
            &call);
    }

private:
    static constexpr int kUntypedUse = -1;
    T fEmptyValue;
};
