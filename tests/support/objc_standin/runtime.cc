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
using objc_standin::id;
using objc_standin::IMP;
using objc_standin::SEL;

struct methodRecord {
  SEL name = nullptr;
  IMP imp = nullptr;
  std::string types;
};

struct objc_class : objc_standin::object {
  Class super = nullptr;
  std::string name;
  std::unordered_map<SEL, std::unique_ptr<methodRecord>> methods;
  bool meta = false;
  bool registered = false;
};

struct objc_super_record {
  id receiver;
  Class cls;
};

namespace objc_standin {
namespace {

std::map<std::string, Class>& classes() {
  static auto* table = new std::map<std::string, Class>;
  return *table;
}
std::set<std::string>& selectors() {
  static auto* table = new std::set<std::string>;
  return *table;
}
std::set<object*>& live() {
  static auto* table = new std::set<object*>;
  return *table;
}
std::vector<std::vector<id>>& pools() {
  static auto* stack = new std::vector<std::vector<id>>;
  return *stack;
}

Class newClass(const char* name, Class super) {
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

methodRecord* find(Class cls, SEL selector) {
  for (Class c = cls; c != nullptr; c = c->super) {
    auto found = c->methods.find(selector);
    if (found != c->methods.end()) return found->second.get();
  }
  return nullptr;
}

IMP lookup(Class cls, id receiver, SEL selector) {
  if (methodRecord* m = find(cls, selector)) return m->imp;
  std::fprintf(stderr, "objc stand-in: %s%s does not respond to \"%s\"\n",
               cls != nullptr && cls->meta ? "class " : "", cls != nullptr ? cls->name.c_str() : "?",
               reinterpret_cast<const char*>(selector));
  (void)receiver;
  std::abort();
}

}  // namespace

SEL sel(const char* name) {
  auto it = selectors().insert(name).first;
  return reinterpret_cast<SEL>(const_cast<char*>(it->c_str()));
}
const char* selName(SEL selector) { return reinterpret_cast<const char*>(selector); }
const char* className(Class cls) { return cls->name.c_str(); }
Class classOf(id obj) { return reinterpret_cast<object*>(obj)->isa; }
bool isKindOf(id obj, Class cls) {
  if (obj == nullptr) return false;
  for (Class c = classOf(obj); c != nullptr; c = c->super)
    if (c == cls) return true;
  return false;
}

Class defineClass(const char* name, Class super) {
  Class cls = newClass(name, super);
  cls->registered = true;
  classes()[name] = cls;
  return cls;
}

void addMethod(Class cls, const char* selector, IMP function, const char* types) {
  auto m = std::make_unique<methodRecord>();
  m->name = sel(selector);
  m->imp = function;
  m->types = types;
  cls->methods[m->name] = std::move(m);
}

void addClassMethod(Class cls, const char* selector, IMP function, const char* types) {
  addMethod(cls->isa, selector, function, types);
}

id makeObject(Class cls, payload* data) {
  auto* o = new object;
  o->isa = cls;
  o->refs = 1;
  o->data = data;
  live().insert(o);
  return reinterpret_cast<id>(o);
}

long refCount(id obj) { return obj == nullptr ? 0 : reinterpret_cast<object*>(obj)->refs; }
void retain(id obj) {
  if (obj != nullptr) ++reinterpret_cast<object*>(obj)->refs;
}
void release(id obj) {
  if (obj == nullptr) return;
  auto* o = reinterpret_cast<object*>(obj);
  if (--o->refs == 0) send<void>(obj, "dealloc");
}
id autorelease(id obj) {
  if (obj == nullptr) return obj;
  if (pools().empty()) {
    std::fprintf(stderr, "objc stand-in: autorelease without a pool\n");
    std::abort();
  }
  pools().back().push_back(obj);
  return obj;
}
int poolDepth() { return static_cast<int>(pools().size()); }

int liveObjects(const char* prefix) {
  int count = 0;
  for (object* o : live())
    if (o->isa != nullptr && o->isa->name.rfind(prefix, 0) == 0) ++count;
  return count;
}

bool classRegistered(const char* name) {
  auto found = classes().find(name);
  return found != classes().end() && found->second->registered;
}

namespace {

// The root class's methods.
id rootAlloc(id self, SEL) { return makeObject(reinterpret_cast<Class>(self), nullptr); }
id rootInit(id self, SEL) { return self; }
id rootRetain(id self, SEL) {
  retain(self);
  return self;
}
void rootRelease(id self, SEL) { release(self); }
id rootAutorelease(id self, SEL) { return autorelease(self); }
void rootDealloc(id self, SEL) {
  auto* o = reinterpret_cast<object*>(self);
  live().erase(o);
  delete o->data;
  delete o;
}
// Class objects are never freed.
id classRetain(id self, SEL) { return self; }
void classRelease(id, SEL) {}

struct rootSetup {
  rootSetup() {
    Class root = defineClass("NSObject", nullptr);
    addClassMethod(root, "alloc", imp(&rootAlloc), "@16@0:8");
    addClassMethod(root, "retain", imp(&classRetain), "@16@0:8");
    addClassMethod(root, "release", imp(&classRelease), "v16@0:8");
    addMethod(root, "init", imp(&rootInit), "@16@0:8");
    addMethod(root, "retain", imp(&rootRetain), "@16@0:8");
    addMethod(root, "release", imp(&rootRelease), "v16@0:8");
    addMethod(root, "autorelease", imp(&rootAutorelease), "@16@0:8");
    addMethod(root, "dealloc", imp(&rootDealloc), "v16@0:8");
  }
};
rootSetup setup;

}  // namespace
}  // namespace objc_standin

using namespace objc_standin;

extern "C" {

__attribute__((visibility("hidden"))) IMP standinLookup(id receiver, SEL selector) {
  return lookup(classOf(receiver), receiver, selector);
}

__attribute__((visibility("hidden"))) IMP standinLookupSuper(objc_super_record* super, SEL selector) {
  return lookup(super->cls, super->receiver, selector);
}

Class objc_getClass(const char* name) {
  auto found = classes().find(name);
  return found != classes().end() && found->second->registered ? found->second : nullptr;
}

SEL sel_registerName(const char* name) { return sel(name); }

Class objc_allocateClassPair(Class super, const char* name, size_t /*extraBytes*/) {
  if (classes().count(name) != 0) return nullptr;
  Class cls = newClass(name, super);
  classes()[name] = cls;
  return cls;
}

void objc_registerClassPair(Class cls) { cls->registered = true; }

void objc_disposeClassPair(Class cls) {
  classes().erase(cls->name);
  delete cls->isa;
  delete cls;
}

BOOL class_addMethod(Class cls, SEL selector, IMP function, const char* types) {
  if (cls->methods.count(selector) != 0) return 0;
  addMethod(cls, selName(selector), function, types);
  return 1;
}

methodRecord* class_getInstanceMethod(Class cls, SEL selector) { return find(cls, selector); }

const char* method_getTypeEncoding(methodRecord* m) { return m->types.c_str(); }

void* objc_autoreleasePoolPush() {
  pools().emplace_back();
  return reinterpret_cast<void*>(pools().size());
}

void objc_autoreleasePoolPop(void* token) {
  const size_t depth = reinterpret_cast<size_t>(token);
  if (depth == 0 || depth > pools().size()) {
    std::fprintf(stderr, "objc stand-in: pool popped out of order\n");
    std::abort();
  }
  while (pools().size() >= depth) {
    std::vector<id> objects = std::move(pools().back());
    pools().pop_back();
    for (id o : objects) release(o);
  }
}

// Blocks: the layout the platform's block ABI defines.
struct blockDescriptor {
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
  blockDescriptor* descriptor;
};
constexpr int kBlockNeedsFree = 1 << 24;
constexpr int kBlockHasCopyDispose = 1 << 25;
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
  copy->flags = (b->flags & ~kBlockRefCountMask) | kBlockNeedsFree | 2;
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

}  // extern "C"
