# The editor view: toolbar and script-file actions, key table and key
# handling, pointer gestures and the clipboard, with no window system.
quirnel_library(quirnel_editor_view
  SOURCES view_editor.cc keys_table.cc keys_input.cc pointer_input.cc script_files.cc
  DEPS quirnel_editor_model quirnel_editor_paint)
