// SPDX-License-Identifier: Apache-2.0
// Fuzzes the option parser on arbitrary argument vectors, and the quoting of
// the boolean error's value on arbitrary bytes.
//
// Input: NUL-separated arguments, the first being the program's name.
// Every run must end in exactly one of: an option error with status 2 (its
// message line, then the usage block), a help request with status 0 (the
// usage block alone), or a parsed state whose operands are the tail of the
// arguments. A plain reference parser, written from the rules, must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
// For the vector of arguments converted to the parser's std::span: one
// version of include-what-you-use counts that as a use, another does not.
#include <span>  // IWYU pragma: keep
#include <string>
#include <string_view>
#include <vector>

#include "frontend/options.h"
#include "frontend/quote.h"
#include "fuzz/reference_utf8.h"

namespace {

using multisum::fuzz::ReferenceDecode;

using multisum::ParsedOptions;
using Outcome = ParsedOptions::Outcome;

void Check(bool ok) {
  if (!ok) abort();
}

std::string Usage(std::string_view program) {
  return "Usage of " + std::string(program) + ":\n  -author\n    \t\n  -install string\n    \t\n";
}

struct Reference {
  Outcome outcome = Outcome::kParsed;
  std::string message;                     // the error's message line, without its line feed
  std::optional<std::string> bad_boolean;  // the value of a boolean error
  bool author = false;
  std::string install;
  size_t first_operand = 0;
};

std::optional<bool> BooleanWord(std::string_view v) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (v == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (v == f) return false;
  }
  return std::nullopt;
}

// The parsing rules, step by step.
Reference ReferenceParse(const std::vector<std::string>& args) {
  Reference r;
  size_t k = 0;
  while (k < args.size()) {
    const std::string& s = args[k];
    if (s.size() < 2 || s[0] != '-') break;
    if (s == "--") {
      ++k;
      break;
    }
    std::string name = s.substr(s[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      r.outcome = Outcome::kError;
      r.message = "bad flag syntax: " + s;
      return r;
    }
    ++k;
    std::optional<std::string> value;
    if (const size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "author") {
      const std::optional<bool> b = value ? BooleanWord(*value) : std::optional<bool>(true);
      if (!b) {
        r.outcome = Outcome::kError;
        r.bad_boolean = *value;  // its quoting is checked on its own
        return r;
      }
      r.author = *b;
    } else if (name == "install") {
      if (value) {
        r.install = *value;
      } else if (k < args.size()) {
        r.install = args[k++];
      } else {
        r.outcome = Outcome::kError;
        r.message = "flag needs an argument: -install";
        return r;
      }
    } else if (name == "help" || name == "h") {
      r.outcome = Outcome::kHelp;
      return r;
    } else {
      r.outcome = Outcome::kError;
      r.message = "flag provided but not defined: -" + name;
      return r;
    }
  }
  r.first_operand = k;
  return r;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is never produced
}

// Undoes the quoting, checking on the way that the quoted form holds only
// printable characters and escapes in their one right form.
std::string Unquote(std::string_view q) {
  Check(q.size() >= 2 && q.front() == '"' && q.back() == '"');
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (size_t i = 0; i < q.size();) {
    if (q[i] != '\\') {
      char32_t c;
      const size_t n = ReferenceDecode(q, i, &c);
      Check(n > 0 && c != '"' && multisum::IsPrintable(c));
      out.append(q.substr(i, n));
      i += n;
      continue;
    }
    Check(i + 1 < q.size());
    const char e = q[i + 1];
    i += 2;
    const std::string_view simple = "\"\\abfnrtv";
    const std::string_view meaning = "\"\\\a\b\f\n\r\t\v";
    if (const size_t at = simple.find(e); at != std::string_view::npos) {
      out += meaning[at];
      continue;
    }
    const size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
    Check(digits > 0 && i + digits <= q.size());
    char32_t v = 0;
    for (size_t k = 0; k < digits; ++k) {
      const int d = HexDigit(q[i + k]);
      Check(d >= 0);
      v = v * 16 + static_cast<char32_t>(d);
    }
    i += digits;
    if (e == 'x') {
      // A byte that is a control character without a letter escape, or one
      // that is not part of valid UTF-8 (checked by the round trip).
      Check(v < 0x20 || v >= 0x7F);
      Check(meaning.find(static_cast<char>(v)) == std::string_view::npos || v >= 0x80);
      out += static_cast<char>(v);
    } else {
      Check(v >= 0x80 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF));
      Check(!multisum::IsPrintable(v) && (e == 'u') == (v < 0x10000));
      AppendUtf8(out, v);
    }
  }
  return out;
}

// Quoting must round-trip, and must escape a byte as \x exactly when it
// starts no valid sequence (or is a control character).
void CheckQuote(std::string_view value) {
  const std::string quoted = multisum::QuoteForMessage(value);
  Check(Unquote(quoted) == value);
  size_t hex_bytes = 0;
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) {
      if (quoted[i + 1] == 'x') ++hex_bytes;
      ++i;
    }
  }
  size_t expected = 0;
  for (size_t i = 0; i < value.size();) {
    char32_t c;
    const size_t n = ReferenceDecode(value, i, &c);
    const bool lettered =
        std::string_view("\a\b\f\n\r\t\v").find(value[i]) != std::string_view::npos;
    if (n == 0 || ((c < 0x20 || c == 0x7F) && !lettered)) ++expected;
    i += n == 0 ? 1 : n;
  }
  Check(hex_bytes == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckQuote(input);

  std::vector<std::string> args;
  for (size_t start = 0;;) {
    const size_t nul = input.find('\0', start);
    args.emplace_back(input.substr(start, nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  const std::string program = args.front();
  args.erase(args.begin());

  const ParsedOptions parsed = multisum::ParseOptions(program, args);
  const Reference want = ReferenceParse(args);
  Check(parsed.outcome == want.outcome);
  switch (parsed.outcome) {
    case Outcome::kParsed:
      Check(parsed.exit_status == 0 && parsed.diagnostics.empty());
      Check(parsed.show_author == want.author && parsed.install_dir == want.install);
      Check(parsed.operands ==
            std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(want.first_operand),
                                     args.end()));
      break;
    case Outcome::kHelp:
      Check(parsed.exit_status == 0 && parsed.diagnostics == Usage(program));
      break;
    case Outcome::kError: {
      Check(parsed.exit_status == 2);
      const std::string usage = Usage(program);
      const std::string& d = parsed.diagnostics;
      Check(d.size() > usage.size() && d.ends_with("\n" + usage));
      const std::string message = d.substr(0, d.size() - usage.size() - 1);
      if (want.bad_boolean) {
        CheckQuote(*want.bad_boolean);
        Check(message == "invalid boolean value " + multisum::QuoteForMessage(*want.bad_boolean) +
                             " for -author: parse error");
      } else {
        Check(message == want.message);
      }
      break;
    }
  }
  return 0;
}
