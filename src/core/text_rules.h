// How a platform's text files mark their line ends and their end.
#pragma once

struct TextRules {
  // Reading stops at the first 0x1A (Ctrl-Z) byte, as at the end of the file.
  bool endsAtCtrlZ;
  // Every LF written to a text file goes out as CR LF.
  bool writesCrLf;
};

// The rules of the platform the tool was built for, as its platform layer tells them
// (platform/text_files.h).
TextRules PlatformTextRules();
