# The editor's X11 frontend (Linux): the editorFrontend over the X11 kit.
if(UNIX AND NOT APPLE)
  quirnel_library(quirnel_editor_x11
    SOURCES x11_frontend.cc x11_keys.cc x11_picture.cc
    DEPS quirnel_editor_view quirnel_editor_paint quirnel_ui_x11 tavrok_plugin)
endif()
