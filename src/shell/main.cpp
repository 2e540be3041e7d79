#include "platform/Paths.h"
#include "shell/Program.h"
#include "shell/TavelinApplication.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    tavelin::UseOffscreenWithoutDisplay();
    tavelin::TavelinApplication application(argc, argv);
    // The application object has taken Qt's own options out of argv.
    return tavelin::RunProgram(tavelin::CommandLine(std::vector<std::string>(argv, argv + argc)),
                               tavelin::ExeDir());
}
