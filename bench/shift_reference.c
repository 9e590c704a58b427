/* The least a program does to shift a file: it reads standard input in 1 MiB blocks,
   adds the shift given as its argument to each byte and writes the blocks to standard
   output. The benchmark holds quillrot-guess --decode to it. */
#include <stdio.h>
#include <stdlib.h>

static unsigned char block[1 << 20];

int main(int argc, char** argv) {
  const unsigned char shift = (unsigned char)(argc > 1 ? atoi(argv[1]) : 0);
  size_t got;
  while ((got = fread(block, 1, sizeof block, stdin)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      block[i] = (unsigned char)(block[i] + shift);
    }
    if (fwrite(block, 1, got, stdout) != got) {
      return 1;
    }
  }
  return ferror(stdin) || fflush(stdout) != 0 ? 1 : 0;
}
