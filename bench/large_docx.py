#!/usr/bin/python3
# Writes a large DOCX of one of two shapes for the DOCX timing against docx2txt (python-docx,
# Debian's python3-docx; run with Debian's interpreter):
#   paragraphs  20,000 short paragraphs of a few formatted runs, some in list and heading styles,
#               a small table every 500 paragraphs (about 7 MB of document XML)
#   tables      1,500 long paragraphs of 20-60 runs each and a table of 3-12 rows every tenth
#               paragraph, some cells merged across rows or columns (about 6 MB)
# Usage: large_docx.py paragraphs|tables OUT.docx
import random
import sys

import docx
from docx.shared import Pt, RGBColor

WORDS = ("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi "
         "rho sigma tau \u03a9\u03bc\u03ad\u03b3\u03b1 na\u00efve").split()


def phrase(low, high):
    return " ".join(random.choice(WORDS) for _ in range(random.randint(low, high)))


def format_run(run, kind):
    if kind == 1: run.bold = True
    elif kind == 2: run.italic = True
    elif kind == 3: run.font.size = Pt(random.choice([9, 11, 14]))
    elif kind == 4: run.font.color.rgb = RGBColor(0x20, 0x40, random.randint(0, 255))
    elif kind == 5: run.underline = True
    elif kind == 6: run.font.name = random.choice(["Arial", "Cambria"])


def paragraphs(document):
    styles = ["Normal", "Heading 1", "Heading 2", "Quote", "List Bullet", "List Number", "Intense Quote"]
    for i in range(20000):
        p = document.add_paragraph(style=random.choice(styles) if i % 5 == 0 else "Normal")
        for _ in range(random.randint(2, 5)):
            format_run(p.add_run(phrase(2, 8) + " "), random.randint(0, 5))
        if i % 500 == 499:
            table = document.add_table(rows=4, cols=3)
            table.style = "Table Grid"
            for row in table.rows:
                for cell in row.cells:
                    cell.text = phrase(2, 2)


def tables(document):
    for i in range(1500):
        p = document.add_paragraph()
        for _ in range(random.randint(20, 60)):
            format_run(p.add_run(phrase(1, 4) + " "), random.randint(0, 6))
        if i % 10 == 9:
            rows, cols = random.randint(3, 12), random.randint(2, 6)
            table = document.add_table(rows=rows, cols=cols)
            table.style = "Table Grid"
            for row in table.rows:
                for cell in row.cells:
                    cell.text = phrase(1, 5)
            if rows > 4 and cols > 2:
                table.cell(1, 0).merge(table.cell(2, 0))
                table.cell(3, 1).merge(table.cell(3, 2))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("paragraphs", "tables"):
        sys.exit("usage: large_docx.py paragraphs|tables OUT.docx")
    random.seed(7)
    document = docx.Document()
    {"paragraphs": paragraphs, "tables": tables}[sys.argv[1]](document)
    document.save(sys.argv[2])


if __name__ == "__main__":
    main()
