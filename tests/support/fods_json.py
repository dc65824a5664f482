# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the first sheet of a flat OpenDocument spreadsheet (.fods), as
LibreOffice writes one, and prints its rows as JSON: each cell an object
{"type", "value", "text", "formula"} with the type Calc gave it (string,
float, date, time, ..., "" for an empty cell), the value as the file keeps
it (the number, the ISO date, the ISO duration; the text for a string), the
text it shows, its paragraphs joined by LF, and its formula ("" for none).  Empty cells at the ends of rows and
empty rows at the end are left out."""

import json
import sys
import xml.etree.ElementTree as ET

TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"


def q(ns, name):
    return "{%s}%s" % (ns, name)


def inline(element):
    """The text of a paragraph, its spaces, tabs and breaks as Calc shows them."""
    out = [element.text or ""]
    for child in element:
        if child.tag == q(TEXT, "s"):
            out.append(" " * int(child.get(q(TEXT, "c"), "1")))
        elif child.tag == q(TEXT, "tab"):
            out.append("\t")
        elif child.tag == q(TEXT, "line-break"):
            out.append("\n")
        else:
            out.append(inline(child))
        out.append(child.tail or "")
    return "".join(out)


def cell(element):
    kind = element.get(q(OFFICE, "value-type"), "")
    text = "\n".join(inline(p) for p in element.findall(q(TEXT, "p")))
    value = {
        "date": element.get(q(OFFICE, "date-value")),
        "time": element.get(q(OFFICE, "time-value")),
        "boolean": element.get(q(OFFICE, "boolean-value")),
        "string": element.get(q(OFFICE, "string-value"), text),
    }.get(kind, element.get(q(OFFICE, "value")))
    return {"type": kind, "value": value or "", "text": text, "formula": element.get(q(TABLE, "formula"), "")}


def trimmed(cells):
    while cells and not cells[-1]["type"] and not cells[-1]["text"]:
        cells.pop()
    return cells


root = ET.parse(sys.stdin.buffer).getroot()
table = next(root.iter(q(TABLE, "table")))
rows = []
for row in table.iter(q(TABLE, "table-row")):
    cells = []
    for element in row:
        if element.tag not in (q(TABLE, "table-cell"), q(TABLE, "covered-table-cell")):
            continue
        cells.extend([cell(element)] * int(element.get(q(TABLE, "number-columns-repeated"), "1")))
    cells = trimmed(cells)
    rows.extend([cells] * (int(row.get(q(TABLE, "number-rows-repeated"), "1")) if cells else 1))
while rows and not rows[-1]:
    rows.pop()
json.dump(rows, sys.stdout, ensure_ascii=False)
