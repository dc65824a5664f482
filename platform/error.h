// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>

#include "platform/text.h"

namespace platform {

// The one error type of the program: it carries a message text, shown to
// the user by the event loop or by the start-up error display.
class Error : public std::exception {
public:
    explicit Error(AnsiString message) : message_(std::move(message)) {}
    const AnsiString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    AnsiString message_;
};

}  // namespace platform
