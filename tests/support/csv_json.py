# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a spreadsheet file as a spreadsheet program would: UTF-8 with its
byte-order mark, ';' between fields, RFC 4180 quoting (Python's csv
module).  Prints the rows as JSON, and fails on a line end that is not CR LF.

With --exported it reads what LibreOffice wrote back out of a sheet the
same way, which has no byte-order mark and ends its lines with LF."""

import csv
import io
import json
import sys

exported = "--exported" in sys.argv[1:]
data = sys.stdin.buffer.read()
if not exported and not data.startswith(b"\xef\xbb\xbf"):
    sys.exit("no byte-order mark")
text = data.decode("utf-8-sig")
reader = csv.reader(io.StringIO(text, newline=""), delimiter=";", quotechar='"', strict=True)
rows = [row for row in reader]
if not exported:
    # Outside quoted fields every line end is CR LF.
    outside = []
    quoted = False
    for ch in text:
        if ch == '"':
            quoted = not quoted
        elif not quoted:
            outside.append(ch)
    outside = "".join(outside)
    if outside.replace("\r\n", "").count("\n") or outside.replace("\r\n", "").count("\r"):
        sys.exit("a line end that is not CR LF")
json.dump(rows, sys.stdout, ensure_ascii=False)
