# SPDX-License-Identifier: Apache-2.0
# The maker's details that `multisum -author` prints and the copyright file
# names (docs/packaging.md, "Settings a distributor must set"): rules loads
# them with `cmake -C`. Set the maker's real ones.
set(MULTISUM_AUTHOR_WEBSITE https://maker.example.net CACHE STRING "")
set(MULTISUM_AUTHOR_QQ 12345 CACHE STRING "")
set(MULTISUM_AUTHOR_EMAIL maker@example.net CACHE STRING "")
