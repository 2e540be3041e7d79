#include "shell/core/HelpText.h"

namespace tavelin {

// The lines are held at most 87 characters wide, the opening paragraph's
// lines each ending in a blank but its last; the memo wraps them for display.
const std::array<std::string_view, 35> kHelpLines = {
    "The file compression of Windows can slow a computer down a great deal, ",
    "above all for files that are written to often.  Writing to any part of a ",
    "compressed file makes the whole file be compressed again, which costs extra ",
    "memory and processor time, and files that are compressed again and again ",
    "become fragmented.  This utility compresses all the files on your hard drive ",
    "by their Date Modified time instead, which gives almost the same saving of ",
    "disk space for a fraction of the cost in speed.  This product comes without ",
    "any warranty, and its developer accepts no liability for accidental damage ",
    "of any kind.",
    "",
    "Technical Details and Features",
    "-Allows user to specify how long ago the file must have been modified before ",
    "compressing.",
    "-Allows user to automatically run the executable by adding the parameter '/autorun'. ",
    " This also permits the user to schedule the task using Windows Task Scheduler.",
    "-Allows user to specify wild cards (such as *, *.*, or *.txt)",
    "-Allows user to specify the directory.",
    "-Generates a report of the actions the program took.  The log file ",
    "Tavelin.log contains the detailed information.",
    "-NOTE: It is strongly recommended that you perform defrag after running this ",
    "program.  Compressing files for the first time will fragment them significantly.",
    "-NOTE: Running this application takes some time.  It is better to run it overnight.",
    "",
    "Change Log",
    "v1.04",
    "- Tavelin will no longer compress files with the System File attribute ",
    "(such as ntldr).",
    "",
    "v1.03",
    "- Drastically reduced ram usage.",
    "- Fixed incorrect \"compressed bytes\" reporting.",
    "- Users can cancel during the \"File Building\" stage.",
    "",
    "Requirements",
    "Windows NT/2000/XP/2003/Vista Compatible...",
};

} // namespace tavelin
