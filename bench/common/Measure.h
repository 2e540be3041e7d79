#pragma once

#include <string>
#include <vector>

namespace tavelin::bench {

// The least, middle and largest of a set of figures.
struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread SpreadOf(std::vector<double> values);

// Runs a command (found on PATH), its output thrown away, and gives the
// seconds of wall time it took; throws when it cannot start or fails.
double SecondsToRun(const std::vector<std::string>& command);

// Runs a command and gives what it printed; throws when it fails.
std::string OutputOf(const std::vector<std::string>& command);

// Writes every dirty page out and empties the page, dentry and inode caches,
// so that what follows reads from the disk. Needs root.
void DropCaches();

// The machine's load averages over 1, 5 and 15 minutes, as the kernel tells them.
std::string LoadAverages();

// Prints one line per side and one for the ratio of the first to the
// second, each as min / median / max, the ratio taken round by round; gives
// the ratio's spread.
Spread PrintComparison(const std::string& what, const std::string& firstName,
                       const std::vector<double>& first, const std::string& secondName,
                       const std::vector<double>& second);

// Prints the verdict on one target and gives whether it is met.
bool Verdict(const std::string& what, double median, double target);

// Prints whether every target was met, with the load after the figures, and
// gives the benchmark's exit status.
int FinalVerdict(bool met);

} // namespace tavelin::bench
