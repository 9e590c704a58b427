// quillrot: the dialogue on the console, each input read where it lies when it can be.
#include "quillrot/dialogue.h"
#include "quillrot/input_text.h"

int main() { return RunOnConsole(OpenInputText); }
