// A disk that fills up, for the length of a scope: files of this process
// cannot grow past `bytes` (writes beyond fail with EFBIG, "File too large",
// and the signal that would end the process is ignored meanwhile).
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace testsupport {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ok_ = sigaction(SIGXFSZ, &ignore, &signal_) == 0 && getrlimit(RLIMIT_FSIZE, &limit_) == 0;
    const rlimit small{bytes, limit_.rlim_max};
    ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &limit_);
    sigaction(SIGXFSZ, &signal_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Ok() const { return ok_; }

 private:
  struct sigaction signal_ {};
  rlimit limit_{};
  bool ok_ = false;
};

}  // namespace testsupport
