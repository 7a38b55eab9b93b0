# Adds every direct sub-folder of PARENT that holds a CMakeLists.txt, in
# name order; targets may refer to each other regardless of that order.
# SINTARO_SKIP: a list of folders (e.g. "updater/app;tests/updater") left
# out of the build, for work on one part while another is half-done.
function(sintaro_add_existing_subdirs parent)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${parent}
       ${CMAKE_SOURCE_DIR}/${parent}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${parent}/${child}/CMakeLists.txt
       AND NOT "${parent}/${child}" IN_LIST SINTARO_SKIP)
      add_subdirectory(${parent}/${child})
    endif()
  endforeach()
  if(EXISTS ${CMAKE_SOURCE_DIR}/${parent}/CMakeLists.txt)
    add_subdirectory(${parent} ${parent}-top)
  endif()
endfunction()
