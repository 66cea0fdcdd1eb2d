# Plug-in bundle layout.
#
# quirnel_vst3_bundle(target NAME name IDENTIFIER id)
# Makes the shared library `target` the code library of the bundle
# <build dir>/<name>.vst3:
#   Linux: Contents/<arch>-linux/<name>.so (arch x86_64 or aarch64), exports
#          limited by src/module/exports.map;
#   macOS: Contents/MacOS/<name>, Contents/Info.plist and Contents/PkgInfo,
#          exports limited by src/module/exports.txt;
#   Windows: Contents/x86_64-win/<name>.vst3, a DLL exporting what
#          src/module/exports.def lists, with the compiler's runtime linked in.
# Sets QUIRNEL_BUNDLE_DIR (the bundle directory) and QUIRNEL_BUNDLE_LIBRARY
# (the code library) in the caller's scope, and adds the install rule: the
# bundle goes to the user's or the system's VST3 folder (see below).

function(quirnel_vst3_linux_arch out)
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" processor)
  if(processor MATCHES "^(aarch64|arm64)$")
    set(${out} aarch64 PARENT_SCOPE)
  elseif(processor MATCHES "^(x86_64|amd64)$")
    set(${out} x86_64 PARENT_SCOPE)
  else()
    set(${out} ${processor} PARENT_SCOPE)
  endif()
endfunction()

# The folder below Contents/ that holds the code library: MacOS on macOS,
# x86_64-win on Windows, <arch>-linux on Linux. Named here only; the bundle,
# the test host and the tests that build or resolve bundles all take it from
# this variable.
if(APPLE)
  set(QUIRNEL_BUNDLE_ARCH_DIR MacOS)
elseif(WIN32)
  set(QUIRNEL_BUNDLE_ARCH_DIR x86_64-win)
else()
  quirnel_vst3_linux_arch(arch)
  set(QUIRNEL_BUNDLE_ARCH_DIR "${arch}-linux")
endif()

# Where `cmake --install` puts things. The tool goes to PREFIX/bin; the
# bundle goes where hosts look for plug-ins: the user's VST3 folder (~/.vst3
# on Linux, ~/Library/Audio/Plug-Ins/VST3 on macOS) for a prefix in the
# user's home, the system's (PREFIX/lib/vst3 on Linux, so /usr/lib/vst3 or
# /usr/local/lib/vst3; /Library/Audio/Plug-Ins/VST3 on macOS) for any other.
# The default prefix is the user's ~/.local, so that a plain
# `cmake --install build/release` needs no root and hosts find the bundle.
# Which folder is decided when installing, so `--prefix` is followed too.
# On Windows the prefix is the VST3 folder itself, as before.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  if(WIN32)
    # %CommonProgramFiles%\VST3, where Windows hosts look, when built on
    # Windows; a cross build has no such folder and keeps CMake's default
    # (name one with --prefix).
    if(NOT CMAKE_CROSSCOMPILING AND DEFINED ENV{CommonProgramFiles})
      file(TO_CMAKE_PATH "$ENV{CommonProgramFiles}/VST3" windows_vst3)
      set(CMAKE_INSTALL_PREFIX "${windows_vst3}" CACHE PATH "Install folder" FORCE)
    endif()
  else()
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
  endif()
endif()

function(quirnel_vst3_bundle target)
  cmake_parse_arguments(ARG "" "NAME;IDENTIFIER" "" ${ARGN})
  set(bundle_dir "${CMAKE_BINARY_DIR}/${ARG_NAME}.vst3")
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${ARG_NAME}")
  set(library_dir "${bundle_dir}/Contents/${QUIRNEL_BUNDLE_ARCH_DIR}")
  if(APPLE)
    set_target_properties(${target} PROPERTIES SUFFIX "" LIBRARY_OUTPUT_DIRECTORY "${library_dir}")
    target_link_options(${target} PRIVATE
                        "LINKER:-exported_symbols_list,${PROJECT_SOURCE_DIR}/src/module/exports.txt")
    set(BUNDLE_NAME "${ARG_NAME}")
    set(BUNDLE_IDENTIFIER "${ARG_IDENTIFIER}")
    set(BUNDLE_VERSION "${PROJECT_VERSION}")
    configure_file(${PROJECT_SOURCE_DIR}/src/module/Info.plist.in "${bundle_dir}/Contents/Info.plist" @ONLY)
    file(WRITE "${bundle_dir}/Contents/PkgInfo" "BNDL????")
    set(library "${library_dir}/${ARG_NAME}")
  elseif(WIN32)
    # A DLL is a runtime artifact to CMake; the import library is not needed.
    set_target_properties(${target} PROPERTIES SUFFIX ".vst3" RUNTIME_OUTPUT_DIRECTORY "${library_dir}"
                                               LIBRARY_OUTPUT_DIRECTORY "${library_dir}")
    set(def "${PROJECT_SOURCE_DIR}/src/module/exports.def")
    target_sources(${target} PRIVATE "${def}")
    if(MINGW)
      target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
    set(library "${library_dir}/${ARG_NAME}.vst3")
  else()
    set_target_properties(${target} PROPERTIES SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY "${library_dir}")
    set(map "${PROJECT_SOURCE_DIR}/src/module/exports.map")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
    set(library "${library_dir}/${ARG_NAME}.so")
  endif()

  # The whole bundle directory is the installed unit; the code library is
  # installed as a target so that its run path is fixed up on the way.
  file(RELATIVE_PATH contents_rel "${bundle_dir}" "${library_dir}")
  set(install_bundle "${ARG_NAME}.vst3")
  if(WIN32)
    install(TARGETS ${target} RUNTIME DESTINATION "${install_bundle}/${contents_rel}")
  else()
    # The folder is chosen when installing (see the prefix above), from the
    # prefix and the home of whoever installs.
    if(APPLE)
      set(user_folder "Library/Audio/Plug-Ins/VST3")
      set(system_folder "/Library/Audio/Plug-Ins/VST3")
    else()
      set(user_folder ".vst3")
      set(system_folder "\${CMAKE_INSTALL_PREFIX}/lib/vst3")
    endif()
    install(CODE "
      set(home \"\$ENV{HOME}\")
      string(REGEX REPLACE \"/+$\" \"\" home \"\${home}\")
      if(NOT home STREQUAL \"\" AND (CMAKE_INSTALL_PREFIX STREQUAL home OR CMAKE_INSTALL_PREFIX MATCHES \"^\${home}/\"))
        set(vst3_folder \"\${home}/${user_folder}\")
      else()
        set(vst3_folder \"${system_folder}\")
      endif()
      file(INSTALL DESTINATION \"\${vst3_folder}\" TYPE DIRECTORY FILES \"${bundle_dir}\" USE_SOURCE_PERMISSIONS)
    ")
  endif()

  set(QUIRNEL_BUNDLE_DIR "${bundle_dir}" PARENT_SCOPE)
  set(QUIRNEL_BUNDLE_LIBRARY "${library}" PARENT_SCOPE)
endfunction()

# quirnel_clap_bundle(target NAME name IDENTIFIER id)
# Makes the shared library `target` the CLAP plug-in <build dir>/<name>.clap:
#   Linux: the library itself, exporting what src/module/clap_exports.map lists;
#   macOS: a bundle, Contents/MacOS/<name> with Contents/Info.plist and
#          Contents/PkgInfo, exporting what src/module/clap_exports.txt lists;
#   Windows: a DLL exporting what src/module/clap_exports.def lists, with the
#          compiler's runtime linked in.
# Sets QUIRNEL_CLAP_BUNDLE (what a host opens) and QUIRNEL_CLAP_LIBRARY (the
# code library) in the caller's scope, and adds the install rule: where hosts
# look for CLAP plug-ins, the user's folder (~/.clap, ~/Library/Audio/Plug-Ins/CLAP)
# for a prefix in the user's home, else the system's (PREFIX/lib/clap,
# /Library/Audio/Plug-Ins/CLAP); on Windows the CLAP folder beside the VST3
# folder that the prefix names.
function(quirnel_clap_bundle target)
  cmake_parse_arguments(ARG "" "NAME;IDENTIFIER" "" ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${ARG_NAME}")
  if(APPLE)
    set(bundle "${CMAKE_BINARY_DIR}/${ARG_NAME}.clap")
    set(library_dir "${bundle}/Contents/MacOS")
    set_target_properties(${target} PROPERTIES SUFFIX "" LIBRARY_OUTPUT_DIRECTORY "${library_dir}")
    target_link_options(${target} PRIVATE
                        "LINKER:-exported_symbols_list,${PROJECT_SOURCE_DIR}/src/module/clap_exports.txt")
    set(BUNDLE_NAME "${ARG_NAME}")
    set(BUNDLE_IDENTIFIER "${ARG_IDENTIFIER}")
    set(BUNDLE_VERSION "${PROJECT_VERSION}")
    configure_file(${PROJECT_SOURCE_DIR}/src/module/Info.plist.in "${bundle}/Contents/Info.plist" @ONLY)
    file(WRITE "${bundle}/Contents/PkgInfo" "BNDL????")
    set(library "${library_dir}/${ARG_NAME}")
  elseif(WIN32)
    set(bundle "${CMAKE_BINARY_DIR}/${ARG_NAME}.clap")
    # The import library (not needed) must not take the VST3 DLL's name.
    set_target_properties(${target} PROPERTIES SUFFIX ".clap" RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
                                               LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
                                               ARCHIVE_OUTPUT_NAME "${ARG_NAME}-clap")
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src/module/clap_exports.def")
    if(MINGW)
      target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
    set(library "${bundle}")
  else()
    set(bundle "${CMAKE_BINARY_DIR}/${ARG_NAME}.clap")
    set_target_properties(${target} PROPERTIES SUFFIX ".clap" LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
    set(map "${PROJECT_SOURCE_DIR}/src/module/clap_exports.map")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
    set(library "${bundle}")
  endif()

  if(WIN32)
    install(TARGETS ${target} RUNTIME DESTINATION "../CLAP")
  else()
    if(APPLE)
      set(user_folder "Library/Audio/Plug-Ins/CLAP")
      set(system_folder "/Library/Audio/Plug-Ins/CLAP")
      set(kind DIRECTORY)
    else()
      set(user_folder ".clap")
      set(system_folder "\${CMAKE_INSTALL_PREFIX}/lib/clap")
      set(kind FILE)
    endif()
    install(CODE "
      set(home \"\$ENV{HOME}\")
      string(REGEX REPLACE \"/+$\" \"\" home \"\${home}\")
      if(NOT home STREQUAL \"\" AND (CMAKE_INSTALL_PREFIX STREQUAL home OR CMAKE_INSTALL_PREFIX MATCHES \"^\${home}/\"))
        set(clap_folder \"\${home}/${user_folder}\")
      else()
        set(clap_folder \"${system_folder}\")
      endif()
      file(INSTALL DESTINATION \"\${clap_folder}\" TYPE ${kind} FILES \"${bundle}\" USE_SOURCE_PERMISSIONS)
    ")
  endif()

  set(QUIRNEL_CLAP_BUNDLE "${bundle}" PARENT_SCOPE)
  set(QUIRNEL_CLAP_LIBRARY "${library}" PARENT_SCOPE)
endfunction()
