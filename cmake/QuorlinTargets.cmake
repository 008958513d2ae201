# Each top-level folder is one library whose sources are the .cpp files in it (subfolders included).
# A folder without sources yet becomes an interface library so that dependents link unchanged.
function(quorlin_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Test executables of one folder of tests/: files ending in _corpus.cpp, _gui.cpp and _browser.cpp
# form executables labelled corpus, gui and browser; every other .cpp file is a unit test. The
# unit-test executables are listed for the unit_tests target (tests/CMakeLists.txt).
# FILES names the files of the folder to take instead of all of them; EXCLUDE names files to leave
# out (both relative to the folder). The executables are named <name>_<label>_tests. SERIAL runs
# each of their tests with no other test beside it (for bounds on a process's own processor time,
# which a machine busy with other tests inflates).
function(quorlin_tests name)
  cmake_parse_arguments(ARG "SERIAL" "" "DEPS;FILES;EXCLUDE" ${ARGN})
  if(ARG_FILES)
    list(TRANSFORM ARG_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE all)
  else()
    file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(ARG_EXCLUDE)
    list(TRANSFORM ARG_EXCLUDE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    list(REMOVE_ITEM all ${ARG_EXCLUDE})
  endif()
  foreach(kind corpus gui browser unit)
    set(files "")
    foreach(f ${all})
      get_filename_component(stem ${f} NAME_WE)
      if(kind STREQUAL "unit")
        if(NOT stem MATCHES "_(corpus|gui|browser)$")
          list(APPEND files ${f})
        endif()
      elseif(stem MATCHES "_${kind}$")
        list(APPEND files ${f})
      endif()
    endforeach()
    if(NOT files)
      continue()
    endif()
    # The sanitizer configurations (QUORLIN_SANITIZE, QUORLIN_FUZZ) run the unit tests only.
    if(NOT kind STREQUAL "unit" AND (QUORLIN_SANITIZE OR QUORLIN_FUZZ))
      continue()
    endif()
    set(exe ${name}_${kind}_tests)
    add_executable(${exe} ${files})
    if(kind STREQUAL "unit")
      set_property(GLOBAL APPEND PROPERTY QUORLIN_UNIT_TEST_TARGETS ${exe})
    endif()
    if(QUORLIN_UNITY_TESTS)
      # The files of a batch share one translation unit, so each test file keeps everything it
      # defines in a namespace named after the file in lower case (a helper's name in one file
      # then never meets another file's).
      foreach(f ${files})
        get_filename_component(stem ${f} NAME_WE)
        string(TOLOWER ${stem} ns)
        file(STRINGS ${f} opened REGEX "^namespace ${ns} {")
        if(NOT opened AND NOT stem MATCHES "^main_")
          message(FATAL_ERROR "${f}: the test file's contents belong in \"namespace ${ns} {\"")
        endif()
      endforeach()
      set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      # gcc warns of a test whose fixture is file-local once the file is included by the batch's
      # source; within one test file that is intended.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${exe} PRIVATE -Wno-subobject-linkage)
      endif()
    endif()
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${exe} PRIVATE
      QUORLIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      QUORLIN_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
      QUORLIN_CORPUS="${CMAKE_SOURCE_DIR}/../shared/corpus")
    # The gui and browser tests set their own Qt environment (offscreen platform, browser flags)
    # before the application object exists, so they run the same under ctest and by hand.
    set(serial "")
    if(ARG_SERIAL)
      set(serial RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${exe}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${kind} TIMEOUT 300 ${serial})
  endforeach()
endfunction()
