// quirnel info: the factory, its classes and, for each class, the buses,
// parameters, units and programs of an instance, as a host reads them
// through the binary interface.
#include <cstring>
#include <iostream>
#include <optional>

#include "base/format.h"
#include "commands.h"
#include "engine/script.h"
#include "renderer.h"
#include "script_source.h"
#include "vst3/abi/abi.h"
#include "vsthost/instance.h"
#include "vsthost/memory_stream.h"
#include "vsthost/module.h"
#include "vsthost/state_image.h"
#include "vsthost/strings.h"

namespace quirnel::cli {
namespace {

namespace abi = tavrok::vst3::abi;

// Gives 32 hex digits in memory order. Where char is signed, a byte such as 0xAB would widen to
// FFFFFFAB, so each one goes through unsigned char first.
std::string HexId(const abi::TUID& id) {
  std::string text;
  for (char byte : id) text += base::Sprintf("%02X", static_cast<unsigned>(static_cast<unsigned char>(byte)));
  return text;
}

// The same 16 bytes as a Windows host shows a class identifier: a COM GUID,
// whose first three fields are stored least significant byte first.
std::string WindowsGuid(const abi::TUID& id) {
  // The indexes below undo the byte order of the first three fields: bytes 00 01 02 up to 0F print
  // as {03020100-0504-0706-0809-0A0B0C0D0E0F}. The last eight bytes keep their order.
  auto byte = [&id](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(id[i])); };
  return base::Sprintf("{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", byte(3),
                       byte(2), byte(1), byte(0), byte(5), byte(4), byte(7), byte(6), byte(8), byte(9),
                       byte(10), byte(11), byte(12), byte(13), byte(14), byte(15));
}

// Names come out in table order whatever the value, so automate and bypass together give
// "automate, bypass". A bit that isn't in the table adds no name, but PrintParameters also prints
// the raw flags in hex, where it still shows.
std::string FlagNames(int32_t flags) {
  static const std::pair<int32_t, const char*> kNames[] = {
      {abi::kCanAutomate, "automate"}, {abi::kIsReadOnly, "read-only"},
      {abi::kIsWrapAround, "wrap"},    {abi::kIsList, "list"},
      {abi::kIsHidden, "hidden"},      {abi::kIsProgramChange, "program change"},
      {abi::kIsBypass, "bypass"},
  };
  std::string text;
  for (const auto& [bit, name] : kNames) {
    if ((flags & bit) == 0) continue;
    text += text.empty() ? "" : ", ";
    text += name;
  }
  return text;
}

// Walks audio inputs, audio outputs, event inputs and event outputs in that order, with indexes
// starting again at 0 for each pair. A bus that gives no information still gets a line, so the
// lines agree with the count the plug-in reported.
void PrintBuses(abi::IComponent* c, std::ostream& out) {
  for (abi::MediaType type : {abi::kAudio, abi::kEvent}) {
    for (abi::BusDirection dir : {abi::kInput, abi::kOutput}) {
      const abi::int32 count = c->vtbl->getBusCount(c, type, dir);
      for (abi::int32 i = 0; i < count; ++i) {
        abi::BusInfo bus{};
        const char* kind = type == abi::kAudio ? "audio" : "event";
        const char* way = dir == abi::kInput ? "input" : "output";
        if (c->vtbl->getBusInfo(c, type, dir, i, &bus) != abi::kResultOk) {
          out << base::Sprintf("  %s %s bus %d: no information\n", kind, way, i);
          continue;
        }
        out << base::Sprintf("  %s %s bus %d: %q, %d channels, %s%s\n", kind, way, i,
                             vsthost::FromString128(bus.name), bus.channelCount,
                             bus.busType == abi::kMain ? "main" : "aux",
                             (bus.flags & abi::kDefaultActive) ? ", active by default" : "");
      }
    }
  }
}

// Parameters are listed by index, but their values are asked for by id, and the two need not be
// equal. InfoCommand calls this a second time after the script state is set, to show what changed.
void PrintParameters(abi::IEditController* e, std::ostream& out) {
  const abi::int32 count = e->vtbl->getParameterCount(e);
  out << base::Sprintf("  parameters: %d\n", count);
  for (abi::int32 i = 0; i < count; ++i) {
    abi::ParameterInfo info{};
    if (e->vtbl->getParameterInfo(e, i, &info) != abi::kResultOk) {
      out << base::Sprintf("    parameter %d: no information\n", i);
      continue;
    }
    abi::String128 text{};
    // The controller turns its current normalized value into display text. If it refuses, the ",
    // now" part is left out and the rest of the line is still printed.
    const bool has_text = e->vtbl->getParamStringByValue(e, info.id, e->vtbl->getParamNormalized(e, info.id),
                                                         text) == abi::kResultOk;
    out << base::Sprintf(
        "    parameter %d: id %d %q (short %q), units %q, steps %d, default %v, unit %d, flags 0x%08X "
        "(%s)%s\n",
        i, info.id, vsthost::FromString128(info.title), vsthost::FromString128(info.shortTitle),
        vsthost::FromString128(info.units), info.stepCount, info.defaultNormalizedValue, info.unitId,
        info.flags, FlagNames(info.flags),
        has_text ? base::Sprintf(", now %q", vsthost::FromString128(text)) : "");
  }
}

// Units and program lists are two separate tables, tied by the program list id that each unit
// carries. An entry the plug-in gives no information for is skipped in silence, unlike a bus or a
// parameter.
void PrintUnits(abi::IUnitInfo* u, std::ostream& out) {
  const abi::int32 units = u->vtbl->getUnitCount(u);
  for (abi::int32 i = 0; i < units; ++i) {
    abi::UnitInfo unit{};
    if (u->vtbl->getUnitInfo(u, i, &unit) != abi::kResultOk) continue;
    out << base::Sprintf("  unit %d: %q, parent %d, program list %d\n", unit.id,
                         vsthost::FromString128(unit.name), unit.parentUnitId, unit.programListId);
  }
  const abi::int32 lists = u->vtbl->getProgramListCount(u);
  for (abi::int32 i = 0; i < lists; ++i) {
    abi::ProgramListInfo list{};
    if (u->vtbl->getProgramListInfo(u, i, &list) != abi::kResultOk) continue;
    out << base::Sprintf("  program list %d: %q, %d programs\n", list.id, vsthost::FromString128(list.name),
                         list.programCount);
    // Program names are looked up by the list's id, not by its index i in the outer loop. A name
    // that can't be read leaves a gap in the numbers printed.
    for (abi::int32 p = 0; p < list.programCount; ++p) {
      abi::String128 name{};
      if (u->vtbl->getProgramName(u, list.id, p, name) != abi::kResultOk) continue;
      out << base::Sprintf("    program %d: %q\n", p, vsthost::FromString128(name));
    }
  }
}

}  // namespace

// quirnel info [--script FILE] [BUNDLE]
int InfoCommand(const Arguments& given, std::ostream& out, std::ostream& err) {
  Arguments args;
  std::string script_path;
  for (size_t i = 0; i < given.size(); ++i) {
    // The option is taken once. A second --script and its file both land among the arguments, and
    // since at most one is allowed there, the usage is printed and the exit code is 2.
    if (given[i] == "--script" && i + 1 < given.size() && script_path.empty()) {
      script_path = given[++i];
    } else {
      args.push_back(given[i]);
    }
  }
  if (args.size() > 1) {
    err << UsageOf("info");
    return 2;
  }
  std::string script_text;
  if (!script_path.empty()) {
    // The script is loaded before any plug-in is opened, so a mistake in it ends the command with
    // 1 before there is any output. Only its text is kept, because the plug-in receives the script
    // as text within a state.
    std::optional<ScriptSource> script = LoadScript("info", script_path, err);
    if (!script) return 1;
    script_text = std::move(script->text);
  }
  const std::string bundle_path = args.empty() ? DefaultBundlePath() : args[0];
  // A CLAP path leaves here, before the VST3 loader touches the file; the script text and path go
  // along, so --script works for both formats.
  if (IsClapPath(bundle_path)) return ClapInfoCommand(bundle_path, script_text, script_path, out, err);
  // Kept mapped: the plug-in keeps registries in globals that it never frees,
  // which would count as leaks once its code were unloaded.
  auto module = vsthost::Module::Open(bundle_path, {.keep_loaded = true});
  // Failures up to the class loop end the command, since there would be nothing to list. Inside
  // the loop they only set the status.
  if (!module) {
    err << "quirnel info: " << module.error().Message() << '\n';
    return 1;
  }
  auto factory = (*module)->ReadInfo();
  auto classes = (*module)->Classes();
  if (!factory || !classes) {
    // At least one of the two results failed. If the factory was read, the error must be that of
    // the classes; if both failed, the factory's is shown.
    err << "quirnel info: " << (factory ? classes.error() : factory.error()).Message() << '\n';
    return 1;
  }
  out << base::Sprintf("bundle %s\n", (*module)->Path());
  out << base::Sprintf("library %s\n", (*module)->LibraryPath());
  out << base::Sprintf("factory: vendor %q, url %q, email %q, flags %d\n", factory->vendor, factory->url,
                       factory->email, factory->flags);
  // Becomes 1 at the first class that fails and is never set back, so the exit code tells of a
  // failure even when later classes print in full.
  int status = 0;
  for (size_t i = 0; i < classes->size(); ++i) {
    const vsthost::ClassInfo& info = (*classes)[i];
    out << base::Sprintf("class %d: %q, category %q, cardinality %d, id %s (Windows %s)\n", i, info.name,
                         info.category, info.cardinality, HexId(info.cid), WindowsGuid(info.cid));
    // Each class gets its own instance, which is dropped at the end of its pass through the loop,
    // also when a continue cuts that pass short.
    auto instance = vsthost::Instance::Create((*module)->Factory(), info.cid);
    if (!instance) {
      err << "quirnel info: " << instance.error().Message() << '\n';
      status = 1;
      continue;
    }
    vsthost::Instance& host = **instance;
    // An error object tests true when it holds an error, so the body is the failure path. The
    // class line is already out by then, which shows which class the message is about.
    if (base::Error e = host.Initialize()) {
      err << "quirnel info: " << e.Message() << '\n';
      status = 1;
      continue;
    }
    // The component and the processor are listed without a test, while the other three interfaces
    // are optional and named only if the instance has them. The same pointers decide below which
    // sections are printed.
    out << base::Sprintf("  interfaces: IComponent, IAudioProcessor%s%s%s\n",
                         host.Controller() ? ", IEditController" : "", host.UnitInfo() ? ", IUnitInfo" : "",
                         host.MidiMapping() ? ", IMidiMapping" : "");
    // The interfaces are called through explicit function tables, so the object is passed again as
    // the first argument: p->vtbl->f(p, ...).
    abi::IAudioProcessor* p = host.Processor();
    out << base::Sprintf("  latency %d samples, tail %d samples, 64-bit samples %s\n",
                         p->vtbl->getLatencySamples(p), p->vtbl->getTailSamples(p),
                         p->vtbl->canProcessSampleSize(p, abi::kSample64) == abi::kResultOk ? "yes" : "no");
    PrintBuses(host.Component(), out);
    if (host.Controller()) PrintParameters(host.Controller(), out);
    if (host.UnitInfo()) PrintUnits(host.UnitInfo(), out);
    // Without a controller there are no parameters to compare, so the script isn't sent even when
    // one was given.
    if (!script_path.empty() && host.Controller()) {
      // What the slots become once the script arrives, as a saved session
      // would bring it.
      vsthost::MemoryStream state(vsthost::ScriptState(script_text));
      abi::IComponent* c = host.Component();
      // The state is handed to the component, while the list that follows is read from the
      // controller, so it shows what has reached the controller by then. A refusal skips that list
      // and moves on to the next class.
      if (c->vtbl->setState(c, state.Stream()) != abi::kResultOk) {
        err << "quirnel info: the plug-in refused the script state\n";
        status = 1;
        continue;
      }
      out << base::Sprintf("  with script %s:\n", script_path);
      PrintParameters(host.Controller(), out);
    }
  }
  return status;
}

}  // namespace quirnel::cli
