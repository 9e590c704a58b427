/*
 * Gathers the platform layer's two answers into one value.
 */
#include "core/text_rules.h"

#include "platform/text_files.h"

TextRules PlatformTextRules() {
  return {.endsAtCtrlZ = TextFilesEndAtCtrlZ(), .writesCrLf = TextFilesWriteCrLf()};
}
