// SPDX-License-Identifier: Apache-2.0
// Included by every source that asks the file system about paths, files or
// directories. A 32-bit build without the 64-bit file interface loses files
// silently: lstat fails with EOVERFLOW past 2 GiB, and a directory listing
// stops at the first inode number past 32 bits. The build turns that
// interface on (-D_FILE_OFFSET_BITS=64); this makes sure it cannot be lost.
// Its includers name nothing from it, so they mark the include to keep.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

static_assert(sizeof(off_t) >= 8,
              "64-bit file offsets are required: compile with -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(ino_t) >= 8 && sizeof(static_cast<dirent*>(nullptr)->d_ino) >= 8 &&
                  sizeof(static_cast<struct stat*>(nullptr)->st_ino) >= 8,
              "64-bit inode numbers are required: compile with -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(static_cast<struct stat*>(nullptr)->st_size) >= 8,
              "64-bit file sizes are required: compile with -D_FILE_OFFSET_BITS=64");
