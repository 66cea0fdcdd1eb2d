# cmake --install as users run it: a prefix in the home puts the tool in
# PREFIX/bin and the bundles in the user's VST3 and CLAP folders, a system
# prefix them in PREFIX/lib/vst3 and PREFIX/lib/clap; the installed tool then finds its bundle.
# Run as: cmake -DBUILD=<build dir> -DSCRATCH=<empty dir> -P install_layout.cmake
file(REMOVE_RECURSE "${SCRATCH}")
set(home "${SCRATCH}/home")
file(MAKE_DIRECTORY "${home}")

function(check_exists path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endfunction()

set(ENV{HOME} "${home}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${home}/.local"
                RESULT_VARIABLE code OUTPUT_QUIET)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cmake --install into the home failed: ${code}")
endif()
check_exists("${home}/.local/bin/quirnel")
check_exists("${home}/.vst3/Quirnel.vst3/Contents")
check_exists("${home}/.clap/Quirnel.clap")
if(EXISTS "${home}/.local/Quirnel.vst3" OR EXISTS "${home}/.local/lib/vst3")
  message(FATAL_ERROR "the bundle went into the prefix, where hosts do not look")
endif()
# The installed tool finds the bundle in the user's VST3 folder.
execute_process(COMMAND "${home}/.local/bin/quirnel" info RESULT_VARIABLE code OUTPUT_VARIABLE said
                ERROR_VARIABLE complained)
if(NOT code EQUAL 0 OR NOT said MATCHES "^bundle ${home}/.vst3/Quirnel.vst3\n")
  message(FATAL_ERROR "the installed tool did not find its bundle (${code}): ${said}${complained}")
endif()

set(ENV{DESTDIR} "${SCRATCH}/stage")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix /usr RESULT_VARIABLE code OUTPUT_QUIET)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cmake --install with a system prefix failed: ${code}")
endif()
check_exists("${SCRATCH}/stage/usr/bin/quirnel")
check_exists("${SCRATCH}/stage/usr/lib/vst3/Quirnel.vst3/Contents")
check_exists("${SCRATCH}/stage/usr/lib/clap/Quirnel.clap")
file(REMOVE_RECURSE "${SCRATCH}")
