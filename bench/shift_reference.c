/* The least a fixed shift can cost: reads FILE a mebibyte at a time, adds SHIFT to
 * every byte in place and writes the blocks to OUTPUT. It keeps the line ends, which
 * quillrot takes out, so it writes a little more. With "fsync" it waits for the output
 * to reach the disk at the end; with "sync_file_range" it also starts the write-back
 * of each block as soon as it is written, then waits at the end.
 *
 *   shift_reference FILE OUTPUT SHIFT [fsync|sync_file_range]
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 1 << 20 };

static char block[kBlock];

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: shift_reference FILE OUTPUT SHIFT [fsync|sync_file_range]\n");
    return 2;
  }
  const int in = open(argv[1], O_RDONLY);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const unsigned char shift = (unsigned char)atoi(argv[3]);
  const int sync = argc > 4;
  const int startWriteBack = argc > 4 && strcmp(argv[4], "sync_file_range") == 0;
  if (in < 0 || out < 0) {
    perror("shift_reference");
    return 1;
  }
  off_t written = 0;
  for (;;) {
    const ssize_t got = read(in, block, kBlock);
    if (got < 0) {
      perror("shift_reference");
      return 1;
    }
    if (got == 0) {
      break;
    }
    for (ssize_t i = 0; i < got; ++i) {
      block[i] = (char)((unsigned char)block[i] + shift);
    }
    if (write(out, block, (size_t)got) != got) {
      perror("shift_reference");
      return 1;
    }
    if (startWriteBack) {
      sync_file_range(out, written, got, SYNC_FILE_RANGE_WRITE);
    }
    written += got;
  }
  if (sync && fsync(out) != 0) {
    perror("shift_reference");
    return 1;
  }
  return close(out) == 0 ? 0 : 1;
}
