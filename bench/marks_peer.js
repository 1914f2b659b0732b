// mutool run bench/marks_peer.js IN OUT
// MuPDF's own editor doing what marks_tool save-marks does: 1,000 marks, two on each page (or
// spread over the pages there are), made as annotations of the same kinds with MuPDF's own
// appearances, the words under each replaced word redacted (text only), one compressed file.

var MARKS = 1000;

var doc = new PDFDocument(scriptArgs[0]);
var pages = doc.countPages();

// A 16 by 16 picture shared by every picture mark, as marks_tool's is.
function pictureObject() {
  var pixels = new Buffer();
  for (var i = 0; i < 16 * 16; ++i) {
    pixels.writeByte(i & 255);
    pixels.writeByte(80);
    pixels.writeByte(200);
  }
  var info = doc.newDictionary();
  info.put("Type", doc.newName("XObject"));
  info.put("Subtype", doc.newName("Image"));
  info.put("Width", 16);
  info.put("Height", 16);
  info.put("ColorSpace", doc.newName("DeviceRGB"));
  info.put("BitsPerComponent", 8);
  return doc.addStream(pixels, info);
}
var picture = pictureObject();

// Annotation rectangles are in MuPDF's page space, y down from the top; the marks' places are
// PDF points, y up.
function area(height, x, y, w, h) {
  return [x, height - (y + h), x + w, height - y];
}

function addMark(page, height, i, x, y) {
  var a;
  switch (i % 8) {
    case 0:
      a = page.createAnnotation("FreeText");
      a.setRect(area(height, x, y, 160, 16));
      a.setContents("Reviewed by counsel on " + i);
      a.setDefaultAppearance("Helv", 11, [0, 0, 0]);
      a.setQuadding(1);
      break;
    case 1:
      a = page.createAnnotation("Highlight");
      var r = area(height, x, y, 140, 14);
      a.setQuadPoints([[r[0], r[1], r[2], r[1], r[0], r[3], r[2], r[3]]]);
      a.setColor([1, 1, 0]);
      a.setOpacity(0.4);
      break;
    case 2:
      a = page.createAnnotation("Ink");
      var wave = [[0, 0], [10, 12], [20, 3], [30, 15], [40, 0]];
      a.setInkList([wave.map(function (p) { return [x + p[0], height - (y + p[1])]; })]);
      a.setColor([0, 0, 1]);
      a.setBorder(1.5);
      break;
    case 3:
      var shape = Math.floor(i / 8) % 5;
      var box = area(height, x, y, 60, 30);
      if (shape == 2 || shape == 3) {
        a = page.createAnnotation("Line");
        a.setLine([x, height - y], [x + 60, height - (y + 30)]);
        if (shape == 3) a.setLineEndingStyles("None", "OpenArrow");
      } else {
        a = page.createAnnotation(shape == 1 ? "Circle" : "Square");
        a.setRect(box);
        if (shape == 4) {
          var cloud = doc.newDictionary();
          cloud.put("S", doc.newName("C"));
          cloud.put("I", 1);
          a.getObject().put("BE", cloud);
        }
      }
      a.setColor([1, 0, 0]);
      a.setBorder(1);
      break;
    case 4:
      a = page.createAnnotation("Stamp");
      a.setRect(area(height, x, y, 150, 50));
      a.setIcon("Received");
      a.setContents("RECEIVED\n15 December 2026");
      a.setColor([0.7, 0, 0]);
      break;
    case 5:
      a = page.createAnnotation("Redact");
      a.setRect(area(height, x, y, 110, 12));
      break;
    case 6:
      // A ticked box: its square and its check, one ink mark.
      a = page.createAnnotation("Ink");
      var s = 12, m = 0.22 * s, top = height - y;
      a.setInkList([
        [[x, top], [x + s, top], [x + s, top - s], [x, top - s], [x, top]],
        [[x + m, top - 0.5 * s], [x + 0.42 * s, top - m], [x + s - m, top - s + m]]
      ]);
      a.setColor([0, 0, 0]);
      a.setBorder(1.2);
      break;
    default:
      a = page.createAnnotation("Stamp");
      a.setRect(area(height, x, y, 40, 40));
      var resources = doc.newDictionary();
      var images = doc.newDictionary();
      images.put("Im0", picture);
      resources.put("XObject", images);
      a.setAppearance("N", null, [1, 0, 0, 1, 0, 0], [0, 0, 40, 40], resources,
                      "q 40 0 0 40 0 0 cm /Im0 Do Q");
      return;
  }
  a.update();
}

var marksOn = [];
for (var p = 0; p < pages; ++p) marksOn.push([]);
for (var i = 0; i < MARKS; ++i) marksOn[i % pages].push(i);

for (var p = 0; p < pages; ++p) {
  if (marksOn[p].length == 0) continue;
  var page = doc.loadPage(p);
  var height = page.bound()[3];
  var redacts = false;
  for (var k = 0; k < marksOn[p].length; ++k) {
    var i = marksOn[p][k];
    addMark(page, height, i, 72, Math.floor(i / pages) % 2 == 0 ? 600 : 300);
    redacts = redacts || i % 8 == 5;
  }
  // Words only: no black boxes, pictures left as they are.
  if (redacts) page.applyRedactions(false, 0);
}

doc.save(scriptArgs[1], "compress");
