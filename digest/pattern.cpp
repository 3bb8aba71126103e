#include "digest/pattern.h"
