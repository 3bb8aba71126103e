// SPDX-License-Identifier: Apache-2.0
#include "install/author_information.h"

#include <string>
#include <string_view>

#include "install/author_settings.h"
#include "pathutil/output.h"

namespace multisum {
namespace {

constexpr std::string_view kRule = "----------------------------------------";
// An edit that changes the rule's length stops the build here.
static_assert(kRule.size() == 40);

// Joins label, value and line feed first, so that each line takes a single WriteLine call; with an
// empty value the label stands alone, as for the rules.
void PrintLine(std::string_view label, std::string_view value) {
  std::string line(label);
  line += value;
  line += '\n';
  WriteLine(line);
}

}  // namespace

void AuthorInformation() {
  PrintLine("welcome to our website ", kAuthorWebsite);
  PrintLine(kRule, "");
  PrintLine("腾讯扣扣：", kAuthorQq);
  PrintLine("电子邮箱：", kAuthorEmail);
  PrintLine(kRule, "");
}

}  // namespace multisum
