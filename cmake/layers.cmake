# The layers' table, cmake/layers.txt: the only place that says which layer
# may use which. scripts/check-layers.sh reads it for the includes.
set(TUNEDECK_LAYERS_TABLE ${PROJECT_SOURCE_DIR}/cmake/layers.txt)
file(STRINGS ${TUNEDECK_LAYERS_TABLE} tunedeck_layer_rows REGEX "^[a-z_/]+:")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TUNEDECK_LAYERS_TABLE})

# Links a library of the layer in the current folder to the libraries of the
# layers its row names (before "|"). A layer's library is named after its
# folder, "/" as "_": sound/render's is sound_render.
function(tunedeck_link_layer target)
  file(RELATIVE_PATH layer ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(found FALSE)
  foreach(row IN LISTS tunedeck_layer_rows)
    if(row MATCHES "^${layer}:([^|]*)")
      set(found TRUE)
      separate_arguments(uses UNIX_COMMAND "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${layer} (the folder of ${target}) has no row in cmake/layers.txt")
  endif()
  list(TRANSFORM uses REPLACE "/" "_")
  # A layer of headers only passes its uses on to whoever links it.
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  if(uses)
    target_link_libraries(${target} ${scope} ${uses})
  endif()
endfunction()
