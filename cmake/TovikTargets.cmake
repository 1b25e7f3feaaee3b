# Helpers shared by every folder's CMakeLists.
#
# tovik_library(<name> [DIR <dir>] [LINK <libs...>] [PRIVATE_LINK <libs...>] [EXCLUDE <files...>])
#   One library per top folder: every .cpp/.h/.ui of the folder and of its
#   rooms (sub-folders that group its parts, such as renderer/gl). The folder
#   and each room holding headers are its public include directories, so a
#   header is included by its file name alone, and a header of a library it
#   does not link is simply not found. A room with a CMakeLists.txt of its own
#   is a separate library and is left out.
function(tovik_library name)
  cmake_parse_arguments(ARG "" "DIR" "LINK;PRIVATE_LINK;EXCLUDE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.ui)
  file(GLOB_RECURSE _own_lists ${ARG_DIR}/*/CMakeLists.txt)
  foreach(_l ${_own_lists})
    get_filename_component(_sub ${_l} DIRECTORY)
    list(FILTER _all EXCLUDE REGEX "^${_sub}/")
  endforeach()
  foreach(_ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM _all ${ARG_DIR}/${_ex})
  endforeach()
  set(_cpp ${_all})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  set(_dirs ${ARG_DIR})
  foreach(_f ${_all})
    if(_f MATCHES "\\.h$")
      get_filename_component(_d ${_f} DIRECTORY)
      list(APPEND _dirs ${_d})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  if(_cpp)
    add_library(${name} STATIC ${_all})
    target_include_directories(${name} PUBLIC ${_dirs})
    target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  else()
    # A folder of headers only (or not yet filled).
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${_dirs})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# tovik_test(<name> SOURCES <files...> LINK <libs...> [GL | OFFSCREEN] [LABELS <labels...>])
#   A GoogleTest executable. Headless tests are discovered one by one; GL
#   tests run as one CTest entry under their own Xvfb server (Mesa's software
#   renderer over GLX), labelled GL. OFFSCREEN tests get a QApplication on
#   Qt's offscreen platform (widgets without GL), labelled widgets. Add the
#   label heavy to keep a slow test out of the sanitizer pass. A sanitizer
#   build (TOVIK_SANITIZE) leaves the GL and OFFSCREEN programs out of its
#   default build and registers no test of theirs.
function(tovik_test name)
  cmake_parse_arguments(ARG "GL;OFFSCREEN" "" "SOURCES;LINK;LABELS;ARGS" ${ARGN})
  if(TOVIK_CORES_ONLY)
    tovik_windows_test(${name} SOURCES ${ARG_SOURCES} LINK ${ARG_LINK} LABELS ${ARG_LABELS}
                       ${ARG_GL} ${ARG_OFFSCREEN})
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock Threads::Threads)
  # Helpers shared by the tests of every library (file faults, locales).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    TOVIK_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
    TOVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(TOVIK_SANITIZE AND (ARG_GL OR ARG_OFFSCREEN))
    # A sanitizer build runs the headless tests only (tools/test.sh): the
    # window and GL test programs stay out of its build and its test list.
    if(ARG_GL)
      target_link_libraries(${name} PRIVATE tovik_gl_test_main)
    else()
      target_link_libraries(${name} PRIVATE tovik_offscreen_test_main)
    endif()
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if(ARG_GL)
    target_link_libraries(${name} PRIVATE tovik_gl_test_main)
    add_test(NAME ${name}
      COMMAND ${CMAKE_SOURCE_DIR}/tools/xvfb-test.sh $<TARGET_FILE:${name}> ${ARG_ARGS})
    set_tests_properties(${name} PROPERTIES LABELS "GL;${ARG_LABELS}" TIMEOUT 600)
  elseif(ARG_OFFSCREEN)
    target_link_libraries(${name} PRIVATE tovik_offscreen_test_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS widgets TIMEOUT 600
      ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    if(TOVIK_SANITIZE STREQUAL "address")
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS headless TIMEOUT 600
        ENVIRONMENT LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp)
    else()
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS headless TIMEOUT 600)
    endif()
  endif()
  if(NOT ARG_GL AND ARG_LABELS)
    # gtest_discover_tests re-splits its PROPERTIES, so a list of labels
    # arrives as its first entry only (the rest become bogus properties).
    # Set the whole list on the discovered tests once they are defined.
    if(ARG_OFFSCREEN)
      set(_labels "widgets;${ARG_LABELS}")
    else()
      set(_labels "headless;${ARG_LABELS}")
    endif()
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${_file}
      "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${_labels}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_file})
  endif()
endfunction()

# tovik_windows_test(<name> SOURCES <files...> LINK <libs...> [LABELS <labels...>])
#   tovik_test in the cores-only build (Windows, run under Wine): one CTest
#   entry per test program, run through the cross-compiling emulator. What
#   cmake/TovikWindowsLeftOut.cmake lists is left out: its source files, and
#   its tests through a negative GoogleTest filter. Window and GL tests and
#   the heavy whole-volume runs belong to the Linux suite only.
function(tovik_windows_test name)
  cmake_parse_arguments(ARG "GL;OFFSCREEN" "" "SOURCES;LINK;LABELS" ${ARGN})
  if(ARG_GL OR ARG_OFFSCREEN OR "heavy" IN_LIST ARG_LABELS)
    return()
  endif()
  include(${CMAKE_SOURCE_DIR}/cmake/TovikWindowsLeftOut.cmake)
  set(_kept "")
  foreach(_s ${ARG_SOURCES})
    get_filename_component(_abs ${_s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_abs})
    if(NOT _rel IN_LIST TOVIK_WINDOWS_LEFT_OUT_SOURCES)
      list(APPEND _kept ${_s})
    endif()
  endforeach()
  if(NOT _kept)
    return()
  endif()
  add_executable(${name} ${_kept})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    TOVIK_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
    TOVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(_filter "")
  if(TOVIK_WINE_LEFT_OUT_TESTS)
    list(JOIN TOVIK_WINE_LEFT_OUT_TESTS ":" _joined)
    set(_filter "--gtest_filter=-${_joined}")
  endif()
  add_test(NAME ${name} COMMAND ${name} ${_filter})
  set_tests_properties(${name} PROPERTIES LABELS "headless;windows" TIMEOUT 900)
endfunction()

# tovik_write_link_graph(<file>)
#   Writes the links of every target the top folders define, as configured,
#   one line a target: "<top folder> <target> <linked...>" (its PUBLIC,
#   PRIVATE and INTERFACE links). Called at the end of the top CMakeLists;
#   tools/check-layering.sh (the test layering) reads it.
function(tovik_write_link_graph file)
  set(_lines "")
  get_directory_property(_tops DIRECTORY ${CMAKE_SOURCE_DIR} SUBDIRECTORIES)
  foreach(_top ${_tops})
    file(RELATIVE_PATH _folder ${CMAKE_SOURCE_DIR} ${_top})
    set(_dirs ${_top})
    while(_dirs)
      list(POP_FRONT _dirs _dir)
      get_directory_property(_subs DIRECTORY ${_dir} SUBDIRECTORIES)
      list(APPEND _dirs ${_subs})
      get_directory_property(_targets DIRECTORY ${_dir} BUILDSYSTEM_TARGETS)
      foreach(_t ${_targets})
        get_target_property(_type ${_t} TYPE)
        if(_type STREQUAL "UTILITY")
          continue()
        endif()
        set(_links "")
        if(NOT _type STREQUAL "INTERFACE_LIBRARY")
          get_target_property(_own ${_t} LINK_LIBRARIES)
          if(_own)
            list(APPEND _links ${_own})
          endif()
        endif()
        get_target_property(_interface ${_t} INTERFACE_LINK_LIBRARIES)
        if(_interface)
          list(APPEND _links ${_interface})
        endif()
        list(REMOVE_DUPLICATES _links)
        list(JOIN _links " " _joined)
        string(APPEND _lines "${_folder} ${_t} ${_joined}\n")
      endforeach()
    endwhile()
  endforeach()
  file(WRITE ${file}.tmp "${_lines}")
  file(RENAME ${file}.tmp ${file})
endfunction()
