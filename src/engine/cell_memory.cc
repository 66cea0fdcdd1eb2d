#include "engine/cell_memory.h"

#include <cstring>
#include <new>
#include <utility>

namespace quirnel {

CellMemory::CellMemory(size_t count) : count_(count) {
  // calloc hands out fresh pages for large blocks without writing them.
  cells_ = static_cast<double*>(std::calloc(count + kFaultRecordCells, sizeof(double)));
  if (cells_ == nullptr) throw std::bad_alloc();
}

CellMemory::CellMemory(const CellMemory& other) : CellMemory(other.count_) {
  std::memcpy(cells_, other.cells_, (count_ + kFaultRecordCells) * sizeof(double));
}

CellMemory& CellMemory::operator=(const CellMemory& other) {
  if (this != &other) *this = CellMemory(other);
  return *this;
}

CellMemory::CellMemory(CellMemory&& other) noexcept
    : cells_(std::exchange(other.cells_, nullptr)), count_(std::exchange(other.count_, 0)) {}

CellMemory& CellMemory::operator=(CellMemory&& other) noexcept {
  std::swap(cells_, other.cells_);
  std::swap(count_, other.count_);
  return *this;
}

void CellMemory::Prefault() {
  // A write, not a read: reading a fresh page maps the shared zero page,
  // and the first write would still fault.
  constexpr size_t kCellsPerPage = 4096 / sizeof(double);
  if (cells_ == nullptr) return;  // moved from
  volatile double* const cells = cells_;
  const size_t all = count_ + kFaultRecordCells;
  for (size_t k = 0; k < all; k += kCellsPerPage) cells[k] = cells[k];
  cells[all - 1] = cells[all - 1];
}

}  // namespace quirnel
