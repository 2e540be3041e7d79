#include "platform/CommandPaths.h"
#include "platform/InterruptedRuns.h"
#include "platform/Paths.h"
#include "platform/StopSignals.h"
#include "shell/core/WindowProgram.h"
#include "shell/qt/TavelinApplication.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// An installed program keeps its log where installed programs write theirs;
// one run from a folder of its own (a copy, a build folder) beside itself.
// The package build says which it is.
std::string logFolder() {
    if constexpr (TAVELIN_INSTALLED_LAYOUT) {
        if (const tavelin::SystemResult<std::string> folder = tavelin::DefaultLogFolder();
            folder.Succeeded())
            return folder.Value();
    }
    return tavelin::ExeDir();
}

} // namespace

int main(int argc, char** argv) {
    // Asked by package tools and administrators: nothing else is done.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("Tavelin %s\n", TAVELIN_VERSION);
        return 0;
    }
    // First of all, what a run cut short by a kill or a power loss left changed.
    tavelin::RepairInterruptedRuns();
    tavelin::CatchStopSignals();
    tavelin::qt::UseOffscreenWithoutDisplay();
    tavelin::qt::KeepQtNotesOutOfUnattendedRuns(
        tavelin::CommandLine(std::vector<std::string>(argv, argv + argc)));
    tavelin::qt::TavelinApplication application(argc, argv);
    // The application object has taken Qt's own options out of argv.
    return tavelin::RunWindowProgram(
        tavelin::CommandLine(std::vector<std::string>(argv, argv + argc)), logFolder());
}
