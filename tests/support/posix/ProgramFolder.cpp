#include "support/ProgramFolder.h"

#include "platform/posix/DriveMapping.h"

namespace tavelin::test {

ProgramFolder::ProgramFolder(const std::filesystem::path& folder) : m_text("C:\\") {
    SetDriveRoot(folder.string());
}

ProgramFolder::~ProgramFolder() {
    SetDriveRoot("/");
}

std::string UnusedDriveText() {
    return "D:";
}

} // namespace tavelin::test
