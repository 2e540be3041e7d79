#include "run/RunServices.h"

#include "platform/ListedFile.h"
#include "platform/TickCount.h"

namespace tavelin {

namespace {

// Each file's change waits on the disk and on btrfs's compression workers,
// so several in flight keep both busy: a run over 8,000 files took 2.7
// times as long with 1 as with 4, 1.3 times with 2, and with 8 it was no
// faster beyond the noise (ratios to 4 from 0.88 to 1.16), so 4, with fewer
// threads waiting. bench/run's README has the figures.
constexpr unsigned kFilesInFlight = 4;

const RunServices platformServices;
const RunServices* currentServices = &platformServices;

} // namespace

std::uint32_t RunServices::TickCount() const {
    return tavelin::TickCount();
}

LocalDateTime RunServices::LocalNow() const {
    return tavelin::LocalNow();
}

void RunServices::SetCompression(std::string_view, ListedFile& file, CompressionState state) const {
    file.SetCompression(state);
}

unsigned RunServices::FilesInFlight() const {
    return kFilesInFlight;
}

const RunServices& RunServices::Current() noexcept {
    return *currentServices;
}

void RunServices::SetCurrent(const RunServices* services) noexcept {
    currentServices = services ? services : &platformServices;
}

} // namespace tavelin
