# Copies FILES of the current source folder into the build's runtime tree, in
# the folder RUNTIME, when TARGET builds (with `all`), and installs them to
# DESTINATION, as programs with PROGRAMS. The programs find them beside
# themselves in the build tree exactly as after installation.
function(tunedeck_runtime_files target)
  cmake_parse_arguments(ARG "PROGRAMS" "RUNTIME;DESTINATION" "FILES" ${ARGN})
  set(copies "")
  foreach(file IN LISTS ARG_FILES)
    add_custom_command(
      OUTPUT ${ARG_RUNTIME}/${file}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_RUNTIME}
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${ARG_RUNTIME}/${file}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${file}
      VERBATIM)
    list(APPEND copies ${ARG_RUNTIME}/${file})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${copies})
  if(ARG_PROGRAMS)
    install(PROGRAMS ${ARG_FILES} DESTINATION ${ARG_DESTINATION})
  else()
    install(FILES ${ARG_FILES} DESTINATION ${ARG_DESTINATION})
  endif()
endfunction()
