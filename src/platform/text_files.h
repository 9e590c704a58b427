// How text files and standard input reach the tool on the platform it was built for.
#pragma once

#include <cstdio>
#include <istream>
#include <memory>
#include <string>

#include "platform/open_files.h"

// Whether text files here end at their first 0x1A byte (Ctrl-Z), as at the end of the
// file: on Windows, as on DOS before it; not on POSIX systems.
bool TextFilesEndAtCtrlZ();

// Whether each LF written to a text file here goes out as CR LF: on Windows; not on
// POSIX systems.
bool TextFilesWriteCrLf();

// Makes standard input give its bytes unchanged, as a file opened in binary mode does.
void ReadStandardInputAsBytes();

// Makes standard output take bytes unchanged, as a file opened in binary mode does.
void WriteStandardOutputAsBytes();

// Opens the file of that UTF-8 name for reading its bytes unchanged. Its links are
// followed as an output's name is (FindPlace, platform/output_files.h): never through a
// link that another user made in a sticky folder anyone may write, such as /tmp, since
// it may lead to a file of the user's own that the user never meant to read. A name of
// one of the run's own open files (/dev/stdin, /dev/fd/N, /proc/self/fd/N) opens that
// file, unless the run holds it open only for writing, as a standard output piped to
// another program: reading that would wait for the run itself. Returns nullptr, with
// errno saying why, on failure: EACCES for such a link, EBADF for such a file.
Stream OpenForReading(const std::string& name);

// Opens the file of that name as OpenForReading does, as a stream of its bytes
// unchanged, whose bad() tells a failed read from the end. Returns nullptr on failure.
std::unique_ptr<std::istream> OpenStreamForReading(const std::string& name);
