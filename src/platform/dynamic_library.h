// Loading code libraries by path and finding their symbols by name.
//
// Thread safety: the loader's own; LoaderError reads the calling thread's
// last failure. [thread-safe]
#pragma once

#include <string>

namespace quirnel::platform {

// Loads the library at `path` (UTF-8) with its symbols resolved now and kept
// to itself. With `keepLoaded` it stays mapped after the last close (code
// from it may still run, e.g. from exit handlers). Null on failure; then
// LoaderError() says why.
void* OpenLibrary(const std::string& path, bool keep_loaded);

// The address of the exported `name` in `library`, or null.
void* FindSymbol(void* library, const char* name);

void CloseLibrary(void* library);

// Whether the library at `path` is loaded in this process (without loading
// it).
bool IsLibraryLoaded(const std::string& path);

// The loader's text for the calling thread's last failure.
std::string LoaderError();

}  // namespace quirnel::platform
