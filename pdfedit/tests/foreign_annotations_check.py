"""Annotations as other programs write them, and a check with pikepdf that a file keeps them.

Usage:
  /usr/bin/python3 foreign_annotations_check.py make IN OUT
      Puts on the first page of IN, as another reader would: a note with an appearance stream,
      print flag, dates, subject, icon and pop-up; a reply with /RT; a review-state reply; a
      rich-text note; a FreeText answering the note; a link with a colour. Writes OUT.
  /usr/bin/python3 foreign_annotations_check.py same BEFORE AFTER [TAKEN...]
      Exits 1, printing what differs, unless every annotation of BEFORE whose /NM is not among
      TAKEN is on the same page of AFTER with every key and value equal (streams byte for
      byte; a reference to a page or annotation must lead to the same page or annotation).
  /usr/bin/python3 foreign_annotations_check.py diff BEFORE AFTER
      Prints, one line each and sorted, what AFTER changed of BEFORE's annotations, by /NM:
      "NAME changed /K..." (keys whose value differs, is new or went), "NAME gone", and for
      each annotation AFTER added "new /Subtype IRT=NAME" (the name of the one it answers).
"""

import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, Stream, String

def make(source, target):
    pdf = pikepdf.open(source)
    page = pdf.pages[0].obj

    def stream(text):
        s = Stream(pdf, text.encode())
        s.Type = Name.XObject
        s.Subtype = Name.Form
        s.BBox = Array([0, 0, 24, 24])
        return s

    def annot(**keys):
        d = Dictionary(Type=Name.Annot, **keys)
        d.P = page
        return pdf.make_indirect(d)

    note = annot(Subtype=Name.Text, Rect=Array([300, 600, 324, 624]), Contents=String("Foreign"),
                 NM=String("foreign-note-1"), Name=Name.Note, Open=True, F=4,
                 T=String("Counsel"), M=String("D:20240301100000+01'00'"),
                 CreationDate=String("D:20240301095900+01'00'"), Subj=String("Sticky Note"),
                 C=Array([0.2, 0.6, 1]),
                 AP=Dictionary(N=stream("0 0 1 rg 0 0 24 24 re f")))
    popup = annot(Subtype=Name.Popup, Rect=Array([330, 500, 530, 620]), Open=False, F=28,
                  Parent=note)
    note.Popup = popup
    reply = annot(Subtype=Name.Text, Rect=Array([300, 600, 324, 624]), Contents=String("Reply"),
                  NM=String("foreign-reply-1"), IRT=note, RT=Name.R, F=28, Name=Name.Comment,
                  T=String("Other side"), M=String("D:20240302093000Z"),
                  AP=Dictionary(N=stream("1 0 0 rg 0 0 24 24 re f")))
    state = annot(Subtype=Name.Text, Rect=Array([300, 600, 324, 624]),
                  Contents=String("Accepted set by Other side"), NM=String("foreign-state-1"),
                  IRT=note, State=String("Accepted"), StateModel=String("Review"), F=30,
                  T=String("Other side"), M=String("D:20240302093100Z"))
    rich = annot(Subtype=Name.Text, Rect=Array([100, 600, 124, 624]), Contents=String("Rich"),
                 NM=String("foreign-rich-1"),
                 RC=String('<body xmlns="http://www.w3.org/1999/xhtml"><p><b>Rich</b></p></body>'))
    answer = annot(Subtype=Name.FreeText, Rect=Array([100, 400, 300, 440]),
                   Contents=String("Answer"), NM=String("foreign-freetext-1"), IRT=note,
                   DA=String("0 g /Helv 10 Tf"))
    link = annot(Subtype=Name.Link, Rect=Array([72, 72, 200, 90]), Border=Array([0, 0, 0]),
                 C=Array([1, 0, 0]), H=Name.I,
                 A=Dictionary(S=Name.URI, URI=String("https://example.com/")))
    annots = page.get("/Annots", Array())
    for item in [note, popup, reply, state, rich, answer, link]:
        annots.append(item)
    page.Annots = annots
    pdf.save(target)


def canonical(obj, pages, annots, depth=0, seen=None):
    seen = set() if seen is None else seen
    if depth > 32:
        return "deep"
    if depth > 0 and isinstance(obj, (Dictionary, Stream)) and obj.is_indirect:
        key = obj.objgen
        if key in pages:
            return ("page", pages[key])
        if key in annots:
            return ("annot", annots[key])
        if key in seen:
            return ("seen",)
        seen = seen | {key}
    if isinstance(obj, Stream):
        return ("stream", canonical(Dictionary(obj.stream_dict), pages, annots, depth + 1, seen),
                bytes(obj.read_raw_bytes()))
    if isinstance(obj, Dictionary):
        return ("dict", tuple(sorted((k, canonical(v, pages, annots, depth + 1, seen))
                                     for k, v in obj.items())))
    if isinstance(obj, Array):
        return ("array", tuple(canonical(v, pages, annots, depth + 1, seen) for v in obj))
    if isinstance(obj, String):
        return ("string", bytes(obj))
    return ("value", repr(obj))


def name_of(annot, page, position):
    nm = annot.get("/NM")
    return str(nm) if nm is not None else "%s@%d:%d" % (annot.get("/Subtype"), page, position)


def annotations(pdf):
    pages = {page.obj.objgen: i for i, page in enumerate(pdf.pages)}
    names = {}
    for i, page in enumerate(pdf.pages):
        for j, annot in enumerate(page.obj.get("/Annots", Array())):
            if annot.is_indirect:
                names[annot.objgen] = name_of(annot, i, j)
    result = []
    for i, page in enumerate(pdf.pages):
        for j, annot in enumerate(page.obj.get("/Annots", Array())):
            result.append((i, name_of(annot, i, j), canonical(annot, pages, names)))
    return result


def same(before_path, after_path, taken):
    before = annotations(pikepdf.open(before_path))
    after = annotations(pikepdf.open(after_path))
    faults = []
    kept = 0
    for page, name, form in before:
        if name in taken:
            continue
        kept += 1
        if (page, name, form) not in after:
            near = [f for p, n, f in after if n == name]
            faults.append("page %d: %s changed or missing\n  before %r\n  after  %r"
                          % (page + 1, name, form, near[:1]))
    print("%d annotations compared" % kept)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def diff(before_path, after_path):
    def by_name(pdf):
        # An annotation without /NM is known by its kind and how many of its kind without a
        # name come before it on its page, so that one going does not rename the rest.
        pages = {page.obj.objgen: i for i, page in enumerate(pdf.pages)}
        names = {}
        found = {}
        for i, page in enumerate(pdf.pages):
            unnamed = {}
            for annot in page.obj.get("/Annots", Array()):
                nm = annot.get("/NM")
                if nm is None:
                    kind = str(annot.get("/Subtype"))
                    unnamed[kind] = unnamed.get(kind, 0) + 1
                    name = "%s#%d@%d" % (kind, unnamed[kind], i)
                else:
                    name = str(nm)
                if annot.is_indirect:
                    names[annot.objgen] = name
                found[name] = annot
        return {name: (annot, pages, names) for name, annot in found.items()}

    before = by_name(pikepdf.open(before_path))
    after = by_name(pikepdf.open(after_path))
    lines = []
    for name, (annot, pages, names) in before.items():
        if name not in after:
            lines.append("%s gone" % name)
            continue
        other, other_pages, other_names = after[name]
        keys = set(annot.keys()) | set(other.keys())
        changed = sorted(k for k in keys
                         if k not in annot or k not in other
                         or canonical(annot[k], pages, names, 1)
                         != canonical(other[k], other_pages, other_names, 1))
        if changed:
            lines.append("%s changed %s" % (name, " ".join(changed)))
    for name, (annot, pages, names) in after.items():
        if name in before:
            continue
        irt = annot.get("/IRT")
        target = names.get(irt.objgen, "?") if irt is not None and irt.is_indirect else "-"
        lines.append("new %s IRT=%s" % (annot.get("/Subtype"), target))
    for line in sorted(lines):
        print(line)
    return 0


def hold(path, gone):
    pdf = pikepdf.open(path)
    faults = []
    names = {}
    for i, page in enumerate(pdf.pages):
        annots = list(page.obj.get("/Annots", Array()))
        here = {a.objgen for a in annots if a.is_indirect}
        for j, annot in enumerate(annots):
            nm = annot.get("/NM")
            if nm is not None:
                if str(nm) in names:
                    faults.append("%s on page %d and page %d" % (nm, names[str(nm)], i + 1))
                names[str(nm)] = i + 1
            irt = annot.get("/IRT")
            if irt is not None and (not irt.is_indirect or irt.objgen not in here):
                faults.append("%s on page %d answers one not on it" % (name_of(annot, i, j), i + 1))
    for obj in pdf.objects:
        if isinstance(obj, Dictionary) and str(obj.get("/NM", "")) in gone:
            faults.append("%s is still in the file" % obj.get("/NM"))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if sys.argv[1] == "hold":
        sys.exit(hold(sys.argv[2], set(sys.argv[3:])))
    if sys.argv[1] == "diff":
        sys.exit(diff(sys.argv[2], sys.argv[3]))
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
        sys.exit(0)
    sys.exit(same(sys.argv[2], sys.argv[3], set(sys.argv[4:])))
