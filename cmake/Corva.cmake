# Helpers shared by every folder's CMakeLists.txt.
#
# A folder holding a CMakeLists.txt is its own library (or test program); a
# folder without one belongs to the nearest parent that has one.

# What every test leaves out of the environment it is started from: the
# display and the session bus of the caller's desktop. SDL asks for the
# session bus whenever it starts, whatever its video driver; with DISPLAY
# set and no bus address, the system's D-Bus library tries to start a bus
# through that X server, and when it cannot, keeps a buffer of the failure
# to the end of the process, which the leak checker reports against the
# test. A test that wants a real window makes its own X server
# (xvfb-run -a), which sets DISPLAY for what it starts.
set(CORVA_TEST_DETACHED "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;DBUS_SESSION_BUS_ADDRESS=unset:")

# corva_detach_tests(): every test this folder has added with add_test so
# far runs without the caller's desktop (CORVA_TEST_DETACHED), added to the
# environment changes it has. A folder that adds tests of its own calls it
# after the last one.
function(corva_detach_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    get_test_property(${test} ENVIRONMENT_MODIFICATION changes)
    if(NOT "DISPLAY=unset:" IN_LIST changes)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${CORVA_TEST_DETACHED})
    endif()
  endforeach()
endfunction()

# Sources below the current folder, leaving out folders that build themselves.
function(corva_collect_sources out)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list ${lists})
    get_filename_component(sub ${list} DIRECTORY)
    list(FILTER found EXCLUDE REGEX "^${sub}/")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# corva_library(name [DEPS dep...]): a static library of the folder's sources.
function(corva_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  # Kept for the architecture page's check of its library picture.
  set_property(GLOBAL APPEND PROPERTY CORVA_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY CORVA_LIBRARY_DEPS_${name} ${ARG_DEPS})
  corva_collect_sources(srcs)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    # A library compiles its files eight at a time as one unit, in every
    # build, so that the same code is compiled everywhere: most of a file's
    # compile time is spent on the headers it shares with its neighbours.
    # Files whose file-local helpers share names with a neighbour's keep them
    # in a namespace named after the file.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(CORVA_SANITIZE)
      # Float-to-int conversions out of range are undefined; the sanitized build stops on them.
      # The libraries keep line tables only (-g1): the sanitizers' reports
      # name every function, file and line from them, and the libraries build
      # in a quarter less time than with full debugging information. Test
      # programs keep it whole: the crash reporter's tests read parameters
      # from it.
      target_compile_options(${name} PRIVATE -fsanitize=float-cast-overflow
                             -fno-sanitize-recover=float-cast-overflow -g1)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  corva_subdirs()
endfunction()

# corva_tests(name AREA area [SOURCES file...] [DEPS dep...] [PLAIN_GOLDENS]
#             [FULL_DEBUG_INFO] [TIMEOUT seconds]):
# one GoogleTest program; every test it holds is registered with CTest as
# "<area>.<Suite>.<Test>", with the time-out when one is given. With PLAIN_GOLDENS its golden-picture suites
# (named "...Golden...") also run once more with the plain loops forced, as
# "<area>.PlainLoops.Goldens", in a folder of their own.
function(corva_tests name)
  cmake_parse_arguments(ARG "PLAIN_GOLDENS;FULL_DEBUG_INFO" "AREA;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  set(timeout)
  if(ARG_TIMEOUT)
    set(timeout TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_SOURCES)
    set(srcs ${ARG_SOURCES})
  else()
    corva_collect_sources(srcs)
  endif()
  # Every test process takes its single-instance locks in a runtime folder
  # of its own, never the player's, and works (writes its log) in a folder
  # of its own. Compiled on its own, it leaves the program's groups of files
  # as they were.
  set(private_runtime ${CMAKE_SOURCE_DIR}/tests/support/PrivateFolders.cpp)
  set_source_files_properties(${private_runtime} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  add_executable(${name} ${srcs} ${private_runtime})
  # A test program compiles its files eight at a time as one unit: most of a
  # test file's compile time is spent on the headers it shares with its
  # neighbours. Files whose helpers share names with a neighbour's keep them
  # in a namespace named after the file.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest GTest::gtest_main)
  if(CORVA_SANITIZE)
    # Test sources compile at -O0: their long test bodies take twice as long
    # to optimise as to run; the code under test keeps -O1.
    target_compile_options(${name} PRIVATE -O0)
    # Line tables only, as the libraries, unless the program reads the
    # parameters of its own frames (the crash dump's and crash reporter's
    # tests).
    if(NOT ARG_FULL_DEBUG_INFO)
      target_compile_options(${name} PRIVATE -g1)
    endif()
    # Every test runs in a process of its own; a program at a fixed address
    # starts without relocating its pointers first, a third faster.
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  target_compile_definitions(${name} PRIVATE
    CORVA_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    CORVA_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(home ${CMAKE_BINARY_DIR}/test-home)
  file(MAKE_DIRECTORY ${home} ${CMAKE_CURRENT_BINARY_DIR}/run-${name})
  gtest_discover_tests(${name}
    TEST_PREFIX "${ARG_AREA}."
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/run-${name}
    DISCOVERY_TIMEOUT 120
    TEST_LIST ${name}_TESTS
    PROPERTIES ${timeout})
  # The environment is set on the discovered tests by a file CTest reads
  # after them: the discovery hands a list-valued property over as separate
  # words, of which a test would keep only the first setting.
  set(env "CORVA_TEST_OWN_FOLDER=1;HOME=${home};XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/environment-${name}.cmake)
  file(WRITE ${env_file}
       "if(${name}_TESTS)\n"
       "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==]\n"
       "                       ENVIRONMENT_MODIFICATION [==[${CORVA_TEST_DETACHED}]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
  if(ARG_PLAIN_GOLDENS)
    set(plain_dir ${CMAKE_CURRENT_BINARY_DIR}/run-${name}-plain)
    file(MAKE_DIRECTORY ${plain_dir})
    add_test(NAME ${ARG_AREA}.PlainLoops.Goldens COMMAND ${name} "--gtest_filter=*Golden*")
    set_tests_properties(${ARG_AREA}.PlainLoops.Goldens PROPERTIES WORKING_DIRECTORY ${plain_dir} ENVIRONMENT
      "CORVA_SIMD=0;HOME=${home};XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
    corva_detach_tests()
  endif()
  corva_subdirs()
endfunction()

# corva_full_unwind_tests(test...): the named tests, discovered in this
# folder, record the stack of every allocation with the full unwinder (added
# to whatever ASAN_OPTIONS the run has). The leak suppressions of
# tests/lsan.supp that name a frame inside a library built without frame
# pointers match only stacks taken so; the fast unwinder stops short of that
# frame. Only the tests that reach such a leak pay for the slower unwinding;
# the leak checker stays on for every test. CTest adds the change to those
# the tests have already (CORVA_TEST_DETACHED).
function(corva_full_unwind_tests)
  if(NOT CORVA_SANITIZE)
    return()
  endif()
  string(MD5 key "${ARGN}")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/full-unwind-${key}.cmake)
  # Read by CTest after the discovered tests of the folder are added.
  file(WRITE ${file} "set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT_MODIFICATION \"ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# Adds every child folder that has its own CMakeLists.txt.
function(corva_subdirs)
  get_directory_property(done CORVA_SUBDIRS_DONE)
  if(done)
    return()
  endif()
  set_directory_properties(PROPERTIES CORVA_SUBDIRS_DONE ON)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# corva_benchmark(name SOURCES file... [DEPS dep...])
function(corva_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endfunction()

# Writes FILE with one line per library made by corva_library: its name, ":"
# and the libraries of ours it links, each once, sorted.
function(corva_write_library_links file)
  get_property(libraries GLOBAL PROPERTY CORVA_LIBRARIES)
  list(SORT libraries)
  set(text "")
  foreach(lib ${libraries})
    get_property(deps GLOBAL PROPERTY CORVA_LIBRARY_DEPS_${lib})
    set(ours "")
    foreach(dep ${deps})
      if(dep IN_LIST libraries)
        list(APPEND ours ${dep})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES ours)
    list(SORT ours)
    string(REPLACE ";" " " ours "${ours}")
    string(APPEND text "${lib}: ${ours}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
