// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settings supplied by the environment.

#include "platform/text.h"

namespace platform {

// The environment variable `name`, read as Unicode text and held as
// Windows-1251; `fallback` when it is unset or empty.
AnsiString Setting(const char* name, const AnsiString& fallback);

}  // namespace platform
