// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/textfile.h"

#include <QFile>
#include <QString>

#include <cerrno>

#include "platform/error.h"

#ifdef _WIN32
#include <filesystem>
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

using namespace platform::literals;

// Reads a short file whole into memory and cuts text into lines, as two independent steps.
// ReadTextFile has one body for Windows and one for POSIX systems, and each returns the bytes
// unchanged, with their encoding and line ends. SplitLines then deals with the line ends but not
// with the encoding. Failures that ReadTextFile detects end in CannotOpen, which throws and never
// returns, so the code after such a call can rely on the check having passed.
[[noreturn]] void CannotOpen(const AnsiString& fileName, const AnsiString& reason) {
    throw Error("Не удается открыть файл \""_a + fileName + "\". "_a + reason);
}

#ifndef _WIN32
// The cause in Russian whatever the locale: the C library's own text
// follows the locale.
AnsiString OpenFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return "Файл не найден."_a;
    case EACCES:
    case EPERM: return "Нет доступа к файлу."_a;
    case EISDIR: return "Это не обычный файл."_a;
    case EMFILE:
    case ENFILE: return "Открыто слишком много файлов."_a;
    // Other causes keep their number, so that the message still tells them apart.
    default: return "Ошибка открытия, код "_a + IntToStr(error) + "."_a;
    }
}
#endif

}  // namespace

std::vector<AnsiString> SplitLines(const std::string& text) {
    std::vector<AnsiString> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            // CR LF counts as one break, so its LF is skipped here; LF CR counts as two.
            // "a\r\n\nb" gives "a", an empty line and "b".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Only text after the last break is added here, so "a\n" gives one line and an unfinished last
    // line is not lost.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

#ifdef _WIN32

std::string ReadTextFile(const AnsiString& fileName) {
    const std::filesystem::path path = ToUnicode(fileName).toStdWString();
    std::error_code error;
    // The overload with an error code does not throw for a failed lookup, so the caller gets an
    // Error and not a filesystem exception.
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) CannotOpen(fileName, "Файл не найден."_a);
    if (!std::filesystem::is_regular_file(status)) CannotOpen(fileName, "Это не обычный файл."_a);
    if (std::filesystem::file_size(path, error) > kMaxTextFileSize) CannotOpen(fileName, "Файл слишком велик."_a);
    std::ifstream in(path, std::ios::binary);
    if (!in) CannotOpen(fileName, "Нет доступа к файлу."_a);
    // One byte more than allowed is asked for: if the file grew after the size check, that extra
    // byte arrives and the test below refuses it.
    std::string content(kMaxTextFileSize + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (content.size() > kMaxTextFileSize) CannotOpen(fileName, "Файл слишком велик."_a);
    return content;
}

#else

std::string ReadTextFile(const AnsiString& fileName) {
    const QByteArray localName = QFile::encodeName(ToUnicode(fileName));
    // Non-blocking, so that a FIFO in place of the file cannot stop the program.
    const int fd = ::open(localName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // errno is saved at once, because building the message makes calls that may change it.
        const int error = errno;
        CannotOpen(fileName, OpenFailure(error));
    }
    // Closes the descriptor on every way out from here, including the throws in CannotOpen.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks about the open descriptor, not the name, so the file checked is the file read. A
    // directory can be opened for reading and is refused only here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) CannotOpen(fileName, "Это не обычный файл."_a);
    if (static_cast<unsigned long long>(info.st_size) > kMaxTextFileSize) CannotOpen(fileName, "Файл слишком велик."_a);

    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the call before it read anything, so it is simply repeated.
            if (errno == EINTR) continue;
            CannotOpen(fileName, "Ошибка чтения."_a);
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
        // Checked after each piece, since the file may grow while it is read; the content passes
        // the limit by at most one buffer before it is refused.
        if (content.size() > kMaxTextFileSize) CannotOpen(fileName, "Файл слишком велик."_a);
    }
    return content;
}

#endif

}  // namespace platform
