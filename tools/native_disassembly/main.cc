// quirnel-disassemble SCRIPT [sample|frames]: compiles a script file and
// shows the machine code of one of its entries (the block entry by default)
// through objdump, so that a change to the code generator can be read
// instruction by instruction.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "engine/native_code.h"
#include "engine/script.h"

extern char** environ;

namespace {

int usage() {
  std::fprintf(stderr, "usage: quirnel-disassemble SCRIPT [sample|frames]\n");
  return 2;
}

// Runs objdump over `path` from `start` to `stop` (byte offsets); its exit
// status, or -1 when it could not be started.
int objdump(const std::string& path, size_t start, size_t stop) {
  std::string from = base::Sprintf("--start-address=%d", static_cast<int64_t>(start));
  std::string to = base::Sprintf("--stop-address=%d", static_cast<int64_t>(stop));
  std::string binary = "-b";
  std::string binaryForm = "binary";
  std::string machine = "-mi386:x86-64";
  std::string all = "-D";
  std::string name = "objdump";
  std::string file = path;
  std::vector<char*> argv = {name.data(),       all.data(),     binary.data(),
                             binaryForm.data(), machine.data(), from.data(),
                             to.data(),         file.data(),    nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "objdump", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return usage();
  const std::string_view which = argc == 3 ? argv[2] : "frames";
  if (which != "sample" && which != "frames") return usage();
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "quirnel-disassemble: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  base::Result<quirnel::script> compiled = quirnel::compile(source);
  if (!compiled.Ok()) {
    std::fprintf(stderr, "%s\n", compiled.error().Message().c_str());
    return 1;
  }
  const quirnel::nativeCode* native = compiled->compiled.native.get();
  if (native == nullptr) {
    std::fprintf(stderr, "quirnel-disassemble: this script runs in the interpreter, not as machine code\n");
    return 1;
  }
  const std::span<const uint8_t> code = native->instructions();
  const size_t start = which == "sample" ? native->sampleEntryOffset() : native->framesEntryOffset();
  const size_t stop = which == "sample" ? native->framesEntryOffset() : code.size();

  char path[] = "/tmp/quirnel-disassemble-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    std::fprintf(stderr, "quirnel-disassemble: cannot create a temporary file\n");
    return 1;
  }
  const bool written = write(fd, code.data(), code.size()) == static_cast<ssize_t>(code.size());
  close(fd);
  const int status = written ? objdump(path, start, stop) : -1;
  unlink(path);
  if (status < 0) std::fprintf(stderr, "quirnel-disassemble: objdump could not be run\n");
  return status < 0 ? 1 : status;
}
