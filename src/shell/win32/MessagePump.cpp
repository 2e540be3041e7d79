#include "shell/win32/MessagePump.h"

#include <algorithm>
#include <vector>

namespace tavelin::win32 {

namespace {

bool quitTaken = false;
std::vector<HWND> dialogWindows;

bool isDialogMessage(MSG& message) {
    const HWND topLevel = GetAncestor(message.hwnd, GA_ROOT);
    if (topLevel == nullptr ||
        std::find(dialogWindows.begin(), dialogWindows.end(), topLevel) == dialogWindows.end())
        return false;
    return IsDialogMessageW(topLevel, &message) != FALSE;
}

void handle(MSG& message) {
    if (isDialogMessage(message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

} // namespace

void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            quitTaken = true;
        else
            handle(message);
    }
}

void RunMessageLoop() {
    MSG message;
    while (!quitTaken && GetMessageW(&message, nullptr, 0, 0) > 0)
        handle(message);
}

void RequestTerminate() {
    PostQuitMessage(0);
}

void AddDialogWindow(HWND window) {
    dialogWindows.push_back(window);
}

void RemoveDialogWindow(HWND window) {
    dialogWindows.erase(std::remove(dialogWindows.begin(), dialogWindows.end(), window),
                        dialogWindows.end());
}

} // namespace tavelin::win32
