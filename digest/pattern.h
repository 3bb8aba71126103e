// The file-name pattern language: one pattern component against one name.
#pragma once
