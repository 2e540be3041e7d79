#pragma once

#include <windows.h>

namespace tavelin::win32 {

// Handles every message waiting in the thread's queue, each window's
// handlers running inside the call, and returns without waiting. A quit
// message taken here is remembered for the message loop.
void PumpMessages();

// Handles messages, waiting for them, until the application is told to
// terminate: by a quit message, also one that a pump took earlier.
void RunMessageLoop();

// Asks the application to terminate once control gets back to its loop.
void RequestTerminate();

// A top-level window whose keyboard navigation follows the dialog rules:
// Tab and Shift+Tab through its tab stops, the arrows, Space on a button.
void AddDialogWindow(HWND window);
void RemoveDialogWindow(HWND window);

} // namespace tavelin::win32
