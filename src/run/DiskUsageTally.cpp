/*
 * Sums what changed files take on disk before and after their change, under one mutex so that
 * steps on several workers may count at once; a file whose usage cannot be read adds nothing and
 * marks both totals approximate.
 */
#include "run/DiskUsageTally.h"

#include "platform/ListedFile.h"

namespace tavelin {

DiskUsage DiskUsageTally::CountBefore(const ListedFile& file) {
    return count(m_before, file);
}

void DiskUsageTally::CountAfter(const ListedFile& file) {
    count(m_after, file);
}

void DiskUsageTally::CountEstimatedAfter(const DiskUsage& usage) {
    const std::lock_guard lock(m_mutex);
    m_estimatedAfter += usage;
}

DiskUsage DiskUsageTally::count(DiskUsageCounter& counter, const ListedFile& file) {
    const std::lock_guard lock(m_mutex);
    const SystemResult<DiskUsage> usage = file.CountDiskUsage(counter);
    if (!usage.Succeeded()) {
        // The caller gets an empty usage marked approximate, and a dry run's estimate for after
        // the change carries that mark on.
        m_unread = true;
        return DiskUsage{.approximate = true};
    }
    return usage.Value();
}

DiskUsage DiskUsageTally::Before() const {
    const std::lock_guard lock(m_mutex);
    DiskUsage total = m_before.Total();
    total.approximate = total.approximate || m_unread;
    return total;
}

DiskUsage DiskUsageTally::After() const {
    const std::lock_guard lock(m_mutex);
    DiskUsage total = m_after.Total();
    total += m_estimatedAfter;
    total.approximate = total.approximate || m_unread;
    return total;
}

} // namespace tavelin
