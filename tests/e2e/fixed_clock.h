// Test helper: runs whose report header shows one fixed moment, and that header.
#pragma once

#include <string>

#include "e2e_support.h"

// 2023-06-03 14:05:09 UTC, a Saturday.
inline const std::string kEpoch = "SOURCE_DATE_EPOCH=1685801109";
inline const std::string kDateSjis = sj(u8"2023年 6月 3日（土）14時 5分 9秒");

// Runs in dir with a fixed header clock, the C locale (UTF-8 for texts) and no configuration
// from the user's places.
inline RunOptions in(const TempDir& dir) {
    RunOptions o;
    o.cwd = dir.path();
    o.env = {kEpoch, "LC_ALL=C", "XDG_CONFIG_HOME=" + dir.path() + "/no-xdg", "HOME=" + dir.path() + "/no-home"};
    return o;
}

// The header of a Shift-JIS report with the fixed clock.
inline std::string header(const std::string& name, const std::string& options = " ") {
    return ";\r\n;Kanvet Ver.0.68         User dictionary checker\r\n;[ " + name + " ] {" + options + "}  " +
           kDateSjis + "\r\n;\r\n";
}
