quirnel_test(quirnel_editor_paint_test
  SOURCES paint_atlas_test.cc paint_script_test.cc paint_snapshot_test.cc
  DEPS quirnel_editor_paint)
if(TARGET quirnel_cli)
  quirnel_test(quirnel_snapshot_command_test
    SOURCES paint_snapshot_command_test.cc
    DEPS quirnel_cli)
endif()
quirnel_test(quirnel_editor_paint_concurrency_test
  SOURCES paint_atlas_concurrency_test.cc
  DEPS quirnel_editor_paint
  LABELS concurrency)
