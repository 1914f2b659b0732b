// MuPDF's own redaction of what save_tool redacts: mutool run redact_peer.js IN OUT [WORD]
// Without a word, the box of redact-one; with one, every copy its search finds, as redact-word.
var doc = new PDFDocument(scriptArgs[0]);
var word = scriptArgs[2];
if (word) {
  for (var i = 0; i < doc.countPages(); ++i) {
    var page = doc.loadPage(i);
    var hits = page.search(word);
    for (var h = 0; h < hits.length; ++h) {
      for (var q = 0; q < hits[h].length; ++q) {
        var quad = hits[h][q];
        var xs = [quad[0], quad[2], quad[4], quad[6]];
        var ys = [quad[1], quad[3], quad[5], quad[7]];
        var box = page.createAnnotation("Redact");
        box.setRect([Math.min.apply(null, xs), Math.min.apply(null, ys),
                     Math.max.apply(null, xs), Math.max.apply(null, ys)]);
      }
    }
    page.applyRedactions(true);
  }
} else {
  var page = doc.loadPage(0);
  var box = page.createAnnotation("Redact");
  box.setRect([72, 68, 216, 92]);
  page.applyRedactions(true);
}
doc.save(scriptArgs[1], "");
