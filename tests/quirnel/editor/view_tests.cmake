quirnel_test(quirnel_editor_view_test
  SOURCES view_editor_test.cc view_file_actions_test.cc view_key_table_test.cc view_keys_test.cc
          view_pointer_test.cc view_script_files_test.cc view_undo_test.cc
  DEPS quirnel_editor_view)
