# The package's changelog is kept once, in Debian's form; an RPM package carries it in
# its own, newest first as there:
#   * Tue Dec 22 2026 NAME <EMAIL> - VERSION-RELEASE
#   - an item
#     its next line
# Writes the entries of the Debian changelog `debian` to `output` in that form, each
# version with the RPM release `release`. A line that is neither a heading, an item
# nor a signature line stops the configuration, as it would be lost.
function(quillrot_rpm_changelog debian output release)
  file(READ ${debian} rest)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian})
  # rpmbuild expands macros in the changelog too.
  string(REPLACE "%" "%%" rest "${rest}")
  set(text)
  set(items)
  set(version)
  # A line at a time, and not as a list, which would split a line at each ';'.
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    if(end EQUAL -1)
      string(LENGTH "${rest}" end)
    endif()
    string(SUBSTRING "${rest}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)
    if(line MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\) ")
      set(version ${CMAKE_MATCH_1})
      set(items)
    elseif(line MATCHES "^  \\* (.*)$")
      string(APPEND items "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
      string(APPEND items "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES
           "^ -- (.+)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) [0-9:]+ [+-][0-9]+$")
      if(NOT version)
        message(FATAL_ERROR "${debian}: a signature line before its heading: ${line}")
      endif()
      # RPM's date is the weekday, the month, the day (of two digits) and the year.
      set(name "${CMAKE_MATCH_1}")
      set(weekday ${CMAKE_MATCH_2})
      set(day ${CMAKE_MATCH_3})
      set(month ${CMAKE_MATCH_4})
      set(year ${CMAKE_MATCH_5})
      if(day LESS 10)
        set(day "0${day}")
      endif()
      string(APPEND text "* ${weekday} ${month} ${day} ${year} ${name}"
                         " - ${version}-${release}\n${items}\n")
      set(version)
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${debian}: not a changelog line: ${line}")
    endif()
  endwhile()
  string(STRIP "${text}" text)
  file(WRITE ${output} "${text}\n")
endfunction()
