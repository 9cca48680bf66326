#pragma once

#include <cstdint>
#include <span>
#include <vector>

class CVCDListFactory;

// One list of a Video CD's play-sequence descriptor: a play list of play items, or a selection list
// that shows a still and offers other lists. List IDs run from 1 to 32,767; 0 means none. Only list 1
// is kept in the list-offset table: every other list is "rejected" there, which sets bit 15 of the ID
// written with the list.
class CVCDList {
public:
    static constexpr int32_t kHighestListID = 0x7FFF;
    static constexpr uint16_t kRejectedBit = 0x8000;
    // The record that ends the descriptor, and the offset field of a list that is not there.
    static constexpr uint8_t kEndListHeader = 0x1F;
    static constexpr uint16_t kNoOffset = 0xFFFF;

    CVCDList() = default;
    CVCDList(const CVCDList&) = delete;
    CVCDList& operator=(const CVCDList&) = delete;
    virtual ~CVCDList() = default;

    virtual int32_t SizeOnDisk() const = 0;
    // Writes the record at the start of `out`, which holds at least SizeOnDisk() bytes; the offsets of
    // the lists it names come from the factory's offset table.
    virtual void DumpToBuffer(const CVCDListFactory& factory, std::span<uint8_t> out) const = 0;
    virtual bool RejectedInLOT() const { return fRejected; }
    virtual uint8_t Header() const = 0;
    virtual int32_t ListID() const { return fListID; }
    // The ID with bit 15 set for a rejected list; kErrParam for an ID outside 0 to 32,767.
    virtual uint16_t OnDiskListID() const;
    virtual int32_t PreviousListID() const { return fPreviousListID; }
    virtual int32_t NextListID() const { return fNextListID; }
    virtual int32_t ReturnListID() const { return fReturnListID; }
    virtual int32_t WaitTimeSeconds() const { return fWaitTime; }
    virtual void SetListID(int32_t id);
    virtual void SetPreviousListID(int32_t id) { fPreviousListID = id; }
    virtual void SetNextListID(int32_t id) { fNextListID = id; }
    virtual void SetReturnListID(int32_t id) { fReturnListID = id; }
    virtual void SetWaitTimeSeconds(int32_t seconds) { fWaitTime = seconds; }

    const std::vector<int32_t>& Items() const { return fItems; }

protected:
    std::vector<int32_t> fItems;
    int32_t fWaitTime = 0;
    int32_t fListID = 0;
    int32_t fPreviousListID = 0;
    int32_t fNextListID = 0;
    int32_t fReturnListID = 0;
    bool fRejected = true;
};

// Plays its items one after another.
class CVCDPlayList : public CVCDList {
public:
    static constexpr uint8_t kHeader = 0x10;
    static constexpr int32_t kFixedSize = 14;

    int32_t SizeOnDisk() const override { return kFixedSize + 2 * static_cast<int32_t>(fItems.size()); }
    void DumpToBuffer(const CVCDListFactory& factory, std::span<uint8_t> out) const override;
    uint8_t Header() const override { return kHeader; }

    virtual uint8_t NumberOfItems() const { return static_cast<uint8_t>(fItems.size()); }
    virtual int32_t PauseTimeSeconds() const { return fPauseTime; }
    virtual void SetPauseTimeSeconds(int32_t seconds) { fPauseTime = seconds; }
    // kErrParam past the 255 items that the count byte holds.
    virtual void AddPlayItemID(int32_t id);

private:
    int32_t fPauseTime = 0;
};

// Shows its play item and waits for a choice among its selections.
class CVCDSelectionList : public CVCDList {
public:
    static constexpr uint8_t kHeader = 0x18;
    static constexpr int32_t kFixedSize = 20;
    // Play the item once, and jump as soon as a choice is made.
    static constexpr uint8_t kLoopAndJump = 0x81;

    // The byte a wait time is written as: 255 waits for ever, up to 60 seconds count one by one, then
    // in steps of ten seconds up to 2,000, and 254 stands for anything longer.
    static uint8_t TimeoutCode(int32_t seconds);

    int32_t SizeOnDisk() const override { return kFixedSize + 2 * static_cast<int32_t>(fItems.size()); }
    void DumpToBuffer(const CVCDListFactory& factory, std::span<uint8_t> out) const override;
    uint8_t Header() const override { return kHeader; }

    virtual uint8_t NumberOfSelections() const { return static_cast<uint8_t>(fItems.size()); }
    virtual uint8_t BaseOfSelectionNumber() const { return fBaseOfSelectionNumber; }
    virtual int32_t DefaultListID() const { return fDefaultListID; }
    virtual int32_t TimeoutListID() const { return fTimeoutListID; }
    virtual uint16_t PlayItem() const { return fPlayItem; }
    virtual void SetDefaultListID(int32_t id) { fDefaultListID = id; }
    virtual void SetTimeoutListID(int32_t id) { fTimeoutListID = id; }
    virtual void SetBaseOfSelectionNumber(int32_t base)
    {
        fBaseOfSelectionNumber = static_cast<uint8_t>(base);
    }
    virtual void SetPlayItem(int32_t item) { fPlayItem = static_cast<uint16_t>(item); }
    // kErrParam past the 255 selections that the count byte holds.
    virtual void AddSelectionID(int32_t id);

private:
    uint8_t fBaseOfSelectionNumber = 0;
    int32_t fDefaultListID = 0;
    int32_t fTimeoutListID = 0;
    uint16_t fPlayItem = 0;
};
