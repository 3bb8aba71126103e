#include <gtest/gtest.h>

#include "tests/process.h"
