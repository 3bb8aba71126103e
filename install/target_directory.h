// SPDX-License-Identifier: Apache-2.0
// The directory that -install gives the command names to: opened once, and
// named absolutely for the report.
//
// What it guarantees: the directory opened is the one the name in the
// report led to when it was checked. A relative directory is opened from
// the working directory itself, and the working directory's name is taken
// from PWD only when PWD names that very directory; a symbolic link swapped
// into either name meanwhile cannot send the links elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pathutil/descriptor.h"

namespace multisum {

// The directory to install into: its absolute, lexically cleaned name, which
// the report shows, and the directory itself, opened.
struct TargetDirectory {
  std::string path;
  Descriptor fd;
};

// Opens `dir` and makes its name absolute; nothing when the working
// directory's name is needed and cannot be had, or when `dir` is no
// directory. A relative `dir` is opened from the working directory that was
// checked against the name, not by that name again: a symbolic link swapped
// into the name in between would send the links elsewhere. Leading ".."
// elements go lexically against the name, as the report shows them, so such
// a `dir` is opened by its absolute name. Out of
// descriptors or memory, a RunStop ends the run.
std::optional<TargetDirectory> OpenTargetDirectory(std::string_view dir);

}  // namespace multisum
