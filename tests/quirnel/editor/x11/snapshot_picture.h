// What the snapshot tool paints for an editor session's state: the picture
// the editor's window must show.
#pragma once

#include <cstdint>
#include <vector>

#include "quirnel/editor/model/session.h"

namespace x11test {

// The whole editor for `session` as `quirnel snapshot` draws it, with the
// window's resize grip, at `scale`; with `held_button` (0..2) that toolbar
// button drawn held.
std::vector<uint8_t> SnapshotPicture(quirnel::editor::EditorSession& session, int held_button = -1,
                                     int scale = 1);

}  // namespace x11test
