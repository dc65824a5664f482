// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading 8-bit text files whole, as lines.

#include <cstddef>
#include <vector>

#include "platform/text.h"

namespace platform {

// Larger files are refused: the program reads only short texts.
constexpr std::size_t kMaxTextFileSize = 1024 * 1024;

// Splits 8-bit text into lines: a line ends at CR LF, at LF or at CR; a line
// break at the very end starts no further line, and empty text has no lines.
std::vector<AnsiString> SplitLines(const std::string& text);

// Reads a regular file of at most kMaxTextFileSize bytes, opened by its
// name relative to the current directory.  A missing or unreadable file, a
// directory, a FIFO, a device or a file too large raises Error at once,
// without blocking.
std::string ReadTextFile(const AnsiString& fileName);

}  // namespace platform
