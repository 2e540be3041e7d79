// tavelin-cli.exe as it runs on an NTFS volume, for the tests of its runs:
// Wine's drives report no compression, so the volume check reads the flag
// NTFS reports as well; everything else is the program as built.
#include "cli/CommandStart.h"
#include "platform/CommandPaths.h"
#include "platform/win32/VolumeCalls.h"
#include "support/win32/NtfsVolumeFlags.h"

int main(int argc, char** argv) {
    tavelin::win32::g_volumeCalls = {tavelin::test::NtfsVolumeFlags};
    return tavelin::cli::StartCommand(tavelin::ProgramArguments(argc, argv));
}
