# cmake --install of a Windows build as users run it: the prefix is the VST3
# folder (%CommonProgramFiles%\VST3 by default), the bundle goes into it and
# the CLAP plug-in into the CLAP folder beside it (%CommonProgramFiles%\CLAP),
# where Windows CLAP hosts look.
# Run as: cmake -DBUILD=<build dir> -DSCRATCH=<empty dir> -P install_windows_layout.cmake
file(REMOVE_RECURSE "${SCRATCH}")
set(common "${SCRATCH}/Common Files")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${common}/VST3"
                RESULT_VARIABLE code OUTPUT_QUIET)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cmake --install into the VST3 folder failed: ${code}")
endif()
foreach(path "${common}/VST3/Quirnel.vst3/Contents/x86_64-win/Quirnel.vst3" "${common}/CLAP/Quirnel.clap")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
if(EXISTS "${common}/VST3/Quirnel.clap" OR EXISTS "${common}/VST3/CLAP")
  message(FATAL_ERROR "the CLAP plug-in went into the VST3 folder, where CLAP hosts do not look")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
