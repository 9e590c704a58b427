// Linked into the build of quillrot that the end-to-end suite runs a second time: it
// holds every text in memory before main starts, so that the suite holds the text in
// memory and the text read where it lies to the same bytes.
#include "quillrot/file_text.h"

namespace {

const bool kEveryTextInMemory = [] {
  KeepEveryTextInMemory();
  return true;
}();

}  // namespace
