# Fails when a source or header of SUBSYSTEM includes a header of a
# subsystem outside ALLOWED (a comma-separated list; the subsystem's own
# folder is always allowed). Run with cmake -P at build time, so that an
# include against the allowed directions stops the build.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "," ";" allowed "${ALLOWED}")
list(APPEND allowed ${SUBSYSTEM})
file(GLOB files ${SOURCE_DIR}/${SUBSYSTEM}/*.h ${SOURCE_DIR}/${SUBSYSTEM}/*.cpp)
foreach(file IN LISTS files)
  file(STRINGS ${file} includes REGEX "^#include \"[a-z_]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" used "${line}")
    if(NOT used IN_LIST allowed)
      message(FATAL_ERROR "${file}: ${SUBSYSTEM}/ may use only ${allowed}, not ${used}/ "
                          "(HACKING.md, \"Layering\")")
    endif()
  endforeach()
endforeach()
file(WRITE ${STAMP} "")
