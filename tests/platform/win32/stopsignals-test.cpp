// The console's control events, as the program sees them once it catches
// them: a request to stop, noted and signalled to the message loop. The
// close, logoff and shutdown events cannot be sent by a program; they go
// through the same handler.
#include "platform/StopSignals.h"
#include "platform/win32/StopSignalEvent.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace tavelin {
namespace {

TEST(Win32StopSignalsTest, ACtrlCIsNotedAsAStopAndEndsNothing) {
    CatchStopSignals();
    ASSERT_NE(win32::StopSignalEvent(), nullptr);
    EXPECT_FALSE(StopSignalReceived());
    EXPECT_EQ(WaitForSingleObject(win32::StopSignalEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // To every process of this console: this one goes on to the checks below.
    // A test started without a console is given one.
    if (GetConsoleWindow() == nullptr)
        AllocConsole();
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    ASSERT_EQ(WaitForSingleObject(win32::StopSignalEvent(), 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(StopSignalReceived());
}

} // namespace
} // namespace tavelin
