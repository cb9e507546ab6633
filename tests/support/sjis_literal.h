// Test helper: builds Shift-JIS (CP932) byte strings from UTF-8 literals, and shows bytes readably.
#pragma once

#include <string>
#include <string_view>

// Returns the CP932 bytes of a UTF-8 text; aborts the test binary when a character has no CP932 form.
std::string sj(std::u8string_view utf8);
// Returns the CP932 bytes of a UTF-8 text given as plain bytes.
std::string sjBytes(std::string_view utf8);
// Returns the UTF-8 form of CP932 bytes (for failure messages); undecodable bytes as \xNN.
std::string showSjis(std::string_view bytes);
// Returns text with every LF turned into CR LF.
std::string crlf(std::string_view text);
// Returns the bytes of a UTF-8 literal as a plain string.
inline std::string u8s(std::u8string_view s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size()); }
