# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads an HTML document (the DOM as the browser built it, chromium.py dom)
on standard input and prints it as JSON: an element is {"tag", "attrs",
"children"}, a text node a string.  Python's own HTML parser, so the tests
read the page as a browser serialised it, not as the report wrote it."""

import json
import sys
from html.parser import HTMLParser

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}


class Tree(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = {"tag": "#document", "attrs": {}, "children": []}
        self.stack = [self.root]

    def handle_starttag(self, tag, attrs):
        element = {"tag": tag, "attrs": {k: (v if v is not None else "") for k, v in attrs}, "children": []}
        self.stack[-1]["children"].append(element)
        if tag not in VOID:
            self.stack.append(element)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.stack.pop()

    def handle_endtag(self, tag):
        for depth in range(len(self.stack) - 1, 0, -1):
            if self.stack[depth]["tag"] == tag:
                del self.stack[depth:]
                return

    def handle_data(self, data):
        self.stack[-1]["children"].append(data)


tree = Tree()
tree.feed(sys.stdin.buffer.read().decode("utf-8"))
tree.close()
json.dump(tree.root, sys.stdout, ensure_ascii=False)
