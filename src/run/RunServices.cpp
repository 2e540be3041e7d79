#include "run/RunServices.h"

#include "platform/ListedFile.h"
#include "platform/TickCount.h"

namespace tavelin {

namespace {

// Each file's change waits on the disk and on btrfs's compression workers,
// so several in flight keep both busy: a run over 8,000 files took 2.7
// times as long with 1 as with 4, and 3 to 6 % less with 8 than with 4,
// compressing and decompressing alike (bench/run's README has the figures).
constexpr unsigned kFilesInFlight = 8;

const RunServices platformServices;
const RunServices* currentServices = &platformServices;

} // namespace

std::uint32_t RunServices::TickCount() const {
    return tavelin::TickCount();
}

LocalDateTime RunServices::LocalNow() const {
    return tavelin::LocalNow();
}

void RunServices::SetCompression(ListedFile& file, CompressionState state) const {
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
