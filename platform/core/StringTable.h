#pragma once
// The platform's string table: fixed texts by number (ids 65280 to 65535).

#include <string>

// The text with that id, or "" when the table has none.
std::string LoadStr(int id);
