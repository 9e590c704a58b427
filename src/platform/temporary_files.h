// Files the tool keeps for itself while it runs, which nobody else is meant to see.
#pragma once

#include <cstdio>
#include <filesystem>

#include "platform/open_files.h"

// The folder such files are made in: TMPDIR when it is set and not empty, else the
// system's folder for temporary files (on Windows, the one TMP or TEMP names).
std::filesystem::path TemporaryFolder();

// An empty file in `folder`, open for writing and reading, that no name leads to once
// this returns and that the system removes when it is closed. It never takes the
// place of standard input, output or error, even when one of them is closed. Returns
// none, with errno saying why, when the file cannot be made.
Stream OpenUnnamedFile(const std::filesystem::path& folder);
