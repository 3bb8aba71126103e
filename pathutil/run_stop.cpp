// SPDX-License-Identifier: Apache-2.0
#include "pathutil/run_stop.h"

#include <algorithm>

namespace multisum {

RunStop::RunStop(std::string_view text, int status) : status_(status) {
  // No terminator is stored, so exactly 256 bytes still fit and short_size_ alone marks the end.
  if (text.size() <= sizeof short_text_) {
    std::copy(text.begin(), text.end(), short_text_);
    short_size_ = text.size();
  } else {
    long_text_ = std::make_shared<const std::string>(text);
  }
}

// The view points into storage this object holds, so it must not outlive it.
std::string_view RunStop::text() const {
  return long_text_ ? std::string_view(*long_text_) : std::string_view(short_text_, short_size_);
}

}  // namespace multisum
