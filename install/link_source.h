// SPDX-License-Identifier: Apache-2.0
// Which file is the running program: the one file -install may give the
// command names to.
//
// What it guarantees, on Linux: a source is returned only when the file it
// names is proven to hold the code now running. That file is taken from
// /proc/self/exe once, and held open, so a file put under the executable
// path since the program started is never linked; and the kernel's code
// range of that file (or, where the kernel shows none, the file of the
// mapping that holds this code) must contain this very code, so a program
// started through the dynamic loader never gives the names to the loader.
// Whatever cannot be read or told, a /proc file included, gives no source:
// doubt never counts as proof. No descriptor stays open but the source's.
//
// Elsewhere the executable path that the system reports is the source.
#pragma once

#include <optional>
#include <string>

#include "pathutil/descriptor.h"

namespace multisum {

// What the links are made from: `path` with `flags` for linkat.
struct LinkSource {
  std::string path;
  int flags = 0;
  Descriptor fd;  // held open while the links are made, or none
};

// The source for the running program, whose executable path is `exe`; or
// nothing, with the errno of the call that failed in `*error` if one did.
std::optional<LinkSource> OpenLinkSource(const std::string& exe, int* error);

}  // namespace multisum
