# Read by cpack before it makes each package.

# The generators stamp the package's files with SOURCE_DATE_EPOCH when it is set;
# taking it from the last commit makes two packages of one commit byte for byte the
# same, wherever and whenever they are made.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C "${CPACK_QUILLROT_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE commit_time
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_failed
    ERROR_QUIET)
  if(NOT git_failed AND commit_time)
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  endif()
endif()

# Debian's zsh looks for the completions that packages bring in a folder of its own.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{QUILLROT_ZSH_FOLDER} share/zsh/vendor-completions)
else()
  unset(ENV{QUILLROT_ZSH_FOLDER})
endif()
