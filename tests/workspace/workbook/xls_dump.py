#!/usr/bin/env python3
# Prints what python3-xlrd reads from an .xls workbook, one line per sheet, cell and comment;
# text as the hex of its UTF-8 bytes so that the test compares it exactly.
import sys

import xlrd


def hexed(text):
    return text.encode("utf-8").hex()


book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for sheet in book.sheets():
    print("S", hexed(sheet.name))
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_TEXT:
                value = "T " + hexed(cell.value)
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                value = "N %.17g" % cell.value
            elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                value = "B %d" % cell.value
            else:
                value = "E"
            font = book.font_list[book.xf_list[cell.xf_index].font_index]
            rgb = book.colour_map.get(font.colour_index)
            color = "%02X%02X%02X" % rgb if rgb and rgb != (0, 0, 0) else "-"
            if value != "E" or color != "-":
                print("C", r, c, value, color)
    for (r, c), note in sorted(sheet.cell_note_map.items()):
        print("M", r, c, hexed(note.text))
