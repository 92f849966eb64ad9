#pragma once
// The platform's string table: fixed texts by number (ids 65280 to 65535).

#include <string>

// The text with that id, or "" when the table has none.
std::string LoadStr(int id);

// Ids of texts that code outside the tables' owners asks for.
// "Unknown picture file extension (.%s)"
inline constexpr int SUnknownExtension = 65438;
// The picture-open dialog's texts: "(None)", "Picture:", " (%dx%d)" and
// "Preview".
inline constexpr int SPictureNone = 65350;
inline constexpr int SPictureLabel = 65355;
inline constexpr int SPictureSize = 65356;
inline constexpr int SPreview = 65357;
