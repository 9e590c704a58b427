// How the program's arguments reach it.
#pragma once

#include <string>
#include <vector>

// The program's arguments after its name, in UTF-8 as the user typed them.
std::vector<std::string> ProgramArguments(int argc, char** argv);
