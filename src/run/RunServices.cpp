#include "run/RunServices.h"

#include "platform/ListedFile.h"
#include "platform/TickCount.h"

namespace tavelin {

namespace {

// Measured with bench/run: see its README for the figures behind the choice.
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
