/*
 * Returns the n-th parameter of the process's wide command line after converting it to UTF-8.
 */
#include "platform/win32/CommandLineParameter.h"

#include "platform/CommandLineSplitting.h"
#include "platform/win32/Utf16.h"

#include <windows.h>

namespace tavelin::win32 {

std::string CommandLineParameter(int n) {
    if (n < 1)
        return {};
    return ParameterOfCommandLine(Utf8FromUtf16(GetCommandLineW()), n);
}

} // namespace tavelin::win32
