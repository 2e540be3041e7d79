#include "platform/InterruptedRuns.h"
#include "platform/Paths.h"
#include "platform/StopSignals.h"
#include "shell/core/WindowProgram.h"
#include "shell/qt/TavelinApplication.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // First of all, what a run cut short by a kill or a power loss left changed.
    tavelin::RepairInterruptedRuns();
    tavelin::CatchStopSignals();
    tavelin::qt::UseOffscreenWithoutDisplay();
    tavelin::qt::KeepQtNotesOutOfUnattendedRuns(
        tavelin::CommandLine(std::vector<std::string>(argv, argv + argc)));
    tavelin::qt::TavelinApplication application(argc, argv);
    // The application object has taken Qt's own options out of argv.
    return tavelin::RunWindowProgram(
        tavelin::CommandLine(std::vector<std::string>(argv, argv + argc)), tavelin::ExeDir());
}
