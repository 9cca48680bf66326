/*
 * Hands links from producers to readers through a singly linked list whose head, tail and count
 * change together under the critical section. Insert broadcasts fCondition for those who wait for
 * links, while TakeNext and Unlink broadcast fTaken for those who wait for room. The public calls
 * that put, take, remove and walk merely forward to protected ones, so a subclass can close the
 * public form and still use the list.
 */
#include "core/threads/LXSharedQueue.h"

LXSharedQueue::LXSharedQueue(bool ownsLinks) : fOwnsLinks(ownsLinks) {}

LXSharedQueue::~LXSharedQueue()
{
    LXLink* link = nullptr;
    {
        // The list is detached under the lock and destroyed outside it, so the links' destructors
        // run without the lock.
        StXCritical critical;
        link = fHead;
        fHead = fTail = nullptr;
        fCount = 0;
    }
    while (link) {
        // Read first, because the link may be deleted below.
        LXLink* next = link->fNext;
        link->fNext = nullptr;
        if (fOwnsLinks)
            delete link;
        link = next;
    }
}

LXLink* LXSharedQueue::Next(const LXTimeStamp& deadline)
{
    return TakeNext(deadline);
}

LXLink* LXSharedQueue::Next(int ms)
{
    if (ms == 0)
        return Next(LXTimeStamp::sNever);
    if (ms == -1)
        return Next(LXTimeStamp::sForever);
    return Next(LXTimeStamp::MillisecondsFromNow(ms));
}

void LXSharedQueue::NextPut(LXLink* link)
{
    Insert(link, false);
}

void LXSharedQueue::FirstPut(LXLink* link)
{
    Insert(link, true);
}

bool LXSharedQueue::Remove(LXLink* link)
{
    return Unlink(link);
}

void LXSharedQueue::DoForEach(void (*f)(LXLink&, void*), void* data)
{
    Walk(f, data);
}

int32_t LXSharedQueue::GetSize() const
{
    StXCritical critical;
    return fCount;
}

bool LXSharedQueue::IsEmpty() const
{
    return GetSize() == 0;
}

int32_t LXSharedQueue::WaitForFewer(int32_t count, const LXTimeStamp& deadline)
{
    StXCritical critical;
    // With count 3 and 3 links queued this waits; a take that leaves 2 ends it.
    while (fCount >= count && deadline.IsFuture())
        LXThread::SetPrimWaitStateAndWaitAroundCritical(fTaken, deadline);
    return fCount;
}

int32_t LXSharedQueue::WaitForMore(int32_t count, const LXTimeStamp& deadline)
{
    StXCritical critical;
    while (fCount < count && deadline.IsFuture())
        LXThread::SetPrimWaitStateAndWaitAroundCritical(fCondition, deadline);
    return fCount;
}

LXLink* LXSharedQueue::TakeNext(const LXTimeStamp& deadline)
{
    StXCritical critical;
    if (fHead || deadline == LXTimeStamp::sNever) {
        LXThread::PrimitiveYieldOnError();
    } else {
        while (!fHead && deadline.IsFuture())
            LXThread::SetPrimWaitStateAndWaitAroundCritical(fCondition, deadline);
    }
    LXLink* link = fHead;
    if (!link)
        return nullptr;
    fHead = link->fNext;
    // The last link was also the tail; a stale tail would make the next Insert append to a link
    // that has left the queue.
    if (!fHead)
        fTail = nullptr;
    link->fNext = nullptr;
    --fCount;
    fTaken.Broadcast();
    return link;
}

void LXSharedQueue::Insert(LXLink* link, bool atHead)
{
    if (!link)
        return;
    StXCritical critical;
    // A producer that never waits still notices its kill here, before the link is queued.
    LXThread::PrimitiveYieldOnError();
    if (atHead) {
        link->fNext = fHead;
        fHead = link;
        if (!fTail)
            fTail = link;
    } else {
        link->fNext = nullptr;
        if (fTail)
            fTail->fNext = link;
        else
            fHead = link;
        fTail = link;
    }
    ++fCount;
    // Every reader re-checks, so that a reader woken and then killed or timed out keeps no link
    // waiting.
    fCondition.Broadcast();
}

bool LXSharedQueue::Unlink(LXLink* link)
{
    StXCritical critical;
    LXLink* previous = nullptr;
    // A link knows only its successor, so previous trails one step behind; it is null while
    // current is the head.
    for (LXLink* current = fHead; current; previous = current, current = current->fNext) {
        if (current != link)
            continue;
        (previous ? previous->fNext : fHead) = current->fNext;
        // The tail moves back one link, or becomes null when this was the only one.
        if (fTail == current)
            fTail = previous;
        current->fNext = nullptr;
        --fCount;
        fTaken.Broadcast();
        return true;
    }
    return false;
}

void LXSharedQueue::Walk(void (*f)(LXLink&, void*), void* data)
{
    StXCritical critical;
    // The successor is read after f returns, so f must neither unlink nor destroy the link it is
    // given.
    for (LXLink* link = fHead; link; link = link->fNext)
        f(*link, data);
}
