// The machine-independent half of the code generators, and what it asks of
// each processor. The core (code_generator.cc) walks the program once per
// entry, keeps the virtual stack (where each slot's value waits until a
// consumer takes it), chooses the cells the block entry keeps in registers,
// folds constants, fuses comparisons into branches and dispatches over the
// operation table; a target (x86_64_target.cc, arm64_target.cc) knows only
// its registers and how to emit each step. Both targets are built on every
// host, so that either's code can be inspected anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/instruction.h"
#include "engine/operations.h"

namespace quirnel::codegen {

// A floating-point register, numbered as its processor numbers them.
using Reg = uint8_t;
using Label = uint32_t;

// Where a stack slot's value is. Pushes and loads emit nothing at first:
// the value stays a constant, a cell in memory or a register holding a
// cell, and its consumer takes it from there (on x86-64 a constant or a cell
// becomes a memory operand, a known index an address). It is written to the
// slot's own place (its home: a register, or the frame for deep slots) only
// when a consumer needs it there, before a jump, and before a store changes
// the cell it names.
struct Pending {
  enum class Place : uint8_t { kHome, kConstant, kCell, kRegister };
  Place where = Place::kHome;
  double number = 0.0;  // kConstant
  int64_t cell = 0;     // kCell
  Reg reg = 0;          // kRegister: the data cell's or a resident cell's
};

// The value of stack slot `slot`, as a consumer finds it.
struct Operand {
  int slot = 0;
  Pending value;
};

// Where the block entry finds its frames and puts its results: interleaved
// left/right doubles, or two channels of single-precision samples (a result
// beyond single precision's range, or not a number, gives the input) or of
// doubles, each channel its own pointer.
enum class BlockForm : uint8_t { kInterleaved, kFloatChannels, kDoubleChannels };

// One processor: its registers and its emitters. A result computed for slot
// s goes to s's home; every check that fails jumps to the fault label last
// given to SetFault(). The core calls the emitters in program order.
class Target {
 public:
  virtual ~Target() = default;

  // Registers. Stack slots 0 .. RegisterSlots() - 1 live in SlotRegister(s),
  // deeper ones in the frame; the block entry keeps cells in the slot
  // registers above the deepest slot. The data cell lives in DataRegister()
  // while the program runs.
  virtual int RegisterSlots() const = 0;
  virtual Reg SlotRegister(int slot) const = 0;
  virtual Reg DataRegister() const = 0;

  // The frame, once before any code: the deepest stack, whether the
  // program calls functions, and how many slot registers stack slots and
  // resident cells take together.
  virtual void Plan(int deepest, bool has_call, int registers_used) = 0;

  // Labels and the finished bytes (instructions, then constants).
  virtual Label NewLabel() = 0;
  virtual void Bind(Label label) = 0;
  virtual void Jump(Label to) = 0;
  virtual void SetFault(Label fault) = 0;
  virtual size_t Position() const = 0;
  // Traps before the first entry: instrumented callers may read the bytes
  // just before an entry point, looking for a type signature.
  virtual void Padding() = 0;
  virtual std::vector<uint8_t> Finish() = 0;

  // int (double* cells): the prologue, with the data cell in its register;
  // and the return of `answer` with the data cell written back.
  virtual void EnterSample() = 0;
  virtual void LeaveSample(int answer) = 0;
  // void (double* cells, const double* in, double* out, size_t count): the
  // prologue, jumping to `end` when there are no frames; the data register
  // from and to the frame's `channel`; the input as the output of a faulted
  // sample; the next frame, looping to `loop`; and the epilogue at `end`.
  // In a channel form `in` and `out` point at two channel pointers each;
  // SetBlockForm chooses the form of the block entry generated next.
  virtual void SetBlockForm(BlockForm form) = 0;
  virtual void EnterBlock(Label end) = 0;
  virtual void LoadInput(int channel) = 0;
  virtual void StoreOutput(int channel) = 0;
  virtual void PassInput(int channel) = 0;
  virtual void NextFrame(Label loop) = 0;
  virtual void LeaveBlock() = 0;

  // Registers and cells in memory.
  virtual void Move(Reg to, Reg from) = 0;
  virtual void LoadConstant(Reg to, double value) = 0;
  virtual void ZeroRegister(Reg r) = 0;
  virtual void LoadCell(Reg to, int64_t cell) = 0;
  virtual void StoreCell(int64_t cell, Reg from) = 0;
  virtual void StoreConstant(int64_t cell, double value) = 0;
  // Zeroes the locals first .. end - 1 in memory, of which those in
  // `in_memory` are not kept in registers.
  virtual void ZeroCells(size_t first, size_t end, std::span<const int64_t> in_memory) = 0;

  // The stack. Materialise writes a slot's waiting value to its home.
  virtual void Materialise(const Operand& value) = 0;
  // The pure operations with inline code, the result in the first
  // operand's home; Call the others, through their functions, saving the
  // registers the run still needs (the slots below the result, `kept` and
  // the data register).
  virtual void Unary(Operation op, const Operand& x) = 0;
  virtual void Binary(Operation op, const Operand& x, const Operand& y) = 0;
  virtual void EnsureRange(const Operand& x, const Operand& low, const Operand& high) = 0;
  virtual void Call(Operation op, std::span<const Operand> arguments, std::span<const Reg> kept) = 0;
  // Jumps to `to` unless comparison `op` holds for x and y; when `value`
  // equals zero (NaN does not).
  virtual void CompareAndBranch(Operation op, const Operand& x, const Operand& y, Label to) = 0;
  virtual void BranchIfZero(const Operand& value, Label to) = 0;

  // Stores. Converted gives a register holding `value` as a variable of
  // `kind` holds it, checked (a fault when it may not be stored).
  virtual Reg Converted(Scalar kind, const Operand& value) = 0;
  // An array element through an index computed at run time, checked
  // against the array's bounds: loaded into the index's home, or stored.
  virtual void LoadElement(const Variable& array, const Operand& index) = 0;
  virtual void StoreElement(const Variable& array, const Operand& index, Reg value) = 0;

  // Faults. Counts a faulted run in the fault record at cell `record` and,
  // unless a site is there already, keeps `site` plus one in the cell after
  // it and, for an index check's site, the index less the array's lowest
  // bound in the cell after that: `known` where the code generator knew it,
  // else the one the element check at `at` (the site's label) left in its
  // scratch register. Only scratch registers change.
  virtual void RecordFault(int64_t record, int64_t site, Label at, std::optional<double> known) = 0;
};

std::unique_ptr<Target> MakeX8664Target();
std::unique_ptr<Target> MakeArm64Target();

}  // namespace quirnel::codegen
