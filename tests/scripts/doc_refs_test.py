#!/usr/bin/env python3
"""The guides' references to each other lead somewhere.

Two kinds are checked, in README.md, docs/*.md, examples/ and python/:
- a named part of a guide, as the guides write it: README ("Part"), README, "Part",
  protocol.md, "Part" (docs/NAME.md for NAME.md): the guide must have a heading "Part" or a
  paragraph that begins with the bold "**Part.**" (or "**Part**"); a heading "Part: more" is
  named "Part" too;
- a link into a guide, [text](NAME.md) or [text](NAME.md#anchor): the file must exist, and the
  anchor be one of its headings as a web page of Markdown names them (lower case, punctuation
  dropped, spaces as hyphens).

Usage: doc_refs_test.py PROJECT_DIR.  Exit status 0 when every reference leads somewhere, else 1
with one line per broken one.
"""

import os
import re
import sys

NAMED = re.compile(r'\b(README|[A-Za-z_-]+\.md)(?:\.md)?[ ,(]{1,3}"([^"\n]+)"')
LINK = re.compile(r'\]\(([A-Za-z0-9_./-]+\.md)(?:#([A-Za-z0-9_-]+))?\)')
HEADING = re.compile(r'^#{1,6}\s+(.+?)\s*#*\s*$', re.M)
BOLD_LEAD = re.compile(r'^\*\*(.+?)\.?\*\*', re.M)


def guide_path(root, name, source):
    """The guide a reference names, seen from the file "source"."""
    if name == "README":
        return os.path.join(root, "README.md")
    beside = os.path.join(os.path.dirname(source), name)
    if os.path.exists(beside):
        return beside
    for folder in ("", "docs"):
        path = os.path.join(root, folder, name)
        if os.path.exists(path):
            return path
    return beside


def slug(heading):
    text = re.sub(r'`', '', heading).strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def parts(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # Headings inside fenced code are no headings.
    text = re.sub(r'^```.*?^```', '', text, flags=re.M | re.S)
    headings = [h.replace('`', '') for h in HEADING.findall(text)]
    # "Regret: what a move cost ..." is named "Regret" too.
    headings += [h.split(": ")[0] for h in headings]
    leads = BOLD_LEAD.findall(text)
    return set(headings) | set(leads), {slug(h) for h in HEADING.findall(text)}


def sources(root):
    yield os.path.join(root, "README.md")
    for folder, suffixes in (("docs", (".md",)), ("examples", (".py", ".md")),
                             ("python", (".py",))):
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith(suffixes):
                    yield os.path.join(base, name)


def main(root):
    broken = []
    for source in sources(root):
        with open(source, encoding="utf-8") as f:
            lines = f.read().split("\n")
        # A reference may be broken over two lines: each line is read with the next.
        for number, line in enumerate(lines, 1):
            pair = line + " " + (lines[number] if number < len(lines) else "")
            where = "%s:%d" % (os.path.relpath(source, root), number)
            for m in NAMED.finditer(pair):
                if m.start() >= len(line):
                    continue
                target = guide_path(root, m.group(1), source)
                if not os.path.exists(target):
                    broken.append('%s: %s names no guide' % (where, m.group(1)))
                    continue
                names, _ = parts(target)
                if m.group(2) not in names:
                    broken.append('%s: %s has no part "%s"' %
                                  (where, os.path.relpath(target, root), m.group(2)))
            for m in LINK.finditer(line):
                target = os.path.join(os.path.dirname(source), m.group(1))
                if not os.path.exists(target):
                    broken.append('%s: the link to %s leads to no file' % (where, m.group(1)))
                    continue
                if m.group(2) and m.group(2) not in parts(target)[1]:
                    broken.append('%s: %s has no heading #%s' % (where, m.group(1), m.group(2)))
    for line in broken:
        print(line)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
