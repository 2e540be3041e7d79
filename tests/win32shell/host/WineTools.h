#pragma once

#include "HostProcess.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavelin::test {

// The Wine prefix that scripts/test.sh made for the run (WINEPREFIX).
std::filesystem::path WinePrefix();
// Its drive C:.
std::filesystem::path DriveC();
// A host path as Windows names it under Wine: "C:\folder\file" inside the
// prefix's drive C:, else on drive Z:, the host's root.
std::string WindowsPathOf(const std::filesystem::path& hostPath);

// The program under test and the Windows test programs beside it, from the
// build (TAVELIN_EXE, TAVELIN_TEST_TOOLS).
std::filesystem::path TavelinExe();
std::filesystem::path TestTool(const std::string& name);

// Runs a Windows test program under Wine to its end (one minute at most).
Finished RunWineTool(const std::string& tool, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment = {});

} // namespace tavelin::test
