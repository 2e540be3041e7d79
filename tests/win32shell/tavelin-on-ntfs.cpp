// Tavelin.exe as it runs on an NTFS volume, for the tests of its runs: Wine's
// drives report no compression, so the volume check reads the flag NTFS
// reports as well; everything else is the program as built.
#include "platform/win32/VolumeCalls.h"
#include "shell/win32/ProgramStart.h"
#include "support/win32/NtfsVolumeFlags.h"

#include <windows.h>

namespace {} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    tavelin::win32::g_volumeCalls = {tavelin::test::NtfsVolumeFlags};
    return tavelin::win32::StartTavelin();
}
