# The editor's Cocoa frontend (macOS): the editorFrontend over the Cocoa
# widget kit. It binds AppKit at run time, so it builds on every platform.
quirnel_library(quirnel_editor_cocoa
  SOURCES cocoa_frontend.cc cocoa_surface.cc
  DEPS quirnel_editor_view quirnel_editor_paint tavrok_cocoa)
