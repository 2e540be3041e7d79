#include "shell/win32/MessagePump.h"

#include "platform/win32/StopSignalEvent.h"

#include <algorithm>
#include <vector>

namespace tavelin::win32 {

namespace {

bool quitTaken = false;
std::vector<HWND> dialogWindows;

// Enter and Esc, as keys and as characters.
bool isEnterOrEscape(const MSG& message) {
    switch (message.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
        return message.wParam == VK_RETURN || message.wParam == VK_ESCAPE;
    case WM_CHAR:
        return message.wParam == L'\r' || message.wParam == 0x1B;
    default:
        return false;
    }
}

// True when the message was a key that the dialog rules handled.
bool isDialogMessage(MSG& message) {
    const HWND topLevel = GetAncestor(message.hwnd, GA_ROOT);
    if (topLevel == nullptr ||
        std::find(dialogWindows.begin(), dialogWindows.end(), topLevel) == dialogWindows.end())
        return false;
    // No button is a default or cancel button, so Enter and Esc press none;
    // the dialog rules would press a push button that has the focus on Enter.
    if (isEnterOrEscape(message))
        return true;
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
    // A request to end the program that comes while no run is going ends it
    // here; a run sees one itself, and ends the program once it has wound down.
    HANDLE stopSignal = StopSignalEvent();
    while (!quitTaken) {
        const DWORD waitingFor = stopSignal != nullptr ? 1 : 0;
        if (MsgWaitForMultipleObjectsEx(waitingFor, &stopSignal, INFINITE, QS_ALLINPUT,
                                        MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0 &&
            waitingFor == 1) {
            stopSignal = nullptr;
            RequestTerminate();
        }
        PumpMessages();
    }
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
