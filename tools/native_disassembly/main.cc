// quirnel-disassemble SCRIPT [sample|frames] [arm64]: compiles a script file
// and shows the machine code of one of its entries (the block entry by
// default) through objdump, so that a change to the code generator can be
// read instruction by instruction. Either processor's code can be read on
// any host: the x86-64 generator's by default, the AArch64 one's with
// "arm64" (through the other processor's objdump, as binutils names it,
// where the code is not the host's).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "engine/native_code.h"
#include "engine/script.h"
#include "quirnel/script_file.h"

extern char** environ;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: quirnel-disassemble SCRIPT [sample|frames] [arm64]\n");
  return 2;
}

// Runs objdump over `path` from `start` to `stop` (byte offsets); its exit
// status, or -1 when it could not be started.
int Objdump(const std::string& path, size_t start, size_t stop, bool arm64) {
  std::string from = base::Sprintf("--start-address=%d", static_cast<int64_t>(start));
  std::string to = base::Sprintf("--stop-address=%d", static_cast<int64_t>(stop));
  std::string binary = "-b";
  std::string binary_form = "binary";
  std::string machine = arm64 ? "-maarch64" : "-mi386:x86-64";
  std::string all = "-D";
#if defined(__aarch64__)
  std::string name = arm64 ? "objdump" : "x86_64-linux-gnu-objdump";
#else
  std::string name = arm64 ? "aarch64-linux-gnu-objdump" : "objdump";
#endif
  std::string file = path;
  std::vector<char*> argv = {name.data(),        all.data(),     binary.data(),
                             binary_form.data(), machine.data(), from.data(),
                             to.data(),          file.data(),    nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, name.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) return Usage();
  const std::string_view which = argc >= 3 ? argv[2] : "frames";
  if (which != "sample" && which != "frames") return Usage();
  const bool arm64 = argc == 4 && std::string_view(argv[3]) == "arm64";
  if (argc == 4 && !arm64) return Usage();
  // Read as the plug-in and the command-line tool read a script file, with
  // the same size limit and the system's reason when it cannot be read.
  base::Result<std::string> source = quirnel::ReadScriptFile(argv[1]);
  if (!source.Ok()) {
    std::fprintf(stderr, "quirnel-disassemble: %s\n", source.error().Message().c_str());
    return 1;
  }
  base::Result<quirnel::Script> compiled = quirnel::Compile(*source);
  if (!compiled.Ok()) {
    std::fprintf(stderr, "%s\n", compiled.error().Message().c_str());
    return 1;
  }
  const quirnel::Script& s = *compiled;
  using Processor = quirnel::NativeCode::Processor;
  const quirnel::NativeCode::Listing listing =
      quirnel::NativeCode::GeneratedFor(arm64 ? Processor::kArm64 : Processor::kX8664, s.code, s.cells.size(),
                                        static_cast<size_t>(s.first_local), s.ClearedEnd());
  const std::span<const uint8_t> code = std::span<const uint8_t>(listing.bytes).first(listing.code_end);
  const size_t sample_entry = listing.sample_entry;
  const size_t block_entry = listing.block_entry;
  if (code.empty()) {
    std::fprintf(stderr, "quirnel-disassemble: this script runs in the interpreter, not as machine code\n");
    return 1;
  }
  const size_t start = which == "sample" ? sample_entry : block_entry;
  const size_t stop = which == "sample" ? block_entry : code.size();

  char path[] = "/tmp/quirnel-disassemble-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    std::fprintf(stderr, "quirnel-disassemble: cannot create a temporary file\n");
    return 1;
  }
  const bool written = write(fd, code.data(), code.size()) == static_cast<ssize_t>(code.size());
  close(fd);
  const int status = written ? Objdump(path, start, stop, arm64) : -1;
  unlink(path);
  if (status < 0) std::fprintf(stderr, "quirnel-disassemble: objdump could not be run\n");
  return status < 0 ? 1 : status;
}
