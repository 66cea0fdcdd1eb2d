// The stand-in Objective-C runtime: classes and metaclasses, interned
// selectors, method lookup along the superclass chain, the root class
// NSObject with reference counting, autorelease pools and heap blocks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "standin.h"

using objc_standin::Class;
using objc_standin::Id;
using objc_standin::IMP;
using objc_standin::SEL;

// Held through a unique_ptr in its class's table, so a pointer that class_getInstanceMethod hands
// out stays good while other methods are added.
struct MethodRecord {
  SEL name = nullptr;
  IMP imp = nullptr;
  std::string types;
};

// Derives from Object, so a class starts with an isa just as an instance does and can itself
// receive messages, which are then looked up in its metaclass.
struct objc_class : objc_standin::Object {
  Class super = nullptr;
  std::string name;
  std::unordered_map<SEL, std::unique_ptr<MethodRecord>> methods;
  bool meta = false;
  // False between objc_allocateClassPair and objc_registerClassPair; objc_getClass hides the class
  // until then, though its name is already taken.
  bool registered = false;
};

// The receiver must come first: the assembly trampolines load it from offset 0 and pass it on in
// place of the record's address. `cls` is where the search starts.
struct ObjcSuperRecord {
  Id receiver;
  Class cls;
};

namespace objc_standin {
namespace {

// Created on first use, so that static initialisers such as `setup` may define classes whatever
// order they run in, and never destroyed, so that the table outlasts static destructors.
std::map<std::string, Class>& Classes() {
  static auto* table = new std::map<std::string, Class>;
  return *table;
}
std::set<std::string>& Selectors() {
  static auto* table = new std::set<std::string>;
  return *table;
}
std::set<Object*>& Live() {
  static auto* table = new std::set<Object*>;
  return *table;
}
std::vector<std::vector<Id>>& Pools() {
  static auto* stack = new std::vector<std::vector<Id>>;
  return *stack;
}

// Builds the pair without entering it in the class table. For a direct subclass B of NSObject, a
// message to B itself searches B's metaclass, then NSObject's metaclass, then NSObject.
Class NewClass(const char* name, Class super) {
  Class meta = new objc_class;
  meta->name = name;
  meta->meta = true;
  Class cls = new objc_class;
  cls->name = name;
  cls->isa = meta;
  cls->super = super;
  // A root class's metaclass inherits from the root class itself, so class
  // objects answer the root's instance methods as well.
  meta->super = super != nullptr ? super->isa : cls;
  meta->isa = meta;
  return cls;
}

// Walks from the class towards the root, so the nearest definition wins and an override hides the
// inherited method. Selectors compare by address, which works only because Sel interns them.
MethodRecord* Find(Class cls, SEL selector) {
  for (Class c = cls; c != nullptr; c = c->super) {
    auto found = c->methods.find(selector);
    if (found != c->methods.end()) return found->second.get();
  }
  return nullptr;
}

// Stops the test program on an unknown selector, since the trampolines jump to whatever address
// comes back.
IMP Lookup(Class cls, Id receiver, SEL selector) {
  if (MethodRecord* m = Find(cls, selector)) return m->imp;
  std::fprintf(stderr, "objc stand-in: %s%s does not respond to \"%s\"\n",
               cls != nullptr && cls->meta ? "class " : "", cls != nullptr ? cls->name.c_str() : "?",
               reinterpret_cast<const char*>(selector));
  (void)receiver;
  std::abort();
}

}  // namespace

// For an equal name insert returns the entry already there, and set nodes never move, so two calls
// with "init" give the same lasting address.
SEL Sel(const char* name) {
  auto it = Selectors().insert(name).first;
  return reinterpret_cast<SEL>(const_cast<char*>(it->c_str()));
}
const char* SelName(SEL selector) { return reinterpret_cast<const char*>(selector); }
const char* ClassName(Class cls) { return cls->name.c_str(); }
Class ClassOf(Id obj) { return reinterpret_cast<Object*>(obj)->isa; }
bool IsKindOf(Id obj, Class cls) {
  if (obj == nullptr) return false;
  for (Class c = ClassOf(obj); c != nullptr; c = c->super)
    if (c == cls) return true;
  return false;
}

Class DefineClass(const char* name, Class super) {
  Class cls = NewClass(name, super);
  cls->registered = true;
  Classes()[name] = cls;
  return cls;
}

// Replaces an earlier method of the same selector in this class; class_addMethod checks first and
// refuses instead.
void AddMethod(Class cls, const char* selector, IMP function, const char* types) {
  auto m = std::make_unique<MethodRecord>();
  m->name = Sel(selector);
  m->imp = function;
  m->types = types;
  cls->methods[m->name] = std::move(m);
}

void AddClassMethod(Class cls, const char* selector, IMP function, const char* types) {
  AddMethod(cls->isa, selector, function, types);
}

Id MakeObject(Class cls, Payload* data) {
  auto* o = new Object;
  o->isa = cls;
  o->refs = 1;
  o->data = data;
  Live().insert(o);
  return reinterpret_cast<Id>(o);
}

long RefCount(Id obj) { return obj == nullptr ? 0 : reinterpret_cast<Object*>(obj)->refs; }
void Retain(Id obj) {
  if (obj != nullptr) ++reinterpret_cast<Object*>(obj)->refs;
}
void Release(Id obj) {
  if (obj == nullptr) return;
  auto* o = reinterpret_cast<Object*>(obj);
  // Goes through message lookup so that a subclass's own dealloc is found first; the memory is
  // freed only when RootDealloc is reached.
  if (--o->refs == 0) Send<void>(obj, "dealloc");
}
// Leaves the count unchanged: the pool takes over one reference and gives it up when popped. An
// object added twice is released twice.
Id Autorelease(Id obj) {
  if (obj == nullptr) return obj;
  if (Pools().empty()) {
    std::fprintf(stderr, "objc stand-in: autorelease without a pool\n");
    std::abort();
  }
  Pools().back().push_back(obj);
  return obj;
}
int PoolDepth() { return static_cast<int>(Pools().size()); }

int LiveObjects(const char* prefix) {
  int count = 0;
  for (Object* o : Live())
    if (o->isa != nullptr && o->isa->name.rfind(prefix, 0) == 0) ++count;
  return count;
}

bool ClassRegistered(const char* name) {
  auto found = Classes().find(name);
  return found != Classes().end() && found->second->registered;
}

namespace {

// The root class's methods.
Id RootAlloc(Id self, SEL) { return MakeObject(reinterpret_cast<Class>(self), nullptr); }
Id RootInit(Id self, SEL) { return self; }
Id RootRetain(Id self, SEL) {
  Retain(self);
  return self;
}
void RootRelease(Id self, SEL) { Release(self); }
Id RootAutorelease(Id self, SEL) { return Autorelease(self); }
void RootDealloc(Id self, SEL) {
  auto* o = reinterpret_cast<Object*>(self);
  Live().erase(o);
  delete o->data;
  delete o;
}
// Class objects are never freed.
Id ClassRetain(Id self, SEL) { return self; }
void ClassRelease(Id, SEL) {}

struct RootSetup {
  RootSetup() {
    Class root = DefineClass("NSObject", nullptr);
    AddClassMethod(root, "alloc", Imp(&RootAlloc), "@16@0:8");
    AddClassMethod(root, "retain", Imp(&ClassRetain), "@16@0:8");
    AddClassMethod(root, "release", Imp(&ClassRelease), "v16@0:8");
    AddMethod(root, "init", Imp(&RootInit), "@16@0:8");
    AddMethod(root, "retain", Imp(&RootRetain), "@16@0:8");
    AddMethod(root, "release", Imp(&RootRelease), "v16@0:8");
    AddMethod(root, "autorelease", Imp(&RootAutorelease), "@16@0:8");
    AddMethod(root, "dealloc", Imp(&RootDealloc), "v16@0:8");
  }
};
RootSetup setup;

}  // namespace
}  // namespace objc_standin

using namespace objc_standin;

extern "C" {
// NOLINTBEGIN(readability-identifier-naming)

__attribute__((visibility("hidden"))) IMP standinLookup(Id receiver, SEL selector) {
  return Lookup(ClassOf(receiver), receiver, selector);
}

// Starts at the class in the record rather than the receiver's own; otherwise an override that
// calls super would find itself again.
__attribute__((visibility("hidden"))) IMP standinLookupSuper(ObjcSuperRecord* super, SEL selector) {
  return Lookup(super->cls, super->receiver, selector);
}

Class objc_getClass(const char* name) {
  auto found = Classes().find(name);
  return found != Classes().end() && found->second->registered ? found->second : nullptr;
}

SEL sel_registerName(const char* name) { return Sel(name); }

Class objc_allocateClassPair(Class super, const char* name, size_t /*extraBytes*/) {
  if (Classes().count(name) != 0) return nullptr;
  Class cls = NewClass(name, super);
  Classes()[name] = cls;
  return cls;
}

void objc_registerClassPair(Class cls) { cls->registered = true; }

void objc_disposeClassPair(Class cls) {
  // The order matters: the table entry is found by a name stored in the class, and the metaclass
  // through the class's isa, so the class itself goes last.
  Classes().erase(cls->name);
  delete cls->isa;
  delete cls;
}

BOOL class_addMethod(Class cls, SEL selector, IMP function, const char* types) {
  // Looks only at the class's own table, so overriding an inherited method succeeds.
  if (cls->methods.count(selector) != 0) return 0;
  AddMethod(cls, SelName(selector), function, types);
  return 1;
}

MethodRecord* class_getInstanceMethod(Class cls, SEL selector) { return Find(cls, selector); }

const char* method_getTypeEncoding(MethodRecord* m) { return m->types.c_str(); }

void* objc_autoreleasePoolPush() {
  Pools().emplace_back();
  // The token is the depth after the push, 1 for the outermost pool, so it is never null.
  return reinterpret_cast<void*>(Pools().size());
}

void objc_autoreleasePoolPop(void* token) {
  const size_t depth = reinterpret_cast<size_t>(token);
  if (depth == 0 || depth > Pools().size()) {
    std::fprintf(stderr, "objc stand-in: pool popped out of order\n");
    std::abort();
  }
  // Also drains pools left open inside this one: with three open, popping token 1 empties 3, 2 and
  // 1. Each pool leaves the stack before its objects are released, so anything a dealloc
  // autoreleases goes to the next pool out rather than into the list being walked.
  while (Pools().size() >= depth) {
    std::vector<Id> objects = std::move(Pools().back());
    Pools().pop_back();
    for (Id o : objects) Release(o);
  }
}

// Blocks: the layout the platform's block ABI defines.
struct BlockDescriptor {
  unsigned long reserved;
  unsigned long size;
  void (*copy)(void* dst, const void* src);
  void (*dispose)(const void*);
};
struct blockLayout {
  void* isa;
  int flags;
  int reserved;
  void (*invoke)(void*, ...);
  BlockDescriptor* descriptor;
};
constexpr int kBlockNeedsFree = 1 << 24;
constexpr int kBlockHasCopyDispose = 1 << 25;
// The count sits in bits 1 to 15 and moves in steps of 2, leaving bit 0 alone.
constexpr int kBlockRefCountMask = 0xfffe;

void* _NSConcreteMallocBlock[32];
void* _NSConcreteStackBlock[32];
void* _NSConcreteGlobalBlock[32];

void* _Block_copy(const void* block) {
  if (block == nullptr) return nullptr;
  auto* b = static_cast<blockLayout*>(const_cast<void*>(block));
  if ((b->flags & kBlockNeedsFree) != 0) {
    b->flags += 2;
    return b;
  }
  if (b->isa == _NSConcreteGlobalBlock) return b;
  auto* copy = static_cast<blockLayout*>(std::malloc(b->descriptor->size));
  std::memcpy(copy, b, b->descriptor->size);
  copy->isa = _NSConcreteMallocBlock;
  // Clears whatever count the source carried and starts at 2, which is one reference. A second
  // copy makes it 4, and two releases bring it to 0 and free the block.
  copy->flags = (b->flags & ~kBlockRefCountMask) | kBlockNeedsFree | 2;
  // A byte copy alone takes no references on captured objects; the block's own helper does that.
  if ((b->flags & kBlockHasCopyDispose) != 0) b->descriptor->copy(copy, b);
  return copy;
}

void _Block_release(const void* block) {
  if (block == nullptr) return;
  auto* b = static_cast<blockLayout*>(const_cast<void*>(block));
  if ((b->flags & kBlockNeedsFree) == 0) return;
  b->flags -= 2;
  if ((b->flags & kBlockRefCountMask) != 0) return;
  if ((b->flags & kBlockHasCopyDispose) != 0) b->descriptor->dispose(b);
  std::free(b);
}

// NOLINTEND(readability-identifier-naming)
}  // extern "C"
