// The CLAP binary interface as this project uses it: the entry record, the
// plug-in factory, the plug-in and host records, events, streams and the
// extension tables, with their sizes and offsets checked at compile time
// (64-bit layouts; a 32-bit build checks nothing but compiles the same).
//
// Declarations only: shared by the plug-in's adapter and the test host.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// 32-bit Windows has several calling conventions, and both sides of each function pointer must use
// the same one or the stack is corrupted. _WIN32 is defined for 64-bit builds too, hence the
// second test.
#define TAVROK_CLAP_ABI __cdecl
#else
#define TAVROK_CLAP_ABI
#endif

namespace tavrok::clap::abi {

using Id = uint32_t;
// Marks "no id" wherever an Id is optional, such as in_place_pair, so no real port or parameter
// may use it.
inline constexpr Id kInvalidId = 0xFFFFFFFF;
// Both sizes count the terminating zero: a name holds at most 255 bytes of text. They fix record
// layouts, so changing one moves every field after the array.
inline constexpr size_t kNameSize = 256;
inline constexpr size_t kPathSize = 1024;

// Twelve bytes with 4-byte alignment. In a 64-bit record that goes on with a pointer, four bytes
// of padding follow, which is why the next field sits at offset 16.
struct Version {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
};

// The version this project's declarations follow.
inline constexpr Version kVersion{1, 2, 10};

// Major 0 were development versions; every 1.x shares one interface.
inline bool VersionIsCompatible(const Version& v) { return v.major >= 1; }

// The record a host finds in the loaded library. init comes before any get_factory call and deinit
// after the last use; get_factory returns an untyped pointer whose real type follows from the id
// asked for, or null for an unknown id.
struct PluginEntry {
  Version clap_version;
  bool(TAVROK_CLAP_ABI* init)(const char* plugin_path);
  void(TAVROK_CLAP_ABI* deinit)();
  const void*(TAVROK_CLAP_ABI* get_factory)(const char* factory_id);
};

// Declared ahead because the factory's signatures name them; pointers to incomplete types are
// enough there.
struct Host;
struct Plugin;

struct PluginDescriptor {
  Version clap_version;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  // An array of C strings ended by a null pointer; there is no separate count.
  const char* const* features;
};

// Ids are matched by their characters, never by address: the host and the plug-in are separate
// binaries, each with its own copy of the array.
inline constexpr char kPluginFactoryId[] = "clap.plugin-factory";

struct PluginFactory {
  uint32_t(TAVROK_CLAP_ABI* get_plugin_count)(const PluginFactory* factory);
  const PluginDescriptor*(TAVROK_CLAP_ABI* get_plugin_descriptor)(const PluginFactory* factory,
                                                                  uint32_t index);
  // Returns null when the id is unknown or creation fails. The host pointer has to stay valid for
  // the plug-in's whole life, and the plug-in may call through it only from its own init onwards.
  const Plugin*(TAVROK_CLAP_ABI* create_plugin)(const PluginFactory* factory, const Host* host,
                                                const char* plugin_id);
};

// The host's side of the connection. Each function takes the record itself as its first argument,
// and host_data leads the host back to its own object; the plug-in leaves that field alone.
struct Host {
  Version clap_version;
  void* host_data;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  // Gives one of the Host... tables as an untyped pointer, or null if the host lacks it. The cast
  // must match the id, since the compiler cannot check it.
  const void*(TAVROK_CLAP_ABI* get_extension)(const Host* host, const char* extension_id);
  // The three requests only ask: the host restarts, processes or calls on_main_thread later, not
  // before the request returns.
  void(TAVROK_CLAP_ABI* request_restart)(const Host* host);
  void(TAVROK_CLAP_ABI* request_process)(const Host* host);
  void(TAVROK_CLAP_ABI* request_callback)(const Host* host);
};

// ---- Events ------------------------------------------------------------------

struct EventHeader {
  // Size in bytes of the whole event, header included, so a list can hold records of different
  // lengths and a reader can step over a type it does not know.
  uint32_t size;
  // Sample offset from the start of the block; the events of a list are in ascending order of it.
  uint32_t time;
  // Says which numbering `type` belongs to. Test it against kCoreEventSpaceId before comparing the
  // type, as another space may reuse the same numbers.
  uint16_t space_id;
  uint16_t type;
  uint32_t flags;
};

inline constexpr uint16_t kCoreEventSpaceId = 0;
// Event flags are single bits and may be combined: 3 means both live and not to be recorded.
inline constexpr uint32_t kEventIsLive = 1;
inline constexpr uint32_t kEventDontRecord = 2;

// The underlying type matches EventHeader::type. The values are part of the binary interface, so
// they must not be renumbered.
enum EventType : uint16_t {
  kEventNoteOn = 0,
  kEventNoteOff = 1,
  kEventNoteChoke = 2,
  kEventNoteEnd = 3,
  kEventNoteExpression = 4,
  kEventParamValue = 5,
  kEventParamMod = 6,
  kEventParamGestureBegin = 7,
  kEventParamGestureEnd = 8,
  kEventTransport = 9,
  kEventMidi = 10,
  kEventMidiSysex = 11,
  kEventMidi2 = 12,
};

// Used for the note on, off, choke and end events. As in the other event records the header is the
// first member, so a pointer to the header can be cast to the full event once space and type are
// known.
struct EventNote {
  EventHeader header;
  // -1 in note_id, port_index, channel or key means unspecified, and matches any value when notes
  // are addressed; the fields are signed for that reason.
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double velocity;
};

struct EventParamValue {
  EventHeader header;
  Id param_id;
  // The pointer the plug-in gave in ParamInfo::cookie, handed back to spare a lookup by id. It may
  // be null, in which case param_id has to be used.
  void* cookie;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  // A plain value between the parameter's min_value and max_value, not a position from 0 to 1.
  double value;
};

// One layout for both gesture begin and gesture end; header.type tells them apart.
struct EventParamGesture {
  EventHeader header;
  Id param_id;
};

struct EventMidi {
  EventHeader header;
  uint16_t port_index;
  uint8_t data[3];
};

// Fixed point: 2^31 units per beat or per second.
inline constexpr double kFixedPointFactor = 2147483648.0;

// Bits saying which parts of EventTransport hold data. Tempo, positions and time signature mean
// something only when their bit is set: 1 + 2 + 16 = 19 is a playing transport with tempo and
// beats but no seconds.
enum TransportFlags : uint32_t {
  kTransportHasTempo = 1,
  kTransportHasBeatsTimeline = 2,
  kTransportHasSecondsTimeline = 4,
  kTransportHasTimeSignature = 8,
  kTransportIsPlaying = 16,
  kTransportIsRecording = 32,
  kTransportIsLoopActive = 64,
  kTransportIsWithinPreRoll = 128,
};

struct EventTransport {
  EventHeader header;
  uint32_t flags;
  // Fixed point by kFixedPointFactor, as are the other int64_t positions here: 4.5 beats are
  // stored as 9663676416. Divide as double, since integer division drops the fraction.
  int64_t song_pos_beats;
  int64_t song_pos_seconds;
  double tempo;
  double tempo_inc;
  int64_t loop_start_beats;
  int64_t loop_end_beats;
  int64_t loop_start_seconds;
  int64_t loop_end_seconds;
  int64_t bar_start;
  int32_t bar_number;
  uint16_t tsig_num;
  uint16_t tsig_denom;
};

// A list owned by the caller and reached only through its functions; ctx belongs to whoever filled
// the record. Valid indexes run from 0 to size - 1.
struct InputEvents {
  void* ctx;
  uint32_t(TAVROK_CLAP_ABI* size)(const InputEvents* list);
  const EventHeader*(TAVROK_CLAP_ABI* get)(const InputEvents* list, uint32_t index);
};

struct OutputEvents {
  void* ctx;
  // False means the event was not taken, for instance because the list is full. Events have to be
  // pushed in order of their time.
  bool(TAVROK_CLAP_ABI* try_push)(const OutputEvents* list, const EventHeader* event);
};

// ---- Processing --------------------------------------------------------------

struct AudioBuffer {
  // An array of channel pointers, each to frames_count samples. Only one of data32 and data64 is
  // in use for a buffer.
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;
  // Bit N set means channel N holds one value throughout the block: 3 marks both channels of a
  // stereo buffer. It is only a hint, so the samples have to be filled in all the same.
  uint64_t constant_mask;
};

struct Process {
  // A running sample count, or -1 when the host has none.
  int64_t steady_time;
  uint32_t frames_count;
  // Null when the host runs without a transport, so check it before reading.
  const EventTransport* transport;
  const AudioBuffer* audio_inputs;
  // Not const, unlike the inputs, because the plug-in fills in constant_mask here as well as the
  // samples.
  AudioBuffer* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const InputEvents* in_events;
  const OutputEvents* out_events;
};

// Error is 0, so a zeroed result reads as a failure rather than as "continue".
enum ProcessStatus : int32_t {
  kProcessError = 0,
  kProcessContinue = 1,
  kProcessContinueIfNotQuiet = 2,
  kProcessTail = 3,
  kProcessSleep = 4,
};

// One plug-in instance. The calls nest: init, activate, start_processing, process, then
// stop_processing, deactivate and destroy. After destroy the record itself must not be touched.
// plugin_data leads each function back to the instance behind it.
struct Plugin {
  const PluginDescriptor* desc;
  void* plugin_data;
  bool(TAVROK_CLAP_ABI* init)(const Plugin* plugin);
  void(TAVROK_CLAP_ABI* destroy)(const Plugin* plugin);
  // Main thread. sample_rate and the frame limits hold until deactivate, so buffers can be
  // allocated here for max_frames_count and process need not allocate.
  bool(TAVROK_CLAP_ABI* activate)(const Plugin* plugin, double sample_rate, uint32_t min_frames_count,
                                  uint32_t max_frames_count);
  void(TAVROK_CLAP_ABI* deactivate)(const Plugin* plugin);
  bool(TAVROK_CLAP_ABI* start_processing)(const Plugin* plugin);
  void(TAVROK_CLAP_ABI* stop_processing)(const Plugin* plugin);
  void(TAVROK_CLAP_ABI* reset)(const Plugin* plugin);
  // Audio thread. Returns a ProcessStatus as a plain int32_t, which keeps the width fixed across
  // the two binaries.
  int32_t(TAVROK_CLAP_ABI* process)(const Plugin* plugin, const Process* process);
  const void*(TAVROK_CLAP_ABI* get_extension)(const Plugin* plugin, const char* id);
  void(TAVROK_CLAP_ABI* on_main_thread)(const Plugin* plugin);
};

// ---- Streams -----------------------------------------------------------------

struct IStream {
  void* ctx;
  // Returns the bytes read, 0 at the end and a negative number on error. Fewer bytes than asked
  // for are not an error, so a caller loops until it has what it needs.
  int64_t(TAVROK_CLAP_ABI* read)(const IStream* stream, void* buffer, uint64_t size);
};

struct OStream {
  void* ctx;
  // Like read, this may take only part of the buffer; the caller goes on from the returned count
  // and stops on a negative one.
  int64_t(TAVROK_CLAP_ABI* write)(const OStream* stream, const void* buffer, uint64_t size);
};

// ---- Extensions --------------------------------------------------------------

inline constexpr char kExtAudioPorts[] = "clap.audio-ports";
inline constexpr char kExtParams[] = "clap.params";
inline constexpr char kExtState[] = "clap.state";
inline constexpr char kExtLatency[] = "clap.latency";
inline constexpr char kExtTail[] = "clap.tail";
inline constexpr char kExtGui[] = "clap.gui";
inline constexpr char kExtTimerSupport[] = "clap.timer-support";
inline constexpr char kExtPosixFdSupport[] = "clap.posix-fd-support";
inline constexpr char kExtThreadCheck[] = "clap.thread-check";
inline constexpr char kExtRender[] = "clap.render";
inline constexpr char kExtLog[] = "clap.log";

inline constexpr uint32_t kAudioPortIsMain = 1;
inline constexpr char kPortMono[] = "mono";
inline constexpr char kPortStereo[] = "stereo";

struct AudioPortInfo {
  Id id;
  // Stored inline, so the text must be cut to fit and zero-terminated.
  char name[kNameSize];
  uint32_t flags;
  uint32_t channel_count;
  const char* port_type;
  // The id of the port in the other direction that may share its buffer with this one, or
  // kInvalidId when there is none.
  Id in_place_pair;
};

struct PluginAudioPorts {
  // Inputs and outputs are counted and indexed separately, so index 0 exists once per direction.
  uint32_t(TAVROK_CLAP_ABI* count)(const Plugin* plugin, bool is_input);
  bool(TAVROK_CLAP_ABI* get)(const Plugin* plugin, uint32_t index, bool is_input, AudioPortInfo* info);
};

struct HostAudioPorts {
  bool(TAVROK_CLAP_ABI* is_rescan_flag_supported)(const Host* host, uint32_t flag);
  void(TAVROK_CLAP_ABI* rescan)(const Host* host, uint32_t flags);
};

// Single bits to be combined: a stepped, automatable parameter has 1 + 32 = 33. Bits 6 to 9,
// between 32 and 1024, have no name here, so test single bits rather than comparing the whole
// value.
enum ParamInfoFlags : uint32_t {
  kParamIsStepped = 1,
  kParamIsPeriodic = 2,
  kParamIsHidden = 4,
  kParamIsReadonly = 8,
  kParamIsBypass = 16,
  kParamIsAutomatable = 32,
  kParamIsModulatable = 1024,
  kParamRequiresProcess = 32768,
  kParamIsEnum = 65536,
};

struct ParamInfo {
  // Identifies the parameter in events and saved projects, so it must stay the same, whereas the
  // index given to get_info is only a place in the list.
  Id id;
  uint32_t flags;
  void* cookie;
  char name[kNameSize];
  char module[kPathSize];
  double min_value;
  double max_value;
  double default_value;
};

struct PluginParams {
  uint32_t(TAVROK_CLAP_ABI* count)(const Plugin* plugin);
  bool(TAVROK_CLAP_ABI* get_info)(const Plugin* plugin, uint32_t index, ParamInfo* info);
  bool(TAVROK_CLAP_ABI* get_value)(const Plugin* plugin, Id param_id, double* value);
  // capacity is the size of `out` in bytes, terminating zero included, so at most capacity - 1
  // bytes of text fit.
  bool(TAVROK_CLAP_ABI* value_to_text)(const Plugin* plugin, Id param_id, double value, char* out,
                                       uint32_t capacity);
  bool(TAVROK_CLAP_ABI* text_to_value)(const Plugin* plugin, Id param_id, const char* text, double* value);
  // Carries parameter events while process is not being called; it must never run at the same time
  // as process.
  void(TAVROK_CLAP_ABI* flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

enum ParamRescanFlags : uint32_t {
  kParamRescanValues = 1,
  kParamRescanText = 2,
  kParamRescanInfo = 4,
  // A bit of its own, not the other three together (those make 7). It announces changes such as
  // added or removed parameters, and needs the plug-in to be deactivated.
  kParamRescanAll = 8,
};

struct HostParams {
  void(TAVROK_CLAP_ABI* rescan)(const Host* host, uint32_t flags);
  void(TAVROK_CLAP_ABI* clear)(const Host* host, Id param_id, uint32_t flags);
  void(TAVROK_CLAP_ABI* request_flush)(const Host* host);
};

struct PluginState {
  // Both calls report failure through their result, and a failed stream read or write has to be
  // passed on as false.
  bool(TAVROK_CLAP_ABI* save)(const Plugin* plugin, const OStream* stream);
  bool(TAVROK_CLAP_ABI* load)(const Plugin* plugin, const IStream* stream);
};

struct HostState {
  void(TAVROK_CLAP_ABI* mark_dirty)(const Host* host);
};

struct PluginLatency {
  // In samples.
  uint32_t(TAVROK_CLAP_ABI* get)(const Plugin* plugin);
};

struct HostLatency {
  void(TAVROK_CLAP_ABI* changed)(const Host* host);
};

struct PluginTail {
  // In samples; a value of INT32_MAX or more stands for an endless tail.
  uint32_t(TAVROK_CLAP_ABI* get)(const Plugin* plugin);
};

struct HostTail {
  void(TAVROK_CLAP_ABI* changed)(const Host* host);
};

struct HostThreadCheck {
  bool(TAVROK_CLAP_ABI* is_main_thread)(const Host* host);
  bool(TAVROK_CLAP_ABI* is_audio_thread)(const Host* host);
};

enum RenderMode : int32_t { kRenderRealtime = 0, kRenderOffline = 1 };

struct PluginRender {
  bool(TAVROK_CLAP_ABI* has_hard_realtime_requirement)(const Plugin* plugin);
  // mode is a RenderMode; false means the plug-in did not accept it.
  bool(TAVROK_CLAP_ABI* set)(const Plugin* plugin, int32_t mode);
};

enum LogSeverity : int32_t {
  kLogDebug = 0,
  kLogInfo = 1,
  kLogWarning = 2,
  kLogError = 3,
  kLogFatal = 4,
  kLogHostMisbehaving = 5,
  kLogPluginMisbehaving = 6,
};

struct HostLog {
  void(TAVROK_CLAP_ABI* log)(const Host* host, int32_t severity, const char* message);
};

// A native window handle. `api` names the window system and so decides which union member may be
// read; they all share offset 8 on 64-bit builds.
struct Window {
  const char* api;
  union {
    void* cocoa;
    void* uikit;
    unsigned long x11;  // NOLINT(google-runtime-int): the X11 window id type
    void* win32;
    void* ptr;
  };
};

struct GuiResizeHints {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;
  // The two aspect fields count only while preserve_aspect_ratio is set; 16 and 9 describe a 16:9
  // window.
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
};

// The editor's calls. create comes first, then set_scale and sizing, then set_parent for an
// embedded window or set_transient for a floating one, then show; destroy ends it, and create may
// follow again.
struct PluginGui {
  bool(TAVROK_CLAP_ABI* is_api_supported)(const Plugin* plugin, const char* api, bool is_floating);
  bool(TAVROK_CLAP_ABI* get_preferred_api)(const Plugin* plugin, const char** api, bool* is_floating);
  bool(TAVROK_CLAP_ABI* create)(const Plugin* plugin, const char* api, bool is_floating);
  void(TAVROK_CLAP_ABI* destroy)(const Plugin* plugin);
  bool(TAVROK_CLAP_ABI* set_scale)(const Plugin* plugin, double scale);
  bool(TAVROK_CLAP_ABI* get_size)(const Plugin* plugin, uint32_t* width, uint32_t* height);
  bool(TAVROK_CLAP_ABI* can_resize)(const Plugin* plugin);
  bool(TAVROK_CLAP_ABI* get_resize_hints)(const Plugin* plugin, GuiResizeHints* hints);
  // width and height go both ways: the host puts in the size it wants and the plug-in replaces it
  // with the nearest one it can show.
  bool(TAVROK_CLAP_ABI* adjust_size)(const Plugin* plugin, uint32_t* width, uint32_t* height);
  bool(TAVROK_CLAP_ABI* set_size)(const Plugin* plugin, uint32_t width, uint32_t height);
  bool(TAVROK_CLAP_ABI* set_parent)(const Plugin* plugin, const Window* window);
  bool(TAVROK_CLAP_ABI* set_transient)(const Plugin* plugin, const Window* window);
  void(TAVROK_CLAP_ABI* suggest_title)(const Plugin* plugin, const char* title);
  bool(TAVROK_CLAP_ABI* show)(const Plugin* plugin);
  bool(TAVROK_CLAP_ABI* hide)(const Plugin* plugin);
};

struct HostGui {
  void(TAVROK_CLAP_ABI* resize_hints_changed)(const Host* host);
  bool(TAVROK_CLAP_ABI* request_resize)(const Host* host, uint32_t width, uint32_t height);
  bool(TAVROK_CLAP_ABI* request_show)(const Host* host);
  bool(TAVROK_CLAP_ABI* request_hide)(const Host* host);
  // With was_destroyed true, the host answers by calling PluginGui::destroy, which completes the
  // teardown.
  void(TAVROK_CLAP_ABI* closed)(const Host* host, bool was_destroyed);
};

struct PluginTimerSupport {
  void(TAVROK_CLAP_ABI* on_timer)(const Plugin* plugin, Id timer_id);
};

struct HostTimerSupport {
  // Writes the new id to timer_id; on_timer later receives the same id, which is how several
  // timers are told apart.
  bool(TAVROK_CLAP_ABI* register_timer)(const Host* host, uint32_t period_ms, Id* timer_id);
  bool(TAVROK_CLAP_ABI* unregister_timer)(const Host* host, Id timer_id);
};

// Bits to be combined: 3 waits for both reading and writing.
inline constexpr uint32_t kPosixFdRead = 1;
inline constexpr uint32_t kPosixFdWrite = 2;
inline constexpr uint32_t kPosixFdError = 4;

struct PluginPosixFdSupport {
  void(TAVROK_CLAP_ABI* on_fd)(const Plugin* plugin, int fd, uint32_t flags);
};

struct HostPosixFdSupport {
  bool(TAVROK_CLAP_ABI* register_fd)(const Host* host, int fd, uint32_t flags);
  bool(TAVROK_CLAP_ABI* modify_fd)(const Host* host, int fd, uint32_t flags);
  bool(TAVROK_CLAP_ABI* unregister_fd)(const Host* host, int fd);
};

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
// The checks below fix the layout both binaries must agree on. Offsets are tested along with sizes
// because swapping two fields of equal size leaves the total unchanged.
static_assert(sizeof(Version) == 12 && alignof(Version) == 4);
static_assert(sizeof(PluginEntry) == 40 && offsetof(PluginEntry, init) == 16 &&
              offsetof(PluginEntry, get_factory) == 32);
static_assert(sizeof(PluginFactory) == 24);
static_assert(sizeof(PluginDescriptor) == 88 && offsetof(PluginDescriptor, id) == 16 &&
              offsetof(PluginDescriptor, version) == 64 && offsetof(PluginDescriptor, features) == 80);
static_assert(sizeof(Host) == 88 && offsetof(Host, host_data) == 16 && offsetof(Host, get_extension) == 56 &&
              offsetof(Host, request_callback) == 80);
static_assert(sizeof(Plugin) == 96 && offsetof(Plugin, init) == 16 && offsetof(Plugin, process) == 72 &&
              offsetof(Plugin, on_main_thread) == 88);
static_assert(sizeof(Process) == 64 && offsetof(Process, frames_count) == 8 &&
              offsetof(Process, transport) == 16 && offsetof(Process, audio_inputs_count) == 40 &&
              offsetof(Process, audio_outputs_count) == 44 && offsetof(Process, in_events) == 48 &&
              offsetof(Process, out_events) == 56);
static_assert(sizeof(AudioBuffer) == 32 && offsetof(AudioBuffer, channel_count) == 16 &&
              offsetof(AudioBuffer, latency) == 20 && offsetof(AudioBuffer, constant_mask) == 24);
// Alignment 4 matters as well: it lets EventParamGesture end at 16 + 4 = 20 bytes instead of being
// padded to 24.
static_assert(sizeof(EventHeader) == 16 && alignof(EventHeader) == 4 &&
              offsetof(EventHeader, space_id) == 8 && offsetof(EventHeader, type) == 10 &&
              offsetof(EventHeader, flags) == 12);
// key ends at 26; velocity needs 8-byte alignment and so starts at 32.
static_assert(sizeof(EventNote) == 40 && offsetof(EventNote, key) == 24 &&
              offsetof(EventNote, velocity) == 32);
static_assert(sizeof(EventParamValue) == 56 && offsetof(EventParamValue, param_id) == 16 &&
              offsetof(EventParamValue, cookie) == 24 && offsetof(EventParamValue, note_id) == 32 &&
              offsetof(EventParamValue, port_index) == 36 && offsetof(EventParamValue, key) == 40 &&
              offsetof(EventParamValue, value) == 48);
static_assert(sizeof(EventParamGesture) == 20);
static_assert(sizeof(EventMidi) == 24 && offsetof(EventMidi, data) == 18);
static_assert(sizeof(EventTransport) == 104 && offsetof(EventTransport, flags) == 16 &&
              offsetof(EventTransport, song_pos_beats) == 24 && offsetof(EventTransport, tempo) == 40 &&
              offsetof(EventTransport, loop_start_beats) == 56 && offsetof(EventTransport, bar_start) == 88 &&
              offsetof(EventTransport, bar_number) == 96 && offsetof(EventTransport, tsig_num) == 100 &&
              offsetof(EventTransport, tsig_denom) == 102);
static_assert(sizeof(InputEvents) == 24 && sizeof(OutputEvents) == 16);
static_assert(sizeof(IStream) == 16 && sizeof(OStream) == 16);
// name fills 4 to 260, channel_count ends at 268, and four padding bytes bring port_type to 272.
static_assert(sizeof(AudioPortInfo) == 288 && offsetof(AudioPortInfo, name) == 4 &&
              offsetof(AudioPortInfo, flags) == 260 && offsetof(AudioPortInfo, channel_count) == 264 &&
              offsetof(AudioPortInfo, port_type) == 272 && offsetof(AudioPortInfo, in_place_pair) == 280);
// name and module follow each other: 16 + 256 = 272, and 272 + 1024 = 1296 for min_value.
static_assert(sizeof(ParamInfo) == 1320 && offsetof(ParamInfo, cookie) == 8 &&
              offsetof(ParamInfo, name) == 16 && offsetof(ParamInfo, module) == 272 &&
              offsetof(ParamInfo, min_value) == 1296 && offsetof(ParamInfo, max_value) == 1304 &&
              offsetof(ParamInfo, default_value) == 1312);
static_assert(sizeof(PluginAudioPorts) == 16 && sizeof(HostAudioPorts) == 16);
static_assert(sizeof(PluginParams) == 48 && sizeof(HostParams) == 24);
static_assert(sizeof(PluginState) == 16 && sizeof(HostState) == 8);
static_assert(sizeof(PluginLatency) == 8 && sizeof(PluginTail) == 8 && sizeof(HostTail) == 8);
static_assert(sizeof(HostThreadCheck) == 16 && sizeof(PluginRender) == 16 && sizeof(HostLog) == 8);
static_assert(sizeof(Window) == 16 && offsetof(Window, x11) == 8);
static_assert(sizeof(GuiResizeHints) == 12 && offsetof(GuiResizeHints, aspect_ratio_width) == 4);
static_assert(sizeof(PluginGui) == 120 && sizeof(HostGui) == 40);
static_assert(sizeof(PluginTimerSupport) == 8 && sizeof(HostTimerSupport) == 16);
static_assert(sizeof(PluginPosixFdSupport) == 8 && sizeof(HostPosixFdSupport) == 24);
#endif

}  // namespace tavrok::clap::abi
