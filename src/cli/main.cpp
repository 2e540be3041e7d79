/*
 * Passes the command line, as ProgramArguments converts it, to StartCommand and returns its status
 * as the process's exit code.
 */
#include "cli/CommandStart.h"
#include "platform/CommandPaths.h"

int main(int argc, char** argv) {
    return tavelin::cli::StartCommand(tavelin::ProgramArguments(argc, argv));
}
