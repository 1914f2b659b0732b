/*
 * Checks comment dates, reply ids and saved annotations against fixed text and against what
 * outside programs read. The date tests start from known instants, so the expected strings can be
 * worked out by hand. The zone test changes the process-wide TZ variable and puts it back at its
 * end. The annotation test saves one document and gives the same bytes to qpdf, pypdf and mutool
 * in turn, going from file structure to annotation entries to drawn pixels.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <string>

#include "pdfedit/comments/comment_dates.hpp"
#include "pdfedit/comments/xfdf.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

TEST(CommentDates, reply_ids_count_milliseconds_and_dates_take_the_program_form) {
  EXPECT_EQ(comments::reply_id(1700000000123), "kq-r1700000000123");
  const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(42));
  EXPECT_EQ(comments::new_reply_id(at), "kq-r42");
  // The current time and the machine's zone vary between runs, so only the form can be matched:
  // fourteen digits, then Z or a signed offset.
  EXPECT_TRUE(
      std::regex_match(comments::date_text_now(), std::regex("^D:\\d{14}(Z|[+-]\\d{2}'\\d{2}')$")))
      << comments::date_text_now();
}

// Other readers show a date in the reader's own zone: the zone it was written in goes with it.
TEST(CommentDates, dates_carry_the_zone_they_were_written_in) {
  // POSIX signs run opposite to the written offset: IST-5:30 lies east of UTC, so the epoch reads
  // 05:30 with +05'30'. NST3:30 lies west, which puts the same instant at 20:30 on the last day of
  // 1969.
  const struct {
    const char* tz;  // POSIX form: the name, then the hours west of UTC
    const char* written;
  } cases[] = {
      {"UTC0", "D:19700101000000Z"},
      {"CET-1", "D:19700101010000+01'00'"},
      {"IST-5:30", "D:19700101053000+05'30'"},
      {"NST3:30", "D:19691231203000-03'30'"},
  };
  const char* before = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv returned; nullopt keeps an unset
  // variable apart from one set to nothing.
  const std::optional<std::string> kept =
      before ? std::optional<std::string>(before) : std::nullopt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    ::setenv("TZ", c.tz, 1);
    ::tzset();
    const std::string written = comments::local_date_text(0);
    EXPECT_EQ(written, c.written);
    // Whatever the zone, converting back must give the one instant all the rows share.
    EXPECT_EQ(comments::pdf_date_to_iso(written), "1970-01-01T00:00:00Z");
  }
  if (kept)
    ::setenv("TZ", kept->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// What another reader sees of a saved thread: pypdf's view of each note, one line each.
TEST(CommentAnnotations, other_readers_see_the_note_its_replies_and_its_hidden_status) {
  const std::vector<Mark> marks = {
      {3, 1, 100, 600,
       Comment{"Check", "", "D:20260101120000",
               Thread{{Reply{"kq-r1", "Yes", "Bo", std::nullopt}}, ReviewState::Accepted, "Ann"}}},
      {4, 1, 300, 400, Comment{"Alone", std::nullopt, std::nullopt, {}}},
  };
  auto saved = save_edited_pdf(base::share(testing::build_pdf(testing::numbered_pages(1))),
                               testing::pages_in_order(1), marks, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);

  const char* script =
      "import sys, pypdf\n"
      "r = pypdf.PdfReader(sys.argv[1])\n"
      "a = [x.get_object() for x in r.pages[0]['/Annots']]\n"

      "for o in a:\n"
      "    irt = o.get('/IRT')\n"
      "    t = o.get('/T')\n"
      "    print(o['/Subtype'], o['/NM'], irt.get_object()['/NM'] if irt else '-', o.get('/F', "
      "'-'),\n"
      "          o.get('/State', '-'), o.get('/StateModel', '-'),\n"
      "          'no-T' if t is None else repr(t.original_bytes))\n";
  auto run = testing::run_tool_on(*saved, {"/usr/bin/python3", "-c", script, "{}"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // By the PDF flag bits, 28 is print 4, no-zoom 8 and no-rotate 16; the status note's 30 adds
  // hidden 2. A /T holding only the byte order mark is still present, unlike the last note's
  // missing one.
  EXPECT_EQ(run.output,
            "/Text kq-3 - - - - b'\\xfe\\xff'\n"
            "/Text kq-r1 kq-3 28 - - b'\\xfe\\xff\\x00B\\x00o'\n"
            "/Text kq-3-status kq-3 30 Accepted Review b'\\xfe\\xff\\x00A\\x00n\\x00n'\n"
            "/Text kq-4 - - - - no-T\n");

  // The note icon is drawn in the 20-point square at the comment's place (page 612 x 792 at
  // 72 dpi: the square of the second comment spans x 300..320, y 392..372 from the top).
  const char* count_ink =
      "import sys\n"
      "d = open(sys.argv[1], 'rb').read()\n"
      "w, h = 612, 792\n"
      "px = d[len(d) - w * h * 3:]\n"
      "def ink(x0, y0, x1, y1):\n"
      "    return sum(1 for y in range(y0, y1) for x in range(x0, x1)\n"
      "               if min(px[(y * w + x) * 3:(y * w + x) * 3 + 3]) < 200)\n"
      "print(ink(300, 372, 320, 392) > 20, ink(330, 372, 350, 392))\n";
  // sh takes the words after its script as $0 and $1, here the PDF and the Python code. The exit
  // status is kept in s so that removing the directory can't mask a failure.
  auto drawn = testing::run_tool_on(
      *saved, {"sh", "-c",
               "t=$(mktemp -d) && mutool draw -q -r 72 -o \"$t/p.ppm\" \"$0\" 1 2>/dev/null && "
               "/usr/bin/python3 -c \"$1\" \"$t/p.ppm\"; s=$?; rm -rf \"$t\"; exit $s",
               "{}", count_ink});
  ASSERT_EQ(drawn.exit_code, 0) << drawn.output;
  // More than 20 dark pixels in the icon's square, and none in an equal square starting 30 pixels
  // to the right.
  EXPECT_EQ(drawn.output, "True 0\n");
}

}  // namespace
}  // namespace pdfedit
