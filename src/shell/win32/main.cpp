#include "platform/Paths.h"
#include "platform/win32/Utf16.h"
#include "shell/core/CommandLine.h"
#include "shell/core/WindowProgram.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return tavelin::RunWindowProgram(
        tavelin::CommandLine::OfWholeLine(tavelin::win32::Utf8FromUtf16(GetCommandLineW())),
        tavelin::ExeDir());
}
