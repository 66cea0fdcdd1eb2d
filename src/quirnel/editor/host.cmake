# The script editor behind the framework's editor interfaces, and the
# frontend of this build's window system (none yet on this platform).
# The processor's CreateEditor makes it, so the effect links it back: the
# two static libraries depend on each other and the linker resolves both.
quirnel_library(quirnel_editor_host
  SOURCES host_editor.cc
  DEPS quirnel_editor_view tavrok_plugin)
target_link_libraries(quirnel_effect PUBLIC quirnel_editor_host)
