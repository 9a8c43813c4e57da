#!/usr/bin/env python3
"""Every relative link of the project's Markdown pages resolves: README.md, scripts/README.md and
docs/*.md. A link's file (or folder) must exist, and a link to a heading (page.md#heading, or
#heading within a page) must name a heading of that page, in the anchors GitHub gives headings.
Links with a scheme (https:, mailto:) are left alone. Lists every broken link; exits 1 if any.

usage: check_links.py [source directory=the script's parent]
"""
import glob
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
LINK = re.compile(r"!?\[[^\]]*\]\(([^()\s]+)(?:\s+\"[^\"]*\")?\)")
CODE = re.compile(r"`[^`]*`")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")


def anchor(heading):
    """GitHub's anchor of a heading: lower case, punctuation dropped, blanks as hyphens."""
    text = re.sub(r"[^\w\- ]", "", heading.replace("`", "").lower())
    return text.replace(" ", "-")


def lines_outside_code(path):
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.lstrip().startswith("```"):
                fenced = not fenced
                continue
            if not fenced and not line.startswith("    "):
                yield number, line


def anchors(path):
    seen = {}
    out = set()
    for _, line in lines_outside_code(path):
        m = HEADING.match(line)
        if m:
            a = anchor(m.group(1))
            n = seen.get(a, 0)
            seen[a] = n + 1
            out.add(a if n == 0 else f"{a}-{n}")
    return out


def main():
    pages = [os.path.join(ROOT, "README.md"), os.path.join(ROOT, "scripts", "README.md")]
    pages += sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))
    broken = checked = 0
    for page in pages:
        if not os.path.exists(page):
            continue
        for number, line in lines_outside_code(page):
            for target in LINK.findall(CODE.sub("", line)):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue
                checked += 1
                file, _, fragment = target.partition("#")
                dest = os.path.normpath(os.path.join(os.path.dirname(page), file)) if file else page
                problem = None
                if not os.path.exists(dest):
                    problem = "no such file"
                elif fragment and (not dest.endswith(".md") or fragment not in anchors(dest)):
                    problem = "no such heading"
                if problem:
                    broken += 1
                    print(f"{os.path.relpath(page, ROOT)}:{number}: {target}: {problem}")
    print(f"links: {checked} relative links in {len(pages)} pages, {broken} broken")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
