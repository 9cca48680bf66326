/*
 * Joins a UDF and an ISO 9660 tree into one that asks the UDF tree first and falls back path by
 * path. Find, List and Open answer from the ISO 9660 tree only where the UDF answer fails or is
 * damaged and ISOServes accepts the path, and they record that path with Rescued. Problems reports
 * the recorded paths, so its list can grow as the tree is used.
 */
#include "images/BridgedTree.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::VolumeFile;
using platform::VolumeItem;
using platform::VolumeTree;

class BridgedTree : public VolumeTree {
public:
    BridgedTree(std::unique_ptr<VolumeTree> udf, std::unique_ptr<VolumeTree> iso)
        : fUDF(std::move(udf)), fISO(std::move(iso))
    {
    }

    std::string VolumeName() const override { return fUDF->VolumeName(); }

    // The UDF tree's damage, then the paths that the ISO 9660 tree serves because of it.
    std::vector<std::string> Problems() const override
    {
        std::vector<std::string> problems = fUDF->Problems();
        std::lock_guard hold(fLock);
        for (const std::string& path : fRescued)
            problems.push_back(path +
                               ": the UDF tree cannot read it, so it is read through the ISO 9660 tree");
        return problems;
    }

    bool IsDamaged(const std::string& path) override { return fUDF->IsDamaged(path) && !ISOServes(path); }

    int32_t Find(const std::string& path, VolumeItem& item) override
    {
        const int32_t error = fUDF->Find(path, item);
        // Success alone is not enough, since an item can be found and still be damaged. When
        // neither tree serves the path, the caller gets the UDF tree's own result.
        if ((error == kNoErr && !fUDF->IsDamaged(path)) || !ISOServes(path))
            return error;
        fISO->Find(path, item);
        Rescued(path);
        return kNoErr;
    }

    int32_t List(const std::string& path, std::vector<VolumeItem>& items) override
    {
        const int32_t error = fUDF->List(path, items);
        if (error != kNoErr) {
            if (!ISOServes(path))
                return error;
            Rescued(path);
            return fISO->List(path, items);
        }
        // An item of an intact folder whose own entry or data is damaged is the ISO 9660 tree's, under
        // the name the folder lists.
        for (VolumeItem& item : items) {
            // The root adds nothing here, so "/" and "a" give "/a", not "//a".
            const std::string child = (path == "/" ? "" : path) + "/" + item.name;
            VolumeItem other;
            if (fUDF->IsDamaged(child) && ISOServes(child) && fISO->Find(child, other) == kNoErr) {
                other.name = item.name;
                item = std::move(other);
                Rescued(child);
            }
        }
        return kNoErr;
    }

    int32_t Open(const std::string& path, std::unique_ptr<VolumeFile>& file) override
    {
        const int32_t error = fUDF->Open(path, file);
        if ((error == kNoErr && !fUDF->IsDamaged(path)) || !ISOServes(path))
            return error;
        // Drops a file that the UDF tree may have opened despite the damage.
        file.reset();
        Rescued(path);
        return fISO->Open(path, file);
    }

private:
    // Whether the ISO 9660 tree has the path and reads it whole.
    bool ISOServes(const std::string& path)
    {
        VolumeItem item;
        return fISO->Find(path, item) == kNoErr && !fISO->IsDamaged(path);
    }

    void Rescued(const std::string& path)
    {
        // The lock guards only this set, which Problems reads under it too. A path rescued many
        // times is reported once.
        std::lock_guard hold(fLock);
        fRescued.insert(path);
    }

    std::unique_ptr<VolumeTree> fUDF;
    std::unique_ptr<VolumeTree> fISO;
    mutable std::mutex fLock;
    std::set<std::string> fRescued;
};

}  // namespace

std::unique_ptr<VolumeTree> MakeBridgedTree(std::unique_ptr<VolumeTree> udf, std::unique_ptr<VolumeTree> iso)
{
    // With one tree missing the other is returned unwrapped, so BridgedTree can rely on both
    // pointers. Two nulls give null.
    if (!iso)
        return udf;
    if (!udf)
        return iso;
    return std::make_unique<BridgedTree>(std::move(udf), std::move(iso));
}
