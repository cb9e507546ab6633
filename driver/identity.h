// The program's identity strings: title, version and notice of the banner, help and report header.
#pragma once

namespace kanvet {

inline constexpr const char* kTitle = "Kanvet";
inline constexpr const char* kVersion = "Ver.0.68";
inline constexpr const char* kNotice = "User dictionary checker";

}  // namespace kanvet
