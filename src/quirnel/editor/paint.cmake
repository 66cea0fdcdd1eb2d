# The painter: the glyph atlas (a committed gzip stream made by
# tools/glyph_atlas) and the pixel painting of an editor frame.
find_package(ZLIB REQUIRED)
quirnel_library(quirnel_editor_paint
  SOURCES glyph_atlas.cc glyph_atlas_data.cc paint_script.cc paint_snapshot.cc
  DEPS quirnel_editor_model ZLIB::ZLIB)
