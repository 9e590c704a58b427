// The removal of the new file when Ctrl-C or Ctrl-Break ends the run.
#pragma once

#include <filesystem>

// From now until StopRemovingOnInterrupt, Ctrl-C or Ctrl-Break removes the file of that
// name before the system ends the run. One file at a time: each call must be followed
// by StopRemovingOnInterrupt before the next.
void RemoveOnInterrupt(const std::filesystem::path& name);

// An interrupt then removes nothing.
void StopRemovingOnInterrupt();
