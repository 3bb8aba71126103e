// SPDX-License-Identifier: Apache-2.0
// The maker's contact details.
#pragma once

namespace multisum {

// Prints the five-line block with the maker's contact details.
void AuthorInformation();

}  // namespace multisum
