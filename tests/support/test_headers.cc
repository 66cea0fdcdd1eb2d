// Holds the test programs' precompiled GoogleTest headers (see
// tests/CMakeLists.txt); it has no code of its own.
