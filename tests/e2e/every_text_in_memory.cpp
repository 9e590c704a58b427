// The build of quillrot that the end-to-end suite runs a second time: it holds every
// text in memory, as it does a pipe's, so that the suite holds the text in memory and
// the text read where it lies to the same bytes.
#include "quillrot/dialogue.h"
#include "quillrot/input_text.h"

int main() { return RunOnConsole(OpenTextInMemory); }
