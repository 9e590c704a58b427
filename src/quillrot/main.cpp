// quillrot: the dialogue on the console, under the platform's text-file rules, followed
// by the pause that keeps a console window open until the user has read it.
#include <iostream>
#include <new>

#include "platform/pause.h"
#include "platform/text_files.h"
#include "quillrot/dialogue.h"

int main() {
  int status = kFailed;
  try {
    status = RunDialogue(std::cin, std::cout, PlatformTextRules());
  } catch (const std::bad_alloc&) {
    std::cout << "\nNot enough memory to go on.\n";
  }
  std::cout << "\n";
  Pause();
  return status;
}
