// The program file Tavelin.exe as the system's shell reads it.
#include "HostProcess.h"
#include "TavelinUnderWine.h"
#include "WineTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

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

// The program file's header names Windows 7 (6.1), the oldest system whose
// calls it makes, and it carries its version information, which Properties
// shows: the resource type RT_VERSION (16) with the project's version.
TEST_F(ProgramFile, NamesWindows7AndCarriesItsVersion) {
    const Finished dump = RunToEnd({"x86_64-w64-mingw32-objdump", "-p", TavelinExe().string()});
    ASSERT_EQ(dump.exitCode, 0);
    for (const char* line :
         {"MajorOSystemVersion\t6\n", "MinorOSystemVersion\t1\n", "MajorSubsystemVersion\t6\n",
          "MinorSubsystemVersion\t1\n", "Entry: ID: 0x000010,"})
        EXPECT_NE(dump.output.find(line), std::string::npos) << line;

    std::ifstream file(TavelinExe(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    const auto utf16 = [](std::string_view text) {
        std::string wide;
        for (const char c : text)
            wide.append({c, '\0'});
        return wide;
    };
    EXPECT_NE(bytes.find(utf16("ProductVersion") + std::string(2, '\0') + utf16(TAVELIN_VERSION)),
              std::string::npos);
}

} // namespace
} // namespace tavelin::test
