# tollbeck_library(name [WHOLE_ARCHIVE] [FOLDERS dirs...] [DEPS targets...]): one static library made
# of every source below the folder of the same name, or, with FOLDERS, of the sources directly in
# each listed subfolder ("." for the folder itself), so a library split into wings names them all. Headers are included from the source root
# ("vlm_core/vlm_string.h"). A WHOLE_ARCHIVE library registers vocabulary from static initialisers
# that nothing references, so every program links all of its objects.
function(tollbeck_library name)
  cmake_parse_arguments(ARG "WHOLE_ARCHIVE" "" "FOLDERS;DEPS" ${ARGN})
  if(ARG_FOLDERS)
    set(sources)
    foreach(folder IN LISTS ARG_FOLDERS)
      file(GLOB folder_sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.c)
      list(APPEND sources ${folder_sources})
    endforeach()
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  if(sources AND ARG_WHOLE_ARCHIVE)
    add_library(${name}_archive STATIC ${sources})
    target_include_directories(${name}_archive PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name}_archive PUBLIC ${ARG_DEPS})
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_archive>")
  elseif(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tollbeck_tests(library [DEPS targets...]): one GoogleTest executable of every test source in
# tests/<library>/, each of its suites a ctest test <library>.<suite>.
function(tollbeck_tests library)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${library}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${library}_tests ${sources})
  # Tests script the platform-services library, so they load its test variant.
  set_target_properties(${library}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    TOLLBECK_SCRIPTED_VORN_API ON)
  target_link_libraries(${library}_tests PRIVATE ${library} ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  # Test programs start once per suite: without position-independent code the loader has no
  # relocation to apply to the sanitizers' millions of pointers, which halves each start.
  target_link_options(${library}_tests PRIVATE -no-pie)
  # ctest lists the suites when it starts (cmake/gtest_suites.cmake).
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${library}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(suite_program [==[$<TARGET_FILE:${library}_tests>]==])
set(suite_prefix ${library})
set(suite_listing [==[$<TARGET_FILE:${library}_tests>.suites]==])
set(suite_directory [==[${CMAKE_BINARY_DIR}/tests]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/gtest_suites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
