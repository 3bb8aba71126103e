// SPDX-License-Identifier: Apache-2.0
// The digest of one file, printed as a result line.
#pragma once

#include <string>
#include <string_view>

namespace multisum {

// Prints "<hex>  <path>\n" for the file at `path` under the algorithm of
// command name `name`, or nothing when the path cannot be opened, is a
// directory, or cannot be read to its end. When the process is out of
// descriptors or memory, in opening or in reading, a RunStop ends the run
// with "out of resources: <reason>" and status 1.
void FileHash(std::string_view name, const std::string& path);

}  // namespace multisum
