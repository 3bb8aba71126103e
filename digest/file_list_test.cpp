#include "digest/file_list.h"

#include <gtest/gtest.h>
