// POSIX systems: text files are bytes with LF line ends and no mark at their end.
#include "platform/text_files.h"

TextRules PlatformTextRules() { return {.endsAtCtrlZ = false, .writesCrLf = false}; }

// Standard input has no text mode here.
void ReadStandardInputAsBytes() {}

void WriteStandardOutputAsBytes() {}

std::FILE* OpenForReading(const std::string& name) { return std::fopen(name.c_str(), "rb"); }
