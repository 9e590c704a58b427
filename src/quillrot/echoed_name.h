// How the dialogue shows a file name it was given.
#pragma once

#include <string>
#include <string_view>

// `name` with each byte that could drive the terminal it is shown on written as \xNN,
// in two lower-case hex digits: every byte of a control character or a bidirectional
// control in UTF-8, as IsControlCharacter says, and every byte outside valid UTF-8
// that IsControlByte names. Every other byte, a backslash and the bytes of any code
// page included, stays as it is, so an ordinary name is shown exactly as it was typed.
std::string EchoedName(std::string_view name);
