#pragma once

#include <QString>

#include <optional>

namespace penwick::platform {

// Moves a file or folder to the user's trash as the freedesktop.org trash format lays it out,
// so that file managers list it and can put it back: the home trash ($XDG_DATA_HOME/Trash) for
// items on the home trash's mount, else the trash at the top of the item's own mount
// (".Trash/$uid" when the administrator made one, else ".Trash-$uid"); a bind mount shares its
// file system with another, yet nothing moves from one mount to the other. The ".trashinfo"
// file holds the original path percent-encoded byte for byte, so names with spaces, line
// breaks or bytes that are not UTF-8 come back whole. Paths are read with decodeFileName()'s
// lossless rules. Answers why it failed, in words (the item is then where it was), or nothing
// on success.
std::optional<QString> moveToTrash(const QString& path);

// Whether the path lies among the items of a trash of that layout: the home trash's, or a
// mount's (".Trash/$uid" or ".Trash-$uid" at any folder).
bool isInTrash(const QString& path);

} // namespace penwick::platform
