#pragma once

namespace tavelin {

// Every text the run shows or logs, exactly as the user sees it.
inline constexpr char kGoCaption[] = "Go";
inline constexpr char kStopCaption[] = "Stop";
inline constexpr char kErrorBoxCaption[] = "Tavelin - Error";
inline constexpr char kPathError[] =
    "Please enter a full local path, with a wild card.  For example, C:\\*";
inline constexpr char kDaysError[] = "Please enter a valid number of days.  For example, 90.";
// A run that would compress or decompress on a file system that can do
// neither is refused; each system names where the user can run it.
#ifdef _WIN32
inline constexpr char kVolumeError[] = "The volume of this path cannot compress files.  Please "
                                       "choose a folder on an NTFS volume.";
#else
inline constexpr char kVolumeError[] = "The volume of this path cannot compress files.  Please "
                                       "choose a folder on a btrfs file system.";
#endif
inline constexpr char kNoLogError[] = "You must run Tavelin before a log file will be available.";
inline constexpr char kWaiting[] = "Waiting...";
inline constexpr char kBuildingFileList[] = "Building File List... (takes about five minutes)";
inline constexpr char kListingFailed[] = "FAILED: ERROR BUILDING FILE LIST!";
inline constexpr char kWindowsErrorPrefix[] = "Windows Error: ";
inline constexpr char kCompressing[] = ") Compressing...";
inline constexpr char kDecompressing[] = ") Decompressing...";
inline constexpr char kNoAction[] = ") No Action Necessary...";
inline constexpr char kFileError[] = ") ERROR: ";
inline constexpr char kWouldCompress[] = ") Would compress...";
inline constexpr char kWouldDecompress[] = ") Would decompress...";
inline constexpr char kSkippedBelowMinimum[] = ") Skipped, smaller than the minimum size...";
inline constexpr char kSkippedIncompressible[] = ") Skipped, would not shrink...";
// Before a folder the listing could not search, whose files were not listed.
inline constexpr char kFolderError[] = "ERROR: Folder not searched: ";
inline constexpr char kCancelled[] = "Cancelled...";
inline constexpr char kLaunchingDefragmenter[] = "Launching defragmenter...";
inline constexpr char kPercentPrefix[] = "Percent of Files Compressed: ";
inline constexpr char kDone[] = "Done.  Log file saved to Tavelin.log.";
inline constexpr char kSaveFailed[] = "Done.  ERROR SAVING LOG FILE...";
inline constexpr char kOpeningLog[] = "Opening log file...";
inline constexpr char kLogFileName[] = "Tavelin.log";
inline constexpr char kLogSeparator[] = " - ";
// A file a run cut short had made writable, read-only again since the start.
inline constexpr char kRepairedAfterInterruptedRun[] = "Read-only again after an interrupted run";
inline constexpr char kLogBusyError[] =
    "Another run is writing Tavelin.log now.  Please try again when it has ended.";
// What an unattended run writes to standard error, for whoever scheduled it,
// before the path and the reason.
inline constexpr char kLogBusyReport[] = "Tavelin: another run is writing ";
inline constexpr char kSaveFailedReport[] = "Tavelin: ERROR SAVING LOG FILE ";
inline constexpr char kVolumeReport[] = "Tavelin: cannot compress files on the volume of ";

} // namespace tavelin
