// MuPDF's own redaction of the box save_tool's redact-one draws: mutool run redact_peer.js IN OUT
var doc = new PDFDocument(scriptArgs[0]);
var page = doc.loadPage(0);
var box = page.createAnnotation("Redact");
box.setRect([72, 68, 216, 92]);
page.applyRedactions(true);
doc.save(scriptArgs[1], "");
