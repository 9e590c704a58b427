// How the dialogue shows a file name it was given.
#pragma once

#include <string>
#include <string_view>

// `name` with each C0 control byte (0x00 to 0x1F) and DEL (0x7F) written as \xNN, in
// two lower-case hex digits, so that a name cannot drive the terminal it is shown on.
// Every other byte, a backslash and the bytes of any code page included, stays as it
// is, so an ordinary name is shown exactly as it was typed.
std::string EchoedName(std::string_view name);
