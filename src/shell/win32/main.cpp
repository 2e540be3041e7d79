/*
 * Windows entry point: ignores every argument and returns the status StartTavelin gives.
 */
#include "shell/win32/ProgramStart.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return tavelin::win32::StartTavelin();
}
