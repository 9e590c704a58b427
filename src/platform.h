// The few things that differ between Windows and POSIX systems: how text files mark
// their line ends and their end, and how a console program waits for a key at the end.
#pragma once

struct TextRules {
  // Reading stops at the first 0x1A (Ctrl-Z) byte, as at the end of the file.
  bool endsAtCtrlZ;
  // Every LF written to a text file goes out as CR LF.
  bool writesCrLf;
};

// The text-file rules of the platform the tool was built for.
TextRules PlatformTextRules();

// Makes sure everything printed so far is on the console, then waits until the user
// presses a key, with the platform's usual prompt. Returns at once when standard input
// has nothing more to give, so that a scripted run never hangs.
void Pause();
