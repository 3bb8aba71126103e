#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# packaging/changelog.awk must turn CHANGELOG.md into Debian's changelog:
# an entry per section, newest first, the project version's with the given
# revision and the others' 1 (a "~rc1" version too), dated by the section at
# midnight UTC whatever the time zone, a date that is no day refused; a plain
# paragraph or a bullet an item, a "### Heading" an item with sub-items,
# wrapped past 78 columns, code quotes as double quotes; and refuse a file
# without a section.
# Usage: changelog_test.sh CHANGELOG_AWK
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk_file=$1
# convert MARKDOWN: the changelog of version 1.9.0, revision 3, made in a
# time zone far from UTC.
convert() {
  printf '%s' "$1" >"$work/in.md"
  rm -f "$work/out"
  TZ=XYZ-14 LC_ALL=C awk -v version=1.9.0 -v revision=3 -v 'maintainer=A B <a@example.net>' \
    -v output="$work/out" -f "$awk_file" "$work/in.md" 2>"$work/err"
}
# shellcheck source=tests/check.sh
. "$(dirname "$0")/check.sh"

convert '# Changelog

Preface; with [links](x).

## 2.0.0 - 2028-02-29

A plain paragraph; with semicolons [and] brackets
	and a tab-indented continuation    with   spaces.

- A bullet outside a heading
  continued here; `quoted`.
- abc abc abc abc abc abc abc abc abc abc abc abc abc abc abc abc abc abc abc abc
- seventy-eight seventy-eight seventy-eight seventy-eight seventy-eight wide
  then wrapped
- averyveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryverylongword and more

### Heading one
- Sub bullet two with a long long long long long long long long long long long long long text
  continued

After the list, a paragraph in the heading.
## 2.0.0~rc1 - 2028-01-15
- candidate
## 1.9.0 - 1999-12-31
- old
## 0.1.0 - 2000-10-01
- first
' || fail "status $?: $(cat "$work/err")"
cat >"$work/expected" <<'EOF_EXPECTED'
multisum (2.0.0-1) upstream; urgency=medium

  * A plain paragraph; with semicolons [and] brackets and a tab-indented
    continuation with spaces.
  * A bullet outside a heading continued here; "quoted".
  * abc abc abc abc abc abc abc abc abc abc abc abc abc abc abc abc abc abc
    abc abc
  * seventy-eight seventy-eight seventy-eight seventy-eight seventy-eight wide
    then wrapped
  * averyveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryverylongword
    and more
  * Heading one:
    - Sub bullet two with a long long long long long long long long long long
      long long long text continued
  * After the list, a paragraph in the heading.

 -- A B <a@example.net>  Tue, 29 Feb 2028 00:00:00 +0000

multisum (2.0.0~rc1-1) upstream; urgency=medium

  * candidate

 -- A B <a@example.net>  Sat, 15 Jan 2028 00:00:00 +0000

multisum (1.9.0-3) upstream; urgency=medium

  * old

 -- A B <a@example.net>  Fri, 31 Dec 1999 00:00:00 +0000

multisum (0.1.0-1) upstream; urgency=medium

  * first

 -- A B <a@example.net>  Sun, 01 Oct 2000 00:00:00 +0000
EOF_EXPECTED
diff "$work/expected" "$work/out" >&2 || fail "the changelog differs (< expected, > made)"

convert '# Changelog

## Unreleased

- New.
' && fail "a file without a dated section: status 0"
grep -q 'no section' "$work/err" || fail "a file without a dated section: $(cat "$work/err")"

# A date that is no day of the calendar fails, naming it.
convert '## 1.0.0 - 2028-02-30
- x
' && fail "an invalid date: status 0"
grep -q "no such day: ## 1.0.0 - 2028-02-30" "$work/err" || fail "an invalid date: $(cat "$work/err")"

[ "$failures" -eq 0 ] && echo "changelog.awk: all checks passed"
exit $((failures > 0))
