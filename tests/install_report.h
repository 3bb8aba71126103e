// SPDX-License-Identifier: Apache-2.0
// The line that -install prints for one link, as the black-box tests expect
// it byte for byte.
#pragma once

#include <string>

namespace multisum::blackbox {

// U+4E3A, the link, a TAB-framed arrow, the program, then U+521B U+5EFA
// U+4E86 U+786C U+94FE U+63A5 ("created a hard link") or U+521B U+5EFA U+94FE
// U+63A5 U+9519 U+8BEF ("link creation error"), each as UTF-8 bytes.
inline std::string ReportLine(const std::string& link_path, const std::string& exe, bool made) {
  return "\xe4\xb8\xba " + link_path + "\t<<===>>\t" + exe +
         (made ? " \xe5\x88\x9b\xe5\xbb\xba\xe4\xba\x86\xe7\xa1\xac\xe9\x93\xbe\xe6\x8e\xa5\n"
               : " \xe5\x88\x9b\xe5\xbb\xba\xe9\x93\xbe\xe6\x8e\xa5\xe9\x94\x99\xe8\xaf\xaf\n");
}

}  // namespace multisum::blackbox
