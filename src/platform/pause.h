// How a console program waits for a key at the end of its run.
#pragma once

// Makes sure everything printed so far is on the console, then waits until the user
// presses a key, with the platform's usual prompt. On a terminal, keys pressed before
// the prompt do not count, and the terminal is left as it was, also when a signal
// stops or ends the run. Otherwise it waits for one byte of standard input or its end.
void Pause();
