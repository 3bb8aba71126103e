# SPDX-License-Identifier: Apache-2.0
# Writes the Debian changelog from CHANGELOG.md, one entry per section
# "## VERSION - YYYY-MM-DD", newest first as in the file:
#   awk -v version=V -v revision=N -v maintainer='Name <address>' \
#       -v output=FILE -f changelog.awk CHANGELOG.md
# The entry of VERSION is VERSION-N, the older ones' revision 1; the
# distribution is "upstream", as these packages are no upload to a Debian
# suite. A plain paragraph becomes an item of its own, a "### Heading" an
# item whose list follows as sub-items; items are wrapped at 78 columns.
# Run with LC_ALL=C: lengths are counted in bytes.

# Prints `text` wrapped, its first line starting with `first`, the others
# with `rest`; Markdown's code quotes become double quotes.
function wrap(text, first, rest,    words, n, i, line, empty) {
  gsub(/`/, "\"", text)
  n = split(text, words, /[ \t]+/)
  line = first
  empty = 1
  for (i = 1; i <= n; i++) {
    if (words[i] == "") continue
    if (empty) { line = line words[i]; empty = 0 }
    else if (length(line " " words[i]) > 78) { print line > output; line = rest words[i] }
    else line = line " " words[i]
  }
  print line > output
}
function flush_paragraph() {
  if (paragraph != "") {
    if (kind == "bullet" && sub_items) wrap(paragraph, "    - ", "      ")
    else wrap(paragraph, "  * ", "    ")
  }
  paragraph = kind = ""
}
function flush_entry() {
  flush_paragraph()
  if (entry != "") printf "\n -- %s  %s\n", maintainer, date > output
}

/^## [0-9][0-9A-Za-z.+~]* - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/ {
  flush_entry()
  if (entry != "") print "" > output
  entry = $2
  command = "date -u -R -d " $4
  if ((command | getline date) <= 0) {
    print "no such day: " $0 > "/dev/stderr"
    exit 1
  }
  close(command)
  printf "multisum (%s-%s) upstream; urgency=medium\n\n", entry, (entry == version ? revision : 1) > output
  sub_items = 0
  next
}
entry == "" { next }  # the file's own title and preface
/^### / { flush_paragraph(); wrap(substr($0, 5) ":", "  * ", "    "); sub_items = 1; next }
/^- / { flush_paragraph(); paragraph = substr($0, 3); kind = "bullet"; next }
/^[ \t]*$/ { flush_paragraph(); next }
{
  text = $0
  gsub(/^[ \t\r\n]+|[ \t\r\n]+$/, "", text)
  if (kind == "") kind = "text"
  paragraph = paragraph " " text
}
END {
  flush_entry()
  if (entry == "") { print "no section \"## VERSION - YYYY-MM-DD\" in " FILENAME > "/dev/stderr"; exit 1 }
}
