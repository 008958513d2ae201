#!/usr/bin/python3
"""Builds the Office fixtures through the UNO bridge of a running headless LibreOffice.

scripts/make-office-fixtures starts the office and calls this script; run alone it needs an
office already listening on the named pipe. Each document is built once in memory and then
stored in every format it is wanted in, so the plain and the password-protected files hold the
same content. Document properties carry fixed dates, so that a rerun changes as little as the
office allows.

Usage: office_fixtures.py --pipe NAME --out FOLDER
"""
import argparse
import os
import sys
import tempfile
import time

import uno
from com.sun.star.beans import NamedValue, PropertyValue
from com.sun.star.text.ControlCharacter import PARAGRAPH_BREAK
from com.sun.star.util import DateTime

# The format's documented default password, used for packages saved without
# a user password; readers try it first.
DEFAULT_PASSWORD = "VelvetSweatshop"

NON_ASCII_LINE = "Café — naïve — Ελληνικά — 中文"

ENCRYPTED = [
    # (file, source document, filter, password)
    ("encrypted-default.docx", "writer", "MS Word 2007 XML", DEFAULT_PASSWORD),
    ("encrypted-default.pptx", "impress", "Impress MS PowerPoint 2007 XML", DEFAULT_PASSWORD),
    ("encrypted-secret.docx", "writer", "MS Word 2007 XML", "secret"),
    ("encrypted.doc", "writer", "MS Word 97", "secret"),
]

PLAIN = [
    ("sample.doc", "writer", "MS Word 97"),
    ("sample.docx", "writer", "MS Word 2007 XML"),
    ("sample.rtf", "writer", "Rich Text Format"),
    ("sample.ppt", "impress", "MS PowerPoint 97"),
    ("sample.pptx", "impress", "Impress MS PowerPoint 2007 XML"),
    ("sample.xls", "calc", "MS Excel 97"),
    ("sample.xlsx", "calc", "Calc MS Excel 2007 XML"),
]


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(pipe, timeout=60.0):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + timeout
    while True:
        try:
            return resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
        except Exception:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.5)


TITLES = {"writer": "A small sample document", "impress": "A small sample presentation", "calc": "A small list sheet"}


def fixed_properties(doc, title):
    """The last step of building: fixed dates and names, and the document marked unmodified, so
    that saving it does not stamp the current time and user into it."""
    when = DateTime()
    when.Year, when.Month, when.Day, when.Hours, when.Minutes = 2026, 1, 2, 10, 30
    props = doc.DocumentProperties
    props.Title = title
    props.Author = "Quorlin fixtures"
    props.ModifiedBy = "Quorlin fixtures"
    props.CreationDate = when
    props.ModificationDate = when
    doc.setModified(False)


def build_writer(desktop):
    doc = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, (prop("Hidden", True),))
    text = doc.Text
    cursor = text.createTextCursor()

    def paragraph(content, style="Default Paragraph Style", numbering=None):
        cursor.ParaStyleName = style
        if numbering:
            cursor.NumberingStyleName = numbering
        else:
            cursor.setPropertyToDefault("NumberingStyleName")
        text.insertString(cursor, content, False)
        text.insertControlCharacter(cursor, PARAGRAPH_BREAK, False)

    paragraph("A Small Sample Document", "Heading 1")
    cursor.ParaStyleName = "Default Paragraph Style"
    text.insertString(cursor, "This document is a test fixture for the converters. It has a heading, "
                      "a few paragraphs, a bulleted list, a table and a footnote", False)
    footnote = doc.createInstance("com.sun.star.text.Footnote")
    text.insertTextContent(cursor, footnote, False)
    footnote.setString("The footnote explains where the sample comes from.")
    text.insertString(cursor, ".", False)
    text.insertControlCharacter(cursor, PARAGRAPH_BREAK, False)
    paragraph("Corpus linguists collect many texts. Each one is converted to plain text, cleaned "
              "and saved into a folder with the others.")
    paragraph("The list below names three kinds of input:")
    for item in ("Word processor documents", "Slide presentations", "Spreadsheet lists of files"):
        paragraph(item, "List 1", "List 1")
    paragraph("The table gives a few figures.")

    table = doc.createInstance("com.sun.star.text.TextTable")
    table.initialize(3, 3)
    text.insertTextContent(cursor, table, False)
    rows = [("Kind", "Files", "Words"), ("Letters", "12", "4,310"), ("Reports", "3", "18,250")]
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            table.getCellByName("ABC"[c] + str(r + 1)).setString(value)

    paragraph(NON_ASCII_LINE)
    # The cursor leaves an empty paragraph behind the last break; fill it with the closing line.
    cursor.ParaStyleName = "Default Paragraph Style"
    text.insertString(cursor, "The end of the sample.", False)
    return doc


def build_impress(desktop):
    doc = desktop.loadComponentFromURL("private:factory/simpress", "_blank", 0, (prop("Hidden", True),))
    pages = doc.DrawPages
    if pages.Count < 2:
        pages.insertNewByIndex(0)
    slides = [
        ("First Slide", "Text boxes hold the body of a slide.\nThis one has two lines."),
        ("Second Slide", NON_ASCII_LINE),
    ]
    for index, (title, body) in enumerate(slides):
        page = pages.getByIndex(index)
        page.Layout = 19  # title only
        for i in range(page.Count):
            shape = page.getByIndex(i)
            if shape.ShapeType == "com.sun.star.presentation.TitleTextShape":
                shape.setString(title)
        box = doc.createInstance("com.sun.star.drawing.TextShape")
        position = uno.createUnoStruct("com.sun.star.awt.Point")
        position.X, position.Y = 2000, 5000
        size = uno.createUnoStruct("com.sun.star.awt.Size")
        size.Width, size.Height = 20000, 4000
        page.add(box)
        box.Position = position
        box.Size = size
        box.setString(body)
    return doc


def build_calc(desktop):
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
    sheet = doc.Sheets.getByIndex(0)
    sheet.Name = "Files"
    rows = [
        ("File", "Category", "Words"),
        ("letters/2019-03-anna.txt", "Letters", 412),
        ("reports/annual.docx", "Reports", 18250),
        ("https://example.org/news/1", "Web", 980),
        ("notes/café.rtf", "Notes", 57),
    ]
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            cell = sheet.getCellByPosition(c, r)
            if isinstance(value, str):
                cell.String = value
            else:
                cell.Value = value
    return doc


def named(name, value):
    v = NamedValue()
    v.Name = name
    v.Value = value
    return v


def store(doc, path, filter_name, password=None):
    args = [prop("FilterName", filter_name), prop("Overwrite", True)]
    if password is not None and "2007 XML" in filter_name:
        # The OOXML filters encrypt only when handed the password as encryption data, and this
        # office version writes the package only with a named crypto type ("Standard": AES-128
        # with SHA-1). The sequence must keep its element type through the bridge, hence uno.Any
        # and uno.invoke.
        data = (named("OOXPassword", password), named("CryptoType", "Standard"))
        args.append(prop("EncryptionData", uno.Any("[]com.sun.star.beans.NamedValue", data)))
    elif password is not None:
        args.append(prop("Password", password))
    uno.invoke(doc, "storeToURL", (uno.systemPathToFileUrl(path), tuple(args)))
    print(f"{os.path.basename(path)}: {os.path.getsize(path)} bytes")


def without_previews(ctx):
    """The binary formats would carry a preview picture (a 512x288 bitmap of the first slide,
    about 440 KB, in a presentation's summary information); switch previews off in the
    throw-away profile."""
    provider = ctx.ServiceManager.createInstanceWithContext("com.sun.star.configuration.ConfigurationProvider", ctx)
    settings = [
        ("/org.openoffice.Office.Common/Save/Document", "GenerateThumbnail"),
        ("/org.openoffice.Office.Common/Filter/Microsoft/Export", "EnablePowerPointPreview"),
        ("/org.openoffice.Office.Common/Filter/Microsoft/Export", "EnableExcelPreview"),
    ]
    for path, name in settings:
        access = provider.createInstanceWithArguments("com.sun.star.configuration.ConfigurationUpdateAccess",
                                                      (prop("nodepath", path),))
        access.setPropertyValue(name, False)
        access.commitChanges()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pipe", required=True)
    parser.add_argument("--out", required=True)
    options = parser.parse_args()
    out = os.path.abspath(options.out)
    os.makedirs(out, exist_ok=True)

    ctx = connect(options.pipe)
    without_previews(ctx)
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    try:
        docs = {"writer": build_writer(desktop), "impress": build_impress(desktop), "calc": build_calc(desktop)}
        for source, doc in docs.items():
            fixed_properties(doc, TITLES[source])
        # The first save of a new document lacks the statistics (pages, words) that later saves
        # write; a throw-away save first makes the plain and the encrypted files agree.
        with tempfile.TemporaryDirectory() as scratch:
            for name, source, filter_name in PLAIN:
                uno.invoke(docs[source], "storeToURL",
                           (uno.systemPathToFileUrl(os.path.join(scratch, name)), (prop("FilterName", filter_name),)))
        for name, source, filter_name in PLAIN:
            store(docs[source], os.path.join(out, name), filter_name)
        for name, source, filter_name, password in ENCRYPTED:
            store(docs[source], os.path.join(out, name), filter_name, password)
        for doc in docs.values():
            doc.close(True)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes down with the office
    return 0


if __name__ == "__main__":
    sys.exit(main())
