// Test helper: CP932 byte strings from UTF-8 literals.
#include "sjis_literal.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Converts between UTF-8 and CP932 by running iconv over the input in pieces of up to 256 output
// bytes. The strict direction, used for test literals, aborts on a character it can't convert,
// while the lenient one, used for display, writes the byte in hex and goes on.
std::string convert(std::string_view in, const char* to, const char* from, bool lenient) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open");
        std::abort();
    }
    std::string out;
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[256];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        // E2BIG only means that buf is full: iconv has already advanced src and left, so the next
        // round continues from there.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            if (!lenient) {
                std::fprintf(stderr, "sj(): no CP932 form for input at byte %zu\n", in.size() - left);
                std::abort();
            }
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(*src));
            out += hex;
            // Skips a single byte and tries again from the next; a lone 0x81 at the end shows as
            // \x81.
            ++src;
            --left;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string sj(std::u8string_view utf8) {
    return convert(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()), "CP932", "UTF-8", false);
}

std::string sjBytes(std::string_view utf8) { return convert(utf8, "CP932", "UTF-8", false); }

std::string showSjis(std::string_view bytes) { return convert(bytes, "UTF-8", "CP932", true); }

std::string crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        // A CR already in the text is kept, so CR LF input would become CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
