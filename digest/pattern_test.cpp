#include "digest/pattern.h"

#include <gtest/gtest.h>
