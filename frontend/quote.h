// SPDX-License-Identifier: Apache-2.0
// Quoting of user-supplied bytes inside messages, so that any value, whatever
// bytes it holds, shows unambiguously on one line.
#pragma once

#include <string>
#include <string_view>

namespace multisum {

// True for letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrintable(char32_t code_point);

// Returns `bytes` in double quotes. A double quote or backslash gets a
// backslash before it; \a \b \f \n \r \t \v stand for those control
// characters; \xhh for other bytes below 0x20, for 0x7F and for every byte
// that is not part of valid UTF-8; \uhhhh or \Uhhhhhhhh for any other
// character that is not printable. Everything else appears as it is.
std::string QuoteForMessage(std::string_view bytes);

}  // namespace multisum
