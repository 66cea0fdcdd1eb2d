// A script's variable cells: as many doubles as it declares, zero at first.
//
// A script may declare millions of cells (64 MiB at the limit) of which a
// compile that is only checked, or an editor's compile on every keystroke,
// never touches most. The memory therefore comes zeroed from the system
// without being written (large blocks are fresh pages), and Prefault() makes
// every page present before the audio thread runs the script, so that its
// first touch of a page costs no page fault there.
//
// After the cells come the fault record's (kFaultRecordCells), which the
// runs write and the script reads back; they are not among size().
#pragma once

#include <cstddef>
#include <cstdlib>

#include "engine/instruction.h"

namespace quirnel {

class CellMemory {
 public:
  // `count` cells of zero, and the fault record's; throws std::bad_alloc
  // when the memory is refused.
  explicit CellMemory(size_t count = 0);
  CellMemory(const CellMemory& other);
  CellMemory& operator=(const CellMemory& other);
  CellMemory(CellMemory&& other) noexcept;
  CellMemory& operator=(CellMemory&& other) noexcept;
  ~CellMemory() { std::free(cells_); }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  double* data() { return cells_; }
  const double* data() const { return cells_; }
  double& operator[](size_t k) { return cells_[k]; }
  const double& operator[](size_t k) const { return cells_[k]; }
  double* begin() { return cells_; }
  double* end() { return cells_ + count_; }
  const double* begin() const { return cells_; }
  const double* end() const { return cells_ + count_; }

  // The fault record, just after the cells.
  double* FaultRecord() { return cells_ + count_; }
  const double* FaultRecord() const { return cells_ + count_; }

  // Writes every page once (keeping the values), so that no later access
  // faults a page in. [thread-safe, not audio] For the thread that installs
  // the script, before the audio thread can reach it.
  void Prefault();

 private:
  double* cells_ = nullptr;
  size_t count_ = 0;
};

}  // namespace quirnel
