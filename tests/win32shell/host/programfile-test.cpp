// The program file Tavelin.exe as the system's shell reads it.
#include "HostProcess.h"
#include "TavelinUnderWine.h"
#include "WineTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

namespace tavelin::test {
namespace {

class ProgramFile : public UnderWineTest {};

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

std::string utf16(std::string_view text) {
    std::string wide;
    for (const char c : text)
        wide.append({c, '\0'});
    return wide;
}

// The bytes of a section of a program file, as objdump shows them in hex.
std::string sectionOf(const std::filesystem::path& file, const std::string& section) {
    const Finished dump =
        RunToEnd({"x86_64-w64-mingw32-objdump", "-s", "-j", section, file.string()});
    std::string bytes;
    std::istringstream lines(dump.output);
    for (std::string line; std::getline(lines, line);) {
        // " <address> <up to 4 words of 8 hex digits>  <the bytes as text>"
        std::istringstream words(line.substr(0, line.find("  ", 1)));
        std::string address;
        words >> address;
        if (address.empty() || line[0] != ' ')
            continue;
        for (std::string word; words >> word;) {
            for (std::size_t at = 0; at + 1 < word.size(); at += 2)
                bytes += static_cast<char>(std::stoi(word.substr(at, 2), nullptr, 16));
        }
    }
    return bytes;
}

// The checksum a debugger compares with the one in .gnu_debuglink: CRC-32
// with the polynomial of zlib.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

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

    const std::string bytes = bytesOf(TavelinExe());
    EXPECT_NE(bytes.find(utf16("ProductVersion") + std::string(2, '\0') + utf16(TAVELIN_VERSION)),
              std::string::npos);
}

// The manifest the loader reads, resource 1 of type RT_MANIFEST (24): run
// with the starting user's rights, laid out at the system's DPI, paths past
// 260 characters, Windows 7, 8, 8.1 and 10/11; no Common Controls 6, whose
// visual styles would replace the classic look.
TEST_F(ProgramFile, CarriesItsManifest) {
    const Finished dump = RunToEnd({"x86_64-w64-mingw32-objdump", "-p", TavelinExe().string()});
    ASSERT_EQ(dump.exitCode, 0);
    const std::size_t manifestType = dump.output.find("Entry: ID: 0x000018,");
    ASSERT_NE(manifestType, std::string::npos);
    EXPECT_EQ(dump.output.find("Entry: ID: ", manifestType + 1),
              dump.output.find("Entry: ID: 0x000001,", manifestType + 1));

    const std::string bytes = bytesOf(TavelinExe());
    const std::size_t start = bytes.find("<assembly ");
    const std::size_t end = bytes.find("</assembly>", start);
    ASSERT_NE(end, std::string::npos);
    const std::string manifest = bytes.substr(start, end - start);
    for (
        const char* part : {
            R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
            R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>)",
            R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">system</dpiAwareness>)",
            R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
            R"(<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>)",
            R"(<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>)",
            R"(<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>)",
            R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",
        })
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos);
}

// The program as released: under 1 MB, without debug information or
// symbols, which are in Tavelin.exe.debug beside it, named with its checksum
// in .gnu_debuglink; no path of the machine that built it.
TEST_F(ProgramFile, IsStrippedWithItsDebugInformationBesideIt) {
    const std::string bytes = bytesOf(TavelinExe());
    EXPECT_LT(bytes.size(), 1'000'000u);

    const Finished headers =
        RunToEnd({"x86_64-w64-mingw32-objdump", "-h", "-p", TavelinExe().string()});
    ASSERT_EQ(headers.exitCode, 0);
    EXPECT_EQ(headers.output.find(".debug_"), std::string::npos);
    EXPECT_NE(headers.output.find("symbols stripped"), std::string::npos);

    const std::string link = sectionOf(TavelinExe(), ".gnu_debuglink");
    const std::string name = "Tavelin.exe.debug";
    ASSERT_EQ(link.substr(0, name.size() + 1), name + std::string(1, '\0'));
    ASSERT_EQ(link.size() % 4, 0u);
    std::uint32_t linked = 0;
    for (std::size_t at = 0; at < 4; ++at)
        linked |= static_cast<std::uint32_t>(static_cast<unsigned char>(link[link.size() - 4 + at]))
                  << (8 * at);
    EXPECT_EQ(linked, crc32(bytesOf(TavelinExe().parent_path() / name)));
    const Finished debugHeaders = RunToEnd(
        {"x86_64-w64-mingw32-objdump", "-h", (TavelinExe().parent_path() / name).string()});
    EXPECT_NE(debugHeaders.output.find(".debug_info"), std::string::npos);

    for (const std::string& folder :
         {std::string(TAVELIN_SOURCE_FOLDER), TavelinExe().parent_path().string(),
          std::string("/usr/"), std::string("/tmp/")}) {
        EXPECT_EQ(bytes.find(folder), std::string::npos) << folder;
        EXPECT_EQ(bytes.find(utf16(folder)), std::string::npos) << folder;
    }
}

} // namespace
} // namespace tavelin::test
