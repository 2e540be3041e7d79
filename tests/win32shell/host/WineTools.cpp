/*
 * Reads the Wine prefix, the program under test and the test tools' folder from environment
 * variables that scripts/test.sh sets, turns host paths into the drive-letter paths Wine uses, and
 * runs a test tool under wine. Every lookup goes through fromEnvironment, so a missing variable
 * throws at first use.
 */
#include "WineTools.h"

#include <cstdlib>
#include <stdexcept>

namespace tavelin::test {

namespace {

std::filesystem::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, so a blank variable fails here instead of giving an empty
    // path.
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) + " is not set: run scripts/test.sh windows");
    return value;
}

} // namespace

std::filesystem::path WinePrefix() {
    return fromEnvironment("WINEPREFIX");
}

std::filesystem::path DriveC() {
    return WinePrefix() / "drive_c";
}

std::string WindowsPathOf(const std::filesystem::path& hostPath) {
    std::filesystem::path relative = hostPath.lexically_relative(DriveC());
    std::string path = "C:";
    // Wine's drive Z: is the host's root.
    if (relative.empty() || *relative.begin() == "..") {
        relative = hostPath.lexically_relative("/");
        path = "Z:";
    }
    for (const auto& part : relative)
        path += "\\" + part.string();
    return path;
}

std::filesystem::path TavelinExe() {
    return fromEnvironment("TAVELIN_EXE");
}

std::filesystem::path TestTool(const std::string& name) {
    return fromEnvironment("TAVELIN_TEST_TOOLS") / (name + ".exe");
}

Finished RunWineTool(const std::string& tool, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment) {
    std::vector<std::string> command = {"wine", TestTool(tool).string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunToEnd(command, environment, std::chrono::seconds(60));
}

} // namespace tavelin::test
