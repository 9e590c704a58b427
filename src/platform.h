// The few things that differ between Windows and POSIX systems: how text files mark
// their line ends and their end, how a file is written through the system's own calls,
// how a console program waits for a key at the end, and how its arguments, its files'
// names and its standard input reach it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct TextRules {
  // Reading stops at the first 0x1A (Ctrl-Z) byte, as at the end of the file.
  bool endsAtCtrlZ;
  // Every LF written to a text file goes out as CR LF.
  bool writesCrLf;
};

// The text-file rules of the platform the tool was built for.
TextRules PlatformTextRules();

// Makes standard input give its bytes unchanged, as a file opened in binary mode does.
void ReadStandardInputAsBytes();

// The program's arguments after its name, in UTF-8 as the user typed them.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Opens the file of that UTF-8 name for reading its bytes unchanged. Returns nullptr,
// with errno saying why, on failure.
std::FILE* OpenForReading(const std::string& name);

// Asks the system to back the memory from `start` for `bytes` with large pages, which
// cost far fewer faults to map in. Only advice: does nothing where it is not offered.
void PreferLargePages(void* start, std::size_t bytes);

// True when `name` is a device or a pipe rather than a file on a disk. Such a name is
// written as it is: nothing can take its place.
bool IsDeviceOrPipe(const std::filesystem::path& name);

enum class OpenMode {
  kTruncate,  // an existing file is emptied, a missing one created
  kNewOnly,   // fails when anything, even a dangling link, already has the name
};

// Opens `name` for writing bytes unchanged, each write going straight to the system.
// A file it creates gets `permissions`, less what the user's file creation mask takes
// away. Returns -1 on failure.
int OpenForWriting(const std::filesystem::path& name, OpenMode mode,
                   std::filesystem::perms permissions);

// Writes all of `bytes` to `file`. Returns false when the system refuses any of them.
bool WriteAll(int file, std::string_view bytes);

// Closes `file`. Returns false when the system reports that writing it failed.
bool CloseFile(int file);

// Makes sure everything printed so far is on the console, then waits until the user
// presses a key, with the platform's usual prompt. Returns at once when standard input
// has nothing more to give, so that a scripted run never hangs.
void Pause();
