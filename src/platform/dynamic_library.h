// Loading code libraries by path and finding their symbols by name.
//
// Thread safety: the loader's own; LoaderError reads the calling thread's
// last failure. [thread-safe]
#pragma once

#include <string>
#include <string_view>

namespace quirnel::platform {

// Loads the library at `path` (UTF-8) with its symbols resolved now and kept
// to itself. With `keep_loaded` it stays mapped after the last close (code
// from it may still run, e.g. from exit handlers). Null on failure; then
// LoaderError() says why.
void* OpenLibrary(const std::string& path, bool keep_loaded);

// Loads the system library at `path` (UTF-8) with its symbols resolved now
// and shared with the whole process, for libraries that find each other's
// symbols through the process (the Objective-C runtime and AppKit). It stays
// loaded for the life of the process. Null on failure; then LoaderError()
// says why.
void* OpenSystemLibrary(const std::string& path);

// The address of the exported `name` in `library`, or null; then
// LoaderError() speaks of this lookup, not of an earlier failure.
void* FindSymbol(void* library, const char* name);

// The address of `name` among the symbols shared with the whole process
// (the program and the libraries loaded to share theirs), or null.
void* FindSharedSymbol(const char* name);

void CloseLibrary(void* library);

// Whether the library at `path` is loaded in this process (without loading
// it).
bool IsLibraryLoaded(const std::string& path);

// The loader's text for the calling thread's last failure, or `fallback`
// when the loader has none.
std::string LoaderError(std::string_view fallback = "unknown loader error");

}  // namespace quirnel::platform
