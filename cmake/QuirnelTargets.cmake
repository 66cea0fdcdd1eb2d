# Target helpers: every library, tool and test gets the same warnings.

function(quirnel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
                                           -Wnull-dereference -Wdouble-promotion -Wformat=2)
  if(QUIRNEL_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The component core (tavrok_component) and the interface objects and editor view
# above it call each other. A linker reads an archive once, in order, so
# whoever links them names them twice over: the objects, the core, the
# objects the core needs, and the core they in turn need.
set(TAVROK_COMPONENT_LINK_ORDER tavrok_component_interface tavrok_component_view tavrok_component
                                tavrok_component_interface tavrok_component_view tavrok_component)

# quirnel_library(name SOURCES ... [DEPS ...])
# One static library per subsystem directory; includes are rooted at src/.
function(quirnel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  quirnel_warnings(${name})
  # A host may call into the plug-in from its exit handlers, after the
  # library's static objects would have been destroyed: the libraries keep
  # no static object with a destructor (clang can tell).
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/src(/|$)")
    target_compile_options(${name} PRIVATE -Wexit-time-destructors)
  endif()
endfunction()

# quirnel_test(name SOURCES ... [DEPS ...] [LABELS ...])
# Tests are labelled "unit" unless given a label ("concurrency" for those
# that race threads on purpose: `ctest -L concurrency` runs them alone).
function(quirnel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  quirnel_warnings(${name})
  if(TARGET quirnel_test_headers)
    target_precompile_headers(${name} REUSE_FROM quirnel_test_headers)
  endif()
  # One label per test: the discovered tests' properties pass through a
  # generated script that splits list values into separate properties.
  set(label unit)
  if(ARG_LABELS)
    set(label ${ARG_LABELS})
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # Under an emulator (wine64 for Windows builds) every process start costs
    # a good part of a second, so each program runs as one test with all its
    # cases instead of once per case; the build then needs no run to list
    # them either. ctest puts the emulator in front of the program.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 600)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label})
  endif()
endfunction()

# quirnel_uses_bundle(target)
# For a test, benchmark or fuzzer that loads the built plug-in bundle: builds
# the bundle first and tells the code where it lands, as QUIRNEL_BUNDLE_PATH
# (the bundle directory) and QUIRNEL_BUNDLE_LIBRARY (its code library).
function(quirnel_uses_bundle target)
  add_dependencies(${target} quirnel_vst3)
  target_compile_definitions(${target} PRIVATE QUIRNEL_BUNDLE_PATH="${QUIRNEL_BUNDLE_DIR}"
                                               QUIRNEL_BUNDLE_LIBRARY="${QUIRNEL_BUNDLE_LIBRARY}")
endfunction()
