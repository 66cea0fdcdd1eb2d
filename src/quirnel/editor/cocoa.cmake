# The editor's Cocoa frontend (macOS): the editorFrontend over the Cocoa
# widget kit. It binds AppKit at run time, so it builds on every platform
# with POSIX dynamic loading (not on Windows).
if(WIN32)
  return()
endif()
quirnel_library(quirnel_editor_cocoa
  SOURCES cocoa_frontend.cc cocoa_surface.cc
  DEPS quirnel_editor_view quirnel_editor_paint tavrok_cocoa)
# Where no other window system is built (macOS), the editor the processor
# hands to the framework shows through it.
if(NOT TARGET quirnel_editor_x11)
  target_link_libraries(quirnel_editor_host PUBLIC quirnel_editor_cocoa)
  target_compile_definitions(quirnel_editor_host PRIVATE QUIRNEL_EDITOR_COCOA=1)
endif()
