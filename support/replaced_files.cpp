// Replaced output files: made beside the file they replace, renamed over it or removed at the end.
#include "support/replaced_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/memory.h"
#include "support/text_buffer.h"
#include "support/writer.h"

namespace kanvet {

namespace {

// One new file and the file it replaces.
struct Replacement {
    char* target = nullptr;  // the file replaced, symbolic links followed
    char* temporary = nullptr;
    char* shownName = nullptr;        // a copy: the output's own name is freed when the next one opens
    const char* givenName = nullptr;  // as given on the command line, which lives as long as the run
    bool used = false;
};

// The replacements of the run, in the order they were made.
struct ReplacementState {
    Replacement* items = nullptr;
    int count = 0;
    int capacity = 0;
};

ReplacementState replacements;

constexpr int kMaxLinks = 40;
constexpr int kMaxTries = 100;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Returns a new text: path with every symbolic link at its end followed (a link to a file that
// does not exist yet gives that file's path); nullptr with errno set when there are too many links.
char* followLinks(const char* path) {
    char* current = dupString(path);
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st;
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096;
        HeapPtr<char> target(static_cast<char*>(checkedMalloc(size + 1)));
        ssize_t n = readlink(current, target.get(), size);
        if (n < 0) return current;
        target.get()[n] = '\0';
        char* next;
        const char* slash = std::strrchr(current, '/');
        if (target.get()[0] == '/' || slash == nullptr) {
            next = dupString(target.get());
        } else {
            // A relative link is read from the folder that holds it.
            HeapPtr<char> folder(dupStringN(current, static_cast<std::size_t>(slash - current) + 1));
            next = concatStrings(folder.get(), target.get());
        }
        freeIfSet(current);
        current = next;
    }
    freeIfSet(current);
    errno = ELOOP;
    return nullptr;
}

// Returns the permission bits a new file gets: 0666 less the umask.
mode_t newFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Fills six bytes with random letters and digits.
void randomLetters(char* out) {
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) * 6364136223846793005ull ^
                                  static_cast<unsigned long long>(getpid());
        for (unsigned char& b : bytes) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<unsigned char>(seed >> 56);
        }
    }
    for (int i = 0; i < 6; ++i) out[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
}

// Writes the directory entry of a renamed file to disk (where the file system lets it).
void syncFolderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    HeapPtr<char> folder(slash != nullptr ? dupStringN(path, static_cast<std::size_t>(slash - path) + 1) : dupString("."));
    int fd = ::open(folder.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

void release(Replacement& r) {
    freeIfSet(r.target);
    freeIfSet(r.temporary);
    freeIfSet(r.shownName);
    r = Replacement{};
}

}  // namespace

int createReplacement(const char* path, const char* shownName, const char* givenName) {
    HeapPtr<char> target(followLinks(path));
    if (!target) return -1;
    struct stat st;
    mode_t mode;
    if (stat(target.get(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return -1;
        }
        mode = st.st_mode & 07777;
    } else {
        mode = newFileMode();
    }
    std::size_t length = std::strlen(target.get());
    constexpr char kMark[] = ".kanvet-";
    HeapPtr<char> temporary(static_cast<char*>(checkedMalloc(length + sizeof kMark + 6)));
    std::memcpy(temporary.get(), target.get(), length);
    std::memcpy(temporary.get() + length, kMark, sizeof kMark - 1);
    char* letters = temporary.get() + length + sizeof kMark - 1;
    letters[6] = '\0';
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < kMaxTries; ++tries) {
        randomLetters(letters);
        fd = ::open(temporary.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST && errno != EINTR) return -1;
    }
    if (fd < 0) return -1;
    // The new file takes the old one's permission bits exactly: the umask takes nothing from them.
    if (fchmod(fd, mode) != 0) {
        int error = errno;
        ::close(fd);
        unlink(temporary.get());
        errno = error;
        return -1;
    }
    ReplacementState& s = replacements;
    if (s.count == s.capacity) {
        int capacity = s.capacity == 0 ? 4 : s.capacity * 2;
        s.items = static_cast<Replacement*>(
            checkedRealloc(s.items, static_cast<std::size_t>(capacity) * sizeof(Replacement)));
        for (int i = s.capacity; i < capacity; ++i) s.items[i] = Replacement{};
        s.capacity = capacity;
    }
    Replacement& r = s.items[s.count++];
    r.target = target.release();
    r.temporary = temporary.release();
    r.shownName = dupString(shownName);
    r.givenName = givenName;
    r.used = false;
    return fd;
}

void noteReplacementUsed() {
    if (replacements.count > 0) replacements.items[replacements.count - 1].used = true;
}

bool commitReplacements() {
    ReplacementState& s = replacements;
    bool ok = true;
    for (int i = 0; i < s.count; ++i) {
        Replacement& r = s.items[i];
        if (r.temporary == nullptr) continue;
        if (ok && r.used) {
            if (rename(r.temporary, r.target) == 0) {
                syncFolderOf(r.target);
                freeIfSet(r.temporary);
                r.temporary = nullptr;
                continue;
            }
            ok = false;
            reportCannotWrite(r.shownName, r.givenName);
        }
        unlink(r.temporary);
        freeIfSet(r.temporary);
        r.temporary = nullptr;
    }
    for (int i = 0; i < s.count; ++i) release(s.items[i]);
    s.count = 0;
    return ok;
}

void discardReplacements() {
    ReplacementState& s = replacements;
    for (int i = 0; i < s.count; ++i) {
        if (s.items[i].temporary != nullptr) unlink(s.items[i].temporary);
        release(s.items[i]);
    }
    s.count = 0;
}

}  // namespace kanvet
