#pragma once

#include "platform/DiskUsage.h"

#include <mutex>

namespace tavelin {

class ListedFile;

// What the files a run changes take on disk, before their change and after
// it, counted by the steps on every worker at once.
class DiskUsageTally {
public:
    // Each gives the file's own usage as it counted it; a file that could not
    // be read makes the total approximate.
    DiskUsage CountBefore(const ListedFile& file);
    void CountAfter(const ListedFile& file);
    // A dry run's estimate of the usage after the change.
    void CountEstimatedAfter(const DiskUsage& usage);

    DiskUsage Before() const;
    DiskUsage After() const;

private:
    DiskUsage count(DiskUsageCounter& counter, const ListedFile& file);

    mutable std::mutex m_mutex;
    DiskUsageCounter m_before;
    DiskUsageCounter m_after;
    DiskUsage m_estimatedAfter;
    bool m_unread = false;
};

} // namespace tavelin
