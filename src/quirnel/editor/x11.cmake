# The editor's X11 frontend (Linux): the editorFrontend over the X11 kit.
if(UNIX AND NOT APPLE)
  quirnel_library(quirnel_editor_x11
    SOURCES x11_frontend.cc x11_keys.cc x11_picture.cc
    DEPS quirnel_editor_view quirnel_editor_paint quirnel_ui_x11 tavrok_plugin)
endif()
# The editor the processor hands to the framework shows through it.
if(TARGET quirnel_editor_x11)
  target_link_libraries(quirnel_editor_host PUBLIC quirnel_editor_x11)
  target_compile_definitions(quirnel_editor_host PRIVATE QUIRNEL_EDITOR_X11=1)
endif()
