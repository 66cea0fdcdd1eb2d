# The editor's Win32 frontend (Windows): the editorFrontend over the window
# system's own child windows, timers, clipboard and common dialogs.
if(WIN32)
  quirnel_library(quirnel_editor_win32
    SOURCES win32_frontend.cc win32_keys.cc x11_picture.cc
    DEPS quirnel_editor_view quirnel_editor_paint quirnel_platform tavrok_plugin)
  target_link_libraries(quirnel_editor_win32 PUBLIC user32 gdi32 comdlg32)
  target_link_libraries(quirnel_editor_host PUBLIC quirnel_editor_win32)
  target_compile_definitions(quirnel_editor_host PRIVATE QUIRNEL_EDITOR_WIN32=1)
endif()
