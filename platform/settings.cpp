// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/settings.h"

#include <QString>
#include <QtGlobal>

namespace platform {

AnsiString Setting(const char* name, const AnsiString& fallback) {
    // Qt returns an empty string for an unset variable, so one test covers both cases.
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : FromUnicode(value);
}

}  // namespace platform
