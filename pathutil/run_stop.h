// SPDX-License-Identifier: Apache-2.0
// The one way a run ends early: a value that the code below main throws,
// and that main alone turns into the end of the process.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace multisum {

// A run that cannot go on (its results cannot be written, resources ran
// out, standard input cannot be read, the program's own file is unknown,
// an option error or a help request): the text for standard error, whole
// lines, and the exit status. main writes the one and ends with the other;
// nothing else ends the process. A text of up to 256 bytes is held without
// the heap, which may be what ran out; copying never throws.
class RunStop {
 public:
  RunStop(std::string_view text, int status);

  std::string_view text() const;
  int status() const { return status_; }

 private:
  char short_text_[256] = {};
  size_t short_size_ = 0;
  std::shared_ptr<const std::string> long_text_;  // a longer text, or none
  int status_;
};

}  // namespace multisum
