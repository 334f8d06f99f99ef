# vornax without the sanitizers, for the test that runs it under valgrind's
# memcheck, which cannot run a sanitized program.  Built from the sources of
# vornax and of the libraries it links, with the project's options less
# -fsanitize, as plain/vornax-memcheck in the build folder: a name of its own,
# so that the target vornax stays the only vornax the build knows.
set(VORNAX_PLAIN_SOURCES)
foreach(target vornax finder toolkit util platform_host)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${dir}/${source})
    endif()
    list(APPEND VORNAX_PLAIN_SOURCES ${source})
  endforeach()
endforeach()

add_executable(vornax_plain ${VORNAX_PLAIN_SOURCES})
get_directory_property(VORNAX_PLAIN_OPTIONS COMPILE_OPTIONS)
list(FILTER VORNAX_PLAIN_OPTIONS EXCLUDE REGEX "sanitize")
set_target_properties(vornax_plain PROPERTIES
  COMPILE_OPTIONS "${VORNAX_PLAIN_OPTIONS}"
  LINK_OPTIONS ""
  OUTPUT_NAME vornax-memcheck
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plain)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VORNAX_PLAIN_NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
target_link_libraries(vornax_plain PRIVATE PkgConfig::VORNAX_PLAIN_NCURSESW)
