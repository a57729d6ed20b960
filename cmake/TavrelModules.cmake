# Each source folder holds one module per .cpp file. Modules named in UI_MODULES
# use widgets and go into the folder's widget target; the others into its core
# target, which links no QtWidgets.
function(tavrel_folder_targets)
  cmake_parse_arguments(F "" "CORE;UI" "UI_MODULES;CORE_LIBS;UI_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(core_sources)
  set(ui_sources)
  foreach(src IN LISTS sources)
    get_filename_component(module ${src} NAME_WE)
    if(module IN_LIST F_UI_MODULES)
      list(APPEND ui_sources ${src})
    else()
      list(APPEND core_sources ${src})
    endif()
  endforeach()
  if(F_CORE)
    add_library(${F_CORE} STATIC ${core_sources})
    target_include_directories(${F_CORE} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${F_CORE} PUBLIC ${F_CORE_LIBS})
  endif()
  if(F_UI)
    add_library(${F_UI} STATIC ${ui_sources})
    # Tests reach the windows' components through the generated ui headers.
    target_include_directories(${F_UI} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
      ${CMAKE_CURRENT_BINARY_DIR}/${F_UI}_autogen/include)
    target_link_libraries(${F_UI} PUBLIC ${F_CORE} ${F_UI_LIBS})
  endif()
endfunction()
