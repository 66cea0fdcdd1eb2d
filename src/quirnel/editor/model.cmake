# The editor model: document, syntax colouring and session, with no window
# system.
quirnel_library(quirnel_editor_model
  SOURCES document.cc word_chars.cc colouring.cc edit_history.cc session.cc session_history.cc
  DEPS quirnel_effect quirnel_engine quirnel_base)
