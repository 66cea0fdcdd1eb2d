quirnel_test(quirnel_editor_model_test
  SOURCES document_test.cc colouring_test.cc edit_history_test.cc session_test.cc
  DEPS quirnel_editor_model)
