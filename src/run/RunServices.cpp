#include "run/RunServices.h"

#include "platform/ListedFile.h"
#include "platform/TickCount.h"
#include "platform/VolumeCompression.h"

namespace tavelin {

namespace {

// Each file's step waits on the disk and on btrfs's compression workers, so
// several in flight keep both busy. With only as many files ahead as there
// were worker threads, the workers idled behind every large file until the
// pass had logged it; with 16 ahead they go on with the small files that
// follow, and a run over 8,000 files took 0.85 to 0.90 of the time (64 ahead
// was no faster). bench/run's README has the figures.
constexpr unsigned kFilesInFlight = 16;

const RunServices platformServices;
const RunServices* currentServices = &platformServices;

} // namespace

std::uint32_t RunServices::TickCount() const {
    return tavelin::TickCount();
}

LocalDateTime RunServices::LocalNow() const {
    return tavelin::LocalNow();
}

SystemStatus RunServices::SetCompression(std::string_view, ListedFile& file, CompressionState state,
                                         DecompressionRoom& room,
                                         const std::stop_token& stop) const {
    return file.SetCompression(state, room, stop);
}

bool RunServices::VolumeCompresses(std::string_view folder) const {
    return tavelin::VolumeCompresses(folder);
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
