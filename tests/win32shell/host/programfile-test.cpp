// The program file Tavelin.exe as the system's shell reads it.
#include "HostProcess.h"
#include "TavelinUnderWine.h"
#include "WineTools.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavelin::test {
namespace {

class ProgramFile : public UnderWineTest {};

// The program file carries its icon MAINICON: one image of 32 by 32 pixels
// at 32 bits a pixel with a 1-bit mask.
TEST_F(ProgramFile, CarriesItsIcon) {
    const Finished probe = RunWineTool("icon-probe", {WindowsPathOf(TavelinExe())});
    EXPECT_EQ(probe.exitCode, 0);
    EXPECT_TRUE(probe.output.starts_with("loaded 1\r\nimage 32 32 32 ")) << probe.output;
    EXPECT_TRUE(probe.output.ends_with(" 1\r\n")) << probe.output;
    EXPECT_EQ(std::count(probe.output.begin(), probe.output.end(), '\n'), 2);
}

} // namespace
} // namespace tavelin::test
