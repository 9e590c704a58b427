// How text files and standard input reach the tool on the platform it was built for.
#pragma once

#include <cstdio>
#include <string>

#include "core/text_rules.h"

// The text-file rules of the platform the tool was built for.
TextRules PlatformTextRules();

// Makes standard input give its bytes unchanged, as a file opened in binary mode does.
void ReadStandardInputAsBytes();

// Makes standard output take bytes unchanged, as a file opened in binary mode does.
void WriteStandardOutputAsBytes();

// Opens the file of that UTF-8 name for reading its bytes unchanged. Returns nullptr,
// with errno saying why, on failure.
std::FILE* OpenForReading(const std::string& name);
