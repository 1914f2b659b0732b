"""Checks with pypdf that no outline item, named destination or link of a PDF leads to a page
the file does not hold, and that every name they use is defined. Prints each fault found and
exits 1 when there is one.

Usage: /usr/bin/python3 outline_targets_check.py FILE
"""

import sys

import pypdf
from pypdf.generic import ArrayObject, DictionaryObject, IndirectObject, NameObject


def main(path):
    reader = pypdf.PdfReader(path, strict=False)
    pages = {page.indirect_reference.idnum for page in reader.pages}
    root = reader.trailer["/Root"]
    faults = []

    names = {}
    if "/Names" in root and "/Dests" in root["/Names"]:
        def walk(node, depth):
            node = node.get_object()
            if depth > 64:
                return
            entries = node.get("/Names", [])
            for i in range(0, len(entries) - 1, 2):
                names[str(entries[i])] = entries[i + 1]
            for kid in node.get("/Kids", []):
                walk(kid, depth + 1)
        walk(root["/Names"]["/Dests"], 0)
    if "/Dests" in root:
        for key, value in root["/Dests"].get_object().items():
            names[key[1:]] = value

    def check(dest, where):
        if dest is None:
            return
        dest = dest.get_object() if isinstance(dest, IndirectObject) else dest
        if isinstance(dest, DictionaryObject):
            dest = dest.get("/D")
        if not isinstance(dest, ArrayObject):
            key = str(dest)[1:] if isinstance(dest, NameObject) else str(dest)
            if key not in names:
                faults.append(f"{where}: names {key!r}, which is not defined")
                return
            check(names[key], f"{where} through {key!r}")
            return
        if len(dest) == 0:
            return
        target = dest[0]
        if not isinstance(target, IndirectObject) or target.idnum not in pages:
            faults.append(f"{where}: leads to {target!r}, which is no page of the file")

    def destination_of(holder):
        if "/Dest" in holder:
            return holder["/Dest"]
        action = holder.get("/A")
        if action is not None:
            action = action.get_object()
            if action.get("/S") == "/GoTo":
                return action.get("/D")
        return None

    for name, value in list(names.items()):
        check(value, f"named destination {name!r}")

    if "/Outlines" in root:
        seen = set()

        def items(item, depth):
            while item is not None and depth < 64:
                if isinstance(item, IndirectObject):
                    if item.idnum in seen:
                        return
                    seen.add(item.idnum)
                node = item.get_object()
                check(destination_of(node), f"outline item {node.get('/Title')!r}")
                items(node.get("/First"), depth + 1)
                item = node.get("/Next")

        items(root["/Outlines"].get_object().get("/First"), 0)

    for number, page in enumerate(reader.pages, 1):
        for annot in page.get("/Annots", []) or []:
            annot = annot.get_object()
            if annot.get("/Subtype") == "/Link":
                check(destination_of(annot), f"link on page {number}")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
