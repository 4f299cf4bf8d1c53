#!/usr/bin/env python3
"""Writes the libFuzzer dictionaries of the document readers.

fuzz/problem_document.dict: the element and attribute names a problem document uses, as they
stand in the bundled examples and as the readers in src/ ask for them, so that a mutation can
put a real name where the reader looks for one. fuzz/review_data.dict: the same for review data.

Run from the repository's root after readers learn new names:  scripts/make-fuzz-dict.py
"""
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
NAME = r"[A-Za-z_][A-Za-z0-9_]*"

# Calls through which the readers ask for an attribute or test an element's name.
ATTRIBUTE_CALL = re.compile(
    r"(?:getAttribute|getAttributeIgnoreCase|hasAttribute|Attr[A-Za-z]*|Read[A-Za-z]*)\([^()]*?"
    r"(?:\(|, *)?(?:QStringLiteral\()?u?\"(" + NAME + r")\"")
ELEMENT_CALL = re.compile(r"(?:nameIs|createElement|firstChildElement|childElements?)\((?:QStringLiteral\()?u?\"(" + NAME + r")\"")
REGISTERED_KIND = re.compile(r"registerKind<[^>]*>\((?:QStringLiteral\()?u?\"(" + NAME + r")\"")


def words_in_xml(paths):
    elements, attributes = set(), set()
    for path in paths:
        text = path.read_text(encoding="utf-8", errors="replace")
        elements.update(re.findall(r"</?(" + NAME + r")", text))
        attributes.update(re.findall(r"\s(" + NAME + r")\s*=\s*\"", text))
    return elements, attributes


def words_in_sources(folders):
    elements, attributes = set(), set()
    for folder in folders:
        for path in sorted((ROOT / "src" / folder).rglob("*.cpp")):
            text = path.read_text(encoding="utf-8", errors="replace")
            attributes.update(ATTRIBUTE_CALL.findall(text))
            elements.update(ELEMENT_CALL.findall(text))
            elements.update(REGISTERED_KIND.findall(text))
    return elements, attributes


def write(path, title, elements, attributes, extra):
    lines = [f"# {title}", "# Made by scripts/make-fuzz-dict.py; edit that script, not this file."]
    for e in sorted(elements):
        lines.append(f'"<{e}"')
        lines.append(f'"</{e}>"')
    for a in sorted(attributes - {""}):
        lines.append(f'" {a}=\\""')
    lines += extra
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(f"{path.relative_to(ROOT)}: {len(elements)} elements, {len(attributes)} attributes")


def main():
    documents = [p for p in sorted((ROOT / "examples").glob("*.xml")) if p.name not in ("assignment.xml", "test.xml")]
    documents += sorted((ROOT / "tests" / "data" / "problem").glob("*.xml"))
    xml_elements, xml_attributes = words_in_xml(documents)
    src_elements, src_attributes = words_in_sources(
        ["problem", "objects", "graphobjects", "figures", "richtext", "expr", "graph"])
    common = ['"<rir>"', '"</rir>"', '"/>"', '"<![CDATA["', '"]]>"', '"~"', '"&amp;"', '"&lt;"',
              '"<?xml version=\\"1.0\\"?>"', '"yes"', '"true"', '"1"', '"0"', '"-1"', '"1e308"',
              '"@DIV{"', '"@SQRT{"', '";"', '"}"', '"$00FF00FF"', '"clRed"']
    write(ROOT / "fuzz" / "problem_document.dict", "Names of the problem document, for the document readers",
          xml_elements | src_elements, xml_attributes | src_attributes, common)

    review_elements, review_attributes = words_in_sources(["problem"])
    reviewed = re.compile(r"review|socrat|Review|Socrat")
    for path in sorted((ROOT / "src").rglob("*.cpp")):
        if reviewed.search(path.name):
            text = path.read_text(encoding="utf-8", errors="replace")
            review_attributes.update(ATTRIBUTE_CALL.findall(text))
            review_elements.update(ELEMENT_CALL.findall(text))
    # The names review data are written with, as the writers spell them.
    written = re.compile(r"(?:createElement|setAttribute|appendElement|addElement)\((?:QStringLiteral\()?u?\"(" + NAME + r")\"")
    for path in sorted((ROOT / "src").rglob("*.cpp")):
        text = path.read_text(encoding="utf-8", errors="replace")
        if "ReviewData" in text or "SaveReview" in text:
            review_elements.update(written.findall(text))
    write(ROOT / "fuzz" / "review_data.dict", "Names of review data, for the review-data readers",
          review_elements, review_attributes, common)


if __name__ == "__main__":
    main()
