#include "platform/Paths.h"
#include "platform/win32/Utf16.h"
#include "shell/core/CommandLine.h"
#include "shell/win32/Program.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return tavelin::win32::RunProgram(
        tavelin::CommandLine::OfWholeLine(tavelin::win32::Utf8FromUtf16(GetCommandLineW())),
        tavelin::ExeDir());
}
