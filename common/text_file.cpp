/*
 * Reads a file whole into a string and cuts a text into lines. readWholeFile opens the path
 * without blocking, uses fstat to refuse anything but a regular file, then wraps the descriptor in
 * a stdio stream and reads it in 64 KB chunks. The caller's string is swapped in only on success,
 * so on any failure it keeps its previous content. splitLines makes one pass over the text and
 * treats the two-character CR LF as one line end.
 */
#include "common/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string systemReason(int code) { return std::strerror(code); }

}  // namespace

bool readWholeFile(const std::string& path, std::string& bytes, std::string* error) {
    // Regular files only: a FIFO would wait for a writer (O_NONBLOCK keeps
    // the open itself from waiting), a device may never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr) *error = systemReason(errno);
        return false;
    }
    struct stat info;
    std::string refusal;
    if (::fstat(fd, &info) != 0) {
        refusal = systemReason(errno);
    } else if (S_ISDIR(info.st_mode)) {
        refusal = systemReason(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        refusal = "not a regular file";
    }
    if (!refusal.empty()) {
        ::close(fd);
        if (error != nullptr) *error = refusal;
        return false;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int code = errno;
        ::close(fd);
        if (error != nullptr) *error = systemReason(code);
        return false;
    }
    std::string data;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    // errno is taken before fclose, which may change it.
    const int code = errno;
    std::fclose(file);
    if (failed) {
        if (error != nullptr) *error = systemReason(code);
        return false;
    }
    // Swapped in only here, so a failed read leaves `bytes` unchanged.
    bytes.swap(data);
    return true;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t size = text.size();
    for (std::size_t k = 0; k < size; ++k) {
        const char c = text[k];
        if (c != '\n' && c != '\r') continue;
        lines.emplace_back(text, start, k - start);
        // For "a\r\nb", the CR at 1 moves k to the LF at 2, so start becomes 3 and the lines are
        // "a" and "b", with no empty line between.
        if (c == '\r' && k + 1 < size && text[k + 1] == '\n') ++k;
        start = k + 1;
    }
    // For "a\n" there is no second line; for "" the result is empty, while "\n\n" gives two empty
    // lines.
    if (start < size) lines.emplace_back(text, start, size - start);
    return lines;
}
