# Writes the package's copyright file: the project's own paragraph, then one
# paragraph per font family whose licence the build's resource folder holds,
# with that licence's full text.
#
#   cmake -DTEMPLATE=copyright.in -DRESOURCES=<build>/share/virirado -DOUTPUT=copyright -P copyright.cmake

set(families Aileron IBMPlexMono)
set(Aileron_files "usr/share/virirado/Aileron-*.otf")
set(Aileron_copyright "Sora Sagano")
set(Aileron_license "CC0-1.0")
set(IBMPlexMono_files "usr/share/virirado/IBMPlexMono-*.ttf")
set(IBMPlexMono_copyright "2017 IBM Corp. with Reserved Font Name \"Plex\"")
set(IBMPlexMono_license "OFL-1.1")

# A licence as the body of a field: every line one space in, blank lines as " .".
function(field_body text out)
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(STRIP "${text}" text)
  string(REPLACE "\n" "\n " text " ${text}")
  foreach(pass 1 2)
    string(REPLACE "\n \n" "\n .\n" text "${text}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${TEMPLATE}" copyright)
foreach(family IN LISTS families)
  set(licence "${RESOURCES}/${family}-LICENSE.txt")
  if(NOT EXISTS "${licence}")
    continue()
  endif()
  file(READ "${licence}" text)
  field_body("${text}" body)
  string(APPEND copyright "\nFiles: ${${family}_files}\n"
         "Copyright: ${${family}_copyright}\n"
         "License: ${${family}_license}\n${body}\n")
endforeach()

# Written only when it changed, so nothing after it is made again for nothing.
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL copyright)
  file(WRITE "${OUTPUT}" "${copyright}")
endif()
