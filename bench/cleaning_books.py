#!/usr/bin/env python3
"""Generated plain-text books for the cleaning benchmarks and for comparing two builds' cleaning.

    cleaning_books.py book LANGUAGE MEGABYTES OUT.txt [SEED]
    cleaning_books.py settings OUT.vqzLoomwork [TARGET [LANGUAGE]]

`book` writes an ebook of about MEGABYTES million characters (UTF-8 with a byte-order mark) in
English, French or Chinese: a header and start marker, a contents block with tab-numbered lines,
chapters, hard-wrapped paragraphs with dialogue, note markers of every kind the cleaning knows
("[12]", "{3}", "[p.4]", "[FN#5]", "[Endnote: 6]", their Chinese forms), footnote and illustration
blocks, running headers that repeat, star lines and double asterisks, italics, tags, lenticular
brackets, ampersands and hand pointers, odd spaces and dashes, garbled tokens, then the end marker
and a licence. Seed 0 (the default) gives an ordinary book; any other seed draws its own rate for
each feature, so different seeds stress different steps.

`settings` writes a settings file with every check box on and the radio buttons at their designed
defaults, read from corpus/OptionTable.cpp; TARGET is the target character system's index
(0 English, 1 Latin, 2 Chinese, 3 Japanese) and LANGUAGE the ebook language's (0 all supported).
"""
import os
import random
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

ENGLISH = ("the and of a to in was he that it his her with as had for she not at but be on they "
           "said which him you from all were would there been morning letter garden window family "
           "neighbourhood fortune indeed well however house day now café naïve so Mr. Elizabeth "
           "carriage evening sister ball gentleman").split()
FRENCH = ("le la les de des et un une il elle était avait dans que qui pour pas sur mais avec son "
          "sa ses au aux du par ce cette plus comme tout mousquetaire cardinal épée château "
          "Tréville d'Artagnan Athos Porthos Aramis reine honneur cœur déjà là où à été").split()
CHAPTER_WORDS = {"english": ["CHAPTER", "Chapter"], "french": ["CHAPITRE", "Chapitre"]}
ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII", "XIII", "XIV",
         "XV", "XVI", "XVII", "XVIII", "XIX", "XX"]
CJK_NUMBERS = "一二三四五六七八九十"


# Rates per word, sentence or paragraph of an ordinary ebook.
TYPICAL = {"note": 0.005, "brace": 0.001, "page": 0.001, "fn": 0.0005, "endnote": 0.0005,
           "dialogue": 0.3, "asterisks": 0.0005, "italics": 0.02, "tag": 0.001, "bracket": 0.001,
           "amp": 0.002, "pointer": 0.0002, "space": 0.005, "dash": 0.01, "garble": 0.0005,
           "hyphen": 0.05, "misdecoded": 0.0002, "star_line": 0.01, "footnote": 0.02,
           "illustration": 0.01, "repeat": 0.05, "tab_line": 0.005, "surrogate": 0.0002,
           "blank": 0.02}


def roman(n):
    return ROMAN[(n - 1) % len(ROMAN)] + ("" if n <= len(ROMAN) else str(n))


def cjk_number(n):
    if n <= 10:
        return CJK_NUMBERS[n - 1]
    tens, units = divmod(n, 10)
    return (CJK_NUMBERS[tens - 1] if tens > 1 else "") + "十" + (CJK_NUMBERS[units - 1] if units else "")


class Book:
    def __init__(self, language, seed):
        self.language = language
        self.r = random.Random(seed)
        r = self.r
        # How often each feature appears: seed 0 is an ordinary book, every other seed draws its
        # own mixture, some features absent and some far more frequent than in any real book.
        self.rate = dict(TYPICAL) if seed == 0 else {
            name: r.choice([0, 0.001, 0.01, 0.05, 0.2]) for name in TYPICAL}
        self.wrap = 72 if seed == 0 else r.choice([0, 60, 72])  # 0: one paragraph a line
        self.headers = [self.words(5).upper() for _ in range(3)]

    def word(self):
        r = self.r
        if self.language == "chinese":
            return "".join(chr(0x4E00 + r.randrange(0x51A5)) for _ in range(r.randint(1, 4)))
        return r.choice(ENGLISH if self.language == "english" else FRENCH)

    def words(self, n):
        sep = "" if self.language == "chinese" else " "
        return sep.join(self.word() for _ in range(n))

    def chance(self, name):
        return self.r.random() < self.rate[name]

    def sentence(self):
        r = self.r
        chinese = self.language == "chinese"
        parts = []
        for _ in range(r.randint(4, 14)):
            w = self.word()
            if self.chance("italics"):
                w = "_" + w + "_"
            if self.chance("tag"):
                w = r.choice(["<i>", "<b>", "<p>", "</p>", "<P>", "<p/>", "<p class=\"x\">",
                              "<P style='a'>", "<br/>", "<span lang=\"fr\">"]) + w
            if self.chance("bracket"):
                w = "\u3010" + w + r.choice(["\u3011", ""])
            if self.chance("amp"):
                w += r.choice([" &amp; ", " & ", "&AMP;"])
            if self.chance("pointer"):
                w += " --&gt; "
            if self.chance("dash"):
                w += r.choice(["\u2014", "--", "\u2013", "\u2015\u2015", "-"])
            if self.chance("space"):
                w += r.choice(["\u00A0", "\u3000", "\u2009", "  ", "   ", "\t"])
            if self.chance("garble"):
                w += r.choice(["\u00BB", "\u00AB", "^", "\u00AE"])
            if self.chance("misdecoded"):
                w = "\u00A1\u00B0" + w + r.choice(["\u00A1\u00B1", "\u00A1\u00AF", "\u00A1\u00AA"])
            if self.chance("asterisks"):
                w += "*" * r.randint(2, 7)
            if self.chance("surrogate"):
                w += r.choice(["\U0001F600", "\U00020000", "\uD800"[:0]])
            parts.append(w)
            if self.chance("note"):
                parts[-1] += "[%d]" % r.randint(0, 1200)
            if self.chance("brace"):
                parts[-1] += "{%d}" % r.randint(1, 999)
            if self.chance("page"):
                parts[-1] += "[p.%d]" % r.randint(1, 999)
            if self.chance("fn"):
                parts[-1] += "[FN#%d]" % r.randint(1, 999)
            if self.chance("endnote"):
                parts[-1] += r.choice(["[Endnote: %d]", "[尾注：%d]", "[[%d]]", "[1%d]", "[%d]]"]) % r.randint(1, 999)
        end = r.choice(["。", "！", "？", "，"]) if chinese else r.choice([".", ".", "!", "?", ";", ","])
        text = ("" if chinese else " ").join(parts) + end
        if self.chance("dialogue"):
            q = r.choice([("\u201C", "\u201D"), ('"', '"'), ("\u2018", "\u2019"), ("«\u00A0", "\u00A0»"),
                          ("\u300C", "\u300D"), ("\u300E", "\u300F"), ("`", "'"), ("--", "")])
            text = q[0] + text + q[1] + ("" if chinese else " ") + self.words(r.randint(1, 4)) + end
        return text

    def paragraph(self):
        r = self.r
        sep = "" if self.language == "chinese" else " "
        text = sep.join(self.sentence() for _ in range(r.randint(1, 6)))
        if not self.wrap:
            return [text]
        lines, line = [], ""
        for w in text.split(" ") if sep else [text[i:i + 30] for i in range(0, len(text), 30)]:
            if line and len(line) + len(w) > self.wrap:
                if self.chance("hyphen") and sep:
                    lines.append(line + sep + w[: len(w) // 2] + "-")
                    line = w[len(w) // 2:]
                    continue
                lines.append(line)
                line = w
            else:
                line = (line + sep + w) if line else w
        if line:
            lines.append(line)
        return lines

    def heading(self, n):
        r = self.r
        if self.language == "chinese":
            return r.choice(["", "\u3000\u3000"]) + "第" + cjk_number(n) + "章\u3000" + self.words(2)
        word = r.choice(CHAPTER_WORDS[self.language])
        return word + " " + r.choice([roman(n), str(n)]) + r.choice([".", "", ". " + self.words(3).upper()])

    def furniture(self):
        r = self.r
        chinese = self.language == "chinese"
        out = []
        if self.chance("footnote"):
            out.append("")
            if chinese:
                out.append("[註釋%d：" % r.randint(1, 99) + self.words(5))
            else:
                out.append("[Footnote %d: " % r.randint(1, 99) + self.words(8))
            for _ in range(r.randint(0, 3)):
                out.append(self.words(8))
            out[-1] += r.choice(["]", "]", ""])
        if self.chance("illustration"):
            out += ["", r.choice(["[Illustration: ", "[Illustration]", "[插圖："]) + self.words(4) + "]"]
        if self.chance("star_line"):
            out += ["", r.choice(["*       *       *       *       *", "* * *", "***", "＊＊＊", "  *  *  "]), ""]
        if self.chance("repeat"):
            out.append(r.choice(self.headers) + " " + str(r.randint(1, 400)))
        if self.chance("tab_line"):
            out.append(self.words(3) + "\t" * r.randint(1, 3) + r.choice([str(r.randint(1, 500)), roman(r.randint(1, 20)), "xii.", "IV", "12a"]))
        if self.chance("blank"):
            out += [""] * r.randint(1, 5)
        return out

    def write(self, units):
        r = self.r
        chinese = self.language == "chinese"
        lines = ["The Project Gutenberg EBook of " + self.words(3), "", "Title: " + self.words(4), "",
                 r.choice(["*** START OF THE PROJECT GUTENBERG EBOOK ", "*** START OF THIS PROJECT GUTENBERG EBOOK "]) + self.words(3).upper() + " ***",
                 "", "", r.choice(["CONTENTS", "Contents", "Table des matières", "目錄"]), ""]
        chapters = max(3, units // r.choice([20000, 60000, 200000]))
        titles = [self.words(3).upper() for _ in range(chapters)]
        for n in range(1, min(chapters, 60) + 1):
            lines.append(r.choice(["", "   ", "\u3000"]) + self.heading(n).strip() + r.choice(["\t" + str(n * 7), "  " + str(n * 7), "", "\t\t" + roman(n)]))
        lines += ["", "", "[Transcriber's Note: " + self.words(6) + "]", ""]
        size = sum(len(l) + 2 for l in lines)
        per_chapter = max(1, units // chapters)
        n = 0
        while size < units:
            n += 1
            block = ["", "", self.heading(n), "", titles[(n - 1) % chapters], ""]
            if self.chance("tab_line"):
                block.insert(3, "BOOK " + roman(n))
            chapter_size = 0
            while chapter_size < per_chapter and size + chapter_size < units:
                para = self.paragraph() + self.furniture()
                if not chinese and r.random() < 0.3:
                    para = ["    " + para[0]] + para[1:] if para else para
                para.append("")
                block += para
                chapter_size += sum(len(l) + 2 for l in para)
            lines += block
            size += chapter_size + 20
        lines += ["", r.choice(["*** END OF THE PROJECT GUTENBERG EBOOK ", "End of Project Gutenberg's ", "End of the Project Gutenberg EBook of "]) + self.words(3) + " ***",
                  "", "Licence " + self.words(30)]
        return "\r\n".join(lines) + "\r\n"


def write_settings(out, target, language):
    source = open(os.path.join(TOP, "corpus", "OptionTable.cpp"), encoding="utf-8").read()
    names = []
    for kind, name, rest in re.findall(r'\b(Check|Radio)\("(\w+)",\s*"(?:[^"\\]|\\.)*",\s*(\w+)', source):
        if kind == "Check" or rest == "true":
            names.append(name)
    lines = ["combobox1=%d" % target, "combobox2=%d" % language] + names
    with open(out, "wb") as f:
        f.write(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))


def main():
    args = sys.argv[1:]
    if len(args) >= 4 and args[0] == "book":
        language, megas, out = args[1], float(args[2]), args[3]
        seed = int(args[4]) if len(args) > 4 else 0
        if language not in ("english", "french", "chinese"):
            sys.exit("language: english, french or chinese")
        text = Book(language, seed).write(int(megas * (1 << 20)))
        with open(out, "wb") as f:
            f.write(b"\xef\xbb\xbf" + text.encode("utf-8", "surrogatepass"))
    elif len(args) >= 2 and args[0] == "settings":
        write_settings(args[1], int(args[2]) if len(args) > 2 else 0, int(args[3]) if len(args) > 3 else 0)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
