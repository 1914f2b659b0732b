/*
 * Checks the icon table as data: its names and their order, a few rows in full, and for each row
 * that its paths parse and stay within the grid. The table feeds two lookups, find_icon for raw
 * rows and icon_map for ready-made polylines, and the tests hold both against the rows themselves.
 * The last test runs the Python generator and compares its output with the committed source. A
 * change to the icon set therefore has to reach the generator's source, the generated table and
 * the name list here together.
 */
#include "ui/icons.hpp"

#include "base/testing/temp_dir.hpp"
#include "ui/icons/path_data.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Handed to posix_spawn so that the generator runs with the environment of the test.
extern char** environ;

namespace ui {
namespace {

// Returns the whole file as it is on disk; binary mode rules out newline translation, so two
// results can be compared byte for byte. A file that cannot be opened reads as an empty string.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Entry i must name row i of the table, so a new icon goes in at its sorted place in both. The
// order is by byte value, where capitals come before small letters: ArrowUUpLeft precedes ArrowUp
// because U sorts before p, and BookOpenText precedes BookmarkSimple because O sorts before m.
const char* const expected_names[] = {
    "AddressBook",
    "AlignBottom",
    "AlignCenterVertical",
    "AlignLeft",
    "AlignTop",
    "Archive",
    "ArrowBendDoubleUpLeft",
    "ArrowBendDownRight",
    "ArrowBendUpLeft",
    "ArrowBendUpRight",
    "ArrowClockwise",
    "ArrowCounterClockwise",
    "ArrowDown",
    "ArrowDownLeft",
    "ArrowLeft",
    "ArrowLineDown",
    "ArrowLineRight",
    "ArrowRight",
    "ArrowSquareDownRight",
    "ArrowSquareOut",
    "ArrowUUpLeft",
    "ArrowUUpRight",
    "ArrowUp",
    "ArrowUpRight",
    "ArrowsClockwise",
    "ArrowsDownUp",
    "ArrowsHorizontal",
    "ArrowsIn",
    "ArrowsInLineHorizontal",
    "ArrowsInSimple",
    "ArrowsLeftRight",
    "ArrowsMerge",
    "ArrowsOut",
    "ArrowsOutCardinal",
    "ArrowsOutLineHorizontal",
    "ArrowsOutLineVertical",
    "ArrowsOutSimple",
    "ArrowsSplit",
    "ArrowsVertical",
    "Article",
    "At",
    "Baby",
    "Backspace",
    "Bank",
    "Barbell",
    "Bell",
    "BellRinging",
    "BellSimple",
    "BellSlash",
    "BookOpen",
    "BookOpenText",
    "BookmarkSimple",
    "Books",
    "BracketsCurly",
    "Brain",
    "Briefcase",
    "Broom",
    "Browser",
    "Buildings",
    "Calculator",
    "Calendar",
    "CalendarBlank",
    "CalendarCheck",
    "CalendarDots",
    "CalendarGrid",
    "CalendarPlus",
    "CalendarX",
    "Camera",
    "CameraRotate",
    "Car",
    "CaretDoubleLeft",
    "CaretDoubleRight",
    "CaretDown",
    "CaretLeft",
    "CaretLineDown",
    "CaretLineUp",
    "CaretRight",
    "CaretUp",
    "CaretUpDown",
    "Certificate",
    "ChartBar",
    "ChartLineUp",
    "ChartPie",
    "ChatCircle",
    "ChatCircleDots",
    "ChatCircleText",
    "ChatText",
    "ChatsCircle",
    "Check",
    "CheckCircle",
    "CheckSquare",
    "Circle",
    "CircleNotch",
    "City",
    "ClientBilling",
    "ClipboardText",
    "Clock",
    "ClockCountdown",
    "ClockCounterClockwise",
    "Cloud",
    "CloudArrowDown",
    "CloudArrowUp",
    "CloudCheck",
    "CloudX",
    "Code",
    "Coffee",
    "Coins",
    "Columns",
    "ColumnsPlusLeft",
    "ColumnsPlusRight",
    "Compass",
    "ContactlessPayment",
    "Copy",
    "CopySimple",
    "CornersIn",
    "CornersOut",
    "Cpu",
    "Crane",
    "CreditCard",
    "Crop",
    "Crosshair",
    "CrosshairSimple",
    "Crown",
    "Cube",
    "CurrencyDollar",
    "Cursor",
    "CursorClick",
    "DashboardPanel",
    "Database",
    "Desktop",
    "Detective",
    "DeviceMobile",
    "DeviceTablet",
    "Dog",
    "Dot",
    "DotsSixVertical",
    "DotsThree",
    "DotsThreeVertical",
    "Download",
    "DownloadSimple",
    "Empty",
    "EnquiryCall",
    "Envelope",
    "EnvelopeOpen",
    "EnvelopeSimple",
    "EnvelopeSimpleOpen",
    "Equals",
    "Eraser",
    "Export",
    "Eye",
    "EyeSlash",
    "Eyeglasses",
    "Faders",
    "File",
    "FileArchive",
    "FileArrowDown",
    "FileArrowUp",
    "FileCsv",
    "FileDoc",
    "FileMagnifyingGlass",
    "FilePdf",
    "FilePlus",
    "FileText",
    "FileXls",
    "FileZip",
    "Files",
    "FilmSlate",
    "FilterLines",
    "FinancePie",
    "Fingerprint",
    "Flag",
    "Flask",
    "FloppyDisk",
    "FlowArrow",
    "Folder",
    "FolderOpen",
    "FolderPlus",
    "FolderSimple",
    "FrameCorners",
    "Function",
    "Funnel",
    "FunnelSimple",
    "Gauge",
    "Gavel",
    "Gear",
    "GearSix",
    "GitBranch",
    "GitDiff",
    "GitMerge",
    "Globe",
    "GlobeSimple",
    "GridFour",
    "Hammer",
    "HandArrowUp",
    "HandCoins",
    "HandWaving",
    "Handshake",
    "HardDrive",
    "HardDrives",
    "Hash",
    "HashStraight",
    "Heart",
    "Heartbeat",
    "Highlighter",
    "HighlighterCircle",
    "House",
    "HouseLine",
    "IdentificationCard",
    "Image",
    "ImageSquare",
    "Images",
    "Info",
    "Invoice",
    "InvoiceDocument",
    "InvoiceInbox",
    "InvoiceUnpaid",
    "JobItemsBox",
    "KanbanBoard",
    "Key",
    "LandParcel",
    "Layout",
    "LeadsFunnel",
    "Leaf",
    "Lightbulb",
    "Lightning",
    "LineChart",
    "LineSegment",
    "Link",
    "LinkBreak",
    "LinkSimple",
    "List",
    "ListBullets",
    "ListChecks",
    "ListDashes",
    "ListMagnifyingGlass",
    "ListNumbers",
    "ListPlus",
    "Lock",
    "LockKey",
    "LockOpen",
    "LockSimple",
    "MagicWand",
    "MagnifyingGlass",
    "MagnifyingGlassMinus",
    "MagnifyingGlassPlus",
    "MapFolded",
    "MapPin",
    "MapPinLine",
    "MapTrifold",
    "MattersInTrust",
    "Megaphone",
    "Memory",
    "Microphone",
    "MicrophoneSlash",
    "Minus",
    "MinusCircle",
    "Money",
    "Monitor",
    "Moon",
    "MoonStars",
    "NavigationArrow",
    "Network",
    "Newspaper",
    "Note",
    "NotePencil",
    "Notebook",
    "Notepad",
    "NumberSquareOne",
    "Package",
    "PaintBrush",
    "PaintBucket",
    "Palette",
    "PaperPlaneRight",
    "PaperPlaneTilt",
    "Paperclip",
    "Paragraph",
    "Password",
    "Path",
    "Pause",
    "PaymentsWallet",
    "PenNib",
    "Pencil",
    "PencilLine",
    "PencilSimple",
    "PencilSimpleLine",
    "Percent",
    "Person",
    "Phone",
    "PhoneCall",
    "PhoneDisconnect",
    "PhoneX",
    "PictureInPicture",
    "Pipe",
    "Play",
    "PlayCircle",
    "Plug",
    "Plugs",
    "PlugsConnected",
    "Plus",
    "PlusCircle",
    "PlusSquare",
    "Polygon",
    "Printer",
    "Prohibit",
    "ProjectBuilding",
    "Pulse",
    "PushPin",
    "PushPinSlash",
    "PuzzlePiece",
    "QrCode",
    "Question",
    "QuickAddForm",
    "QuickGlanceTiles",
    "QuoteDocument",
    "Quotes",
    "Radio",
    "RadioButton",
    "Receipt",
    "Record",
    "RecordList",
    "Rectangle",
    "Repeat",
    "ReportDocument",
    "Resize",
    "Robot",
    "Rocket",
    "RosterCalendar",
    "Rows",
    "RowsPlusBottom",
    "RowsPlusTop",
    "Ruler",
    "Scales",
    "Scan",
    "Scissors",
    "Scroll",
    "SealCheck",
    "SealPercent",
    "SelectionAll",
    "Shapes",
    "ShareFat",
    "ShareNetwork",
    "Shield",
    "ShieldCheck",
    "ShieldPlus",
    "ShieldSlash",
    "ShieldWarning",
    "ShoppingCart",
    "SidebarSimple",
    "SignIn",
    "SignOut",
    "Signature",
    "SiteCheckIn",
    "SiteHouse",
    "SkipBack",
    "SkipForward",
    "Sliders",
    "SlidersHorizontal",
    "Smiley",
    "SortAscending",
    "SortDescending",
    "Sparkle",
    "SpeakerHigh",
    "SpeakerLow",
    "Square",
    "SquareHalf",
    "SquareHalfBottom",
    "SquareSplitVertical",
    "SquaresFour",
    "Stack",
    "Stamp",
    "Star",
    "Stethoscope",
    "Stop",
    "Storefront",
    "Sun",
    "Swap",
    "Table",
    "Tag",
    "Target",
    "TaskChecklist",
    "TestTube",
    "TextAUnderline",
    "TextAa",
    "TextAlignCenter",
    "TextAlignJustify",
    "TextAlignLeft",
    "TextAlignRight",
    "TextB",
    "TextColumns",
    "TextHOne",
    "TextIndent",
    "TextItalic",
    "TextOutdent",
    "TextStrikethrough",
    "TextSubscript",
    "TextSuperscript",
    "TextT",
    "TextTSlash",
    "TextUnderline",
    "Textbox",
    "Ticket",
    "TimeEntryWatch",
    "Timer",
    "ToggleLeft",
    "ToggleRight",
    "Toolbox",
    "Translate",
    "Trash",
    "Tray",
    "TreeStructure",
    "TrendUp",
    "Truck",
    "TrustDormant",
    "Upload",
    "UploadSimple",
    "User",
    "UserCheck",
    "UserCircle",
    "UserCircleMinus",
    "UserMinus",
    "UserPlus",
    "Users",
    "UsersThree",
    "Van",
    "Vault",
    "VideoCamera",
    "VideoCameraSlash",
    "Wallet",
    "Warning",
    "WarningCircle",
    "WarningOctagon",
    "Wheelchair",
    "Wrench",
    "X",
    "XCircle",
};

TEST(IconTable, holds_the_whole_set_in_byte_order) {
  auto table = icon_table();
  // Must stop the test on a mismatch, since the loop uses the table's size to index
  // expected_names.
  ASSERT_EQ(table.size(), std::size(expected_names));
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].name, expected_names[i]) << "row " << i;
    // The longest name listed, ArrowsOutLineHorizontal, has exactly 23 letters.
    EXPECT_LE(table[i].name.size(), 23u);
    if (i > 0) {
      // Strictly less, so a repeated name fails as well as a misplaced one.
      EXPECT_LT(table[i - 1].name, table[i].name);
    }
    // Compares addresses: the lookup has to return the row inside the table, not an equal copy.
    // Running it for each row also covers the first and last positions, where a search is easiest
    // to get wrong.
    EXPECT_EQ(find_icon(table[i].name), &table[i]);
  }
}

// Compares chosen rows field by field, including the exact path text. Between them they cover rows
// with no accent, with only accent B, with the same colour twice and with two different colours,
// as well as rows that use a single slot or several.
TEST(IconTable, telling_rows_are_exact) {
  const Rgb blue{0x25, 0x63, 0xeb}, green{0x05, 0x96, 0x69}, red{0xdc, 0x26, 0x26};
  struct Row {
    const char* name;
    // An empty optional means the icon has no such accent, and slots that would take it keep the
    // caller's colour.
    std::optional<Rgb> a, b;
    // Slots are numbered from 1 but stored from index 0, so CaretDown's path, the third string, is
    // slot 3. An empty string marks a slot the icon does not use.
    std::array<std::string_view, icon_slot_count> slots;
  } rows[] = {
      {"CaretDown", {}, {}, {"", "", "M6 9.5l6 6 6-6", "", "", "", ""}},
      {"X", {}, {}, {"", "", "M6.5 6.5l11 11M17.5 6.5l-11 11", "", "", "", ""}},
      {"Check", green, green, {"", "", "", "", "", "", "M5 12.5l4.5 4.5L19 7"}},
      {"Crop", {}, blue, {"", "", "M7 3.5V17h13.5", "", "", "", "M3.5 7H17v13.5"}},
      {"MagnifyingGlass",
       blue,
       blue,
       {"", "M4 10.5a6.5 6.5 0 1 0 13 0a6.5 6.5 0 1 0 -13 0z", "M15.5 15.5l5 5", "", "", "", ""}},
      {"Trash",
       red,
       red,
       {"M6.5 9h11l-1 12h-9z", "", "M4.5 6h15M9.5 6V4h5v2", "M10.5 12v5.5M13.5 12v5.5", "", "",
        ""}},
      {"Calendar",
       blue,
       blue,
       {"M3.5 5h17v15.5h-17z", "", "M8 3v4M16 3v4", "M3.5 10h17",
        "M14.25 15.5a1.25 1.25 0 1 0 2.5 0a1.25 1.25 0 1 0 -2.5 0z", "", ""}},
      {"Dot", {}, {}, {"", "", "", "", "", "M9.5 12a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0 -5 0z", ""}},
      {"Rectangle", {}, {}, {"", "", "M4 6.5h16M4 17.5h16", "", "", "M4 10h16v4h-16z", ""}},
      {"Signature", {}, blue, {"", "", "", "", "", "", "M4 15l3-3 3 3 3-3 3 3 3-3"}},
      {"EyeSlash",
       blue,
       red,
       {"M3.5 12A10 10 0 0 1 20.5 12 10 10 0 0 1 3.5 12z", "", "",
        "M9.2 12a2.8 2.8 0 1 0 5.6 0a2.8 2.8 0 1 0 -5.6 0z", "", "", "M4.5 4.5l15 15"}},
  };
  for (const Row& row : rows) {
    const IconEntry* entry = find_icon(row.name);
    // Stops here on a missing icon, because the next lines dereference the pointer.
    ASSERT_NE(entry, nullptr) << row.name;
    EXPECT_EQ(entry->accent_a, row.a) << row.name;
    EXPECT_EQ(entry->accent_b, row.b) << row.name;
    EXPECT_EQ(entry->slots, row.slots) << row.name;
  }
}

// Walks the table once and checks each row at two stages: the path text as stored, then the
// polylines that icon_map made from it.
TEST(IconTable, every_icon_parses_and_stays_on_the_grid) {
  // The accents an icon may use. Tuples are compared element by element, which gives the set the
  // ordering it needs; an icon with a new accent colour fails until that colour is added here.
  const std::set<std::tuple<int, int, int>> palette = {
      {0x25, 0x63, 0xeb}, {0xd9, 0x77, 0x06}, {0x05, 0x96, 0x69}, {0x4f, 0x46, 0xe5},
      {0xdc, 0x26, 0x26}, {0x7c, 0x3a, 0xed}, {0xea, 0x58, 0x0c}};
  const IconMap& map = icon_map();
  EXPECT_EQ(&map, &icon_map());  // built once
  // Equal sizes, together with the lookup of each name below, mean that the map holds the table's
  // icons and no others.
  EXPECT_EQ(map.size(), icon_table().size());
  for (const IconEntry& entry : icon_table()) {
    // Adds the icon's name to failures inside the loop, whose own messages show only a path or a
    // point.
    SCOPED_TRACE(std::string(entry.name));
    for (const auto& accent : {entry.accent_a, entry.accent_b}) {
      if (accent) {
        EXPECT_TRUE(palette.count({accent->r, accent->g, accent->b}));
      }
    }
    for (std::string_view slot : entry.slots) {
      if (!slot.empty()) {
        // Checked on the raw text, so a malformed path is reported with its own data and not just
        // as a missing polyline.
        EXPECT_TRUE(parse_path_data(slot).ok()) << slot;
      }
    }
    auto found = map.find(std::string(entry.name));
    // The iterator is dereferenced below, so a missing icon has to end the test here.
    ASSERT_NE(found, map.end());
    size_t polylines = 0;
    for (const IconSlot& slot : found->second) {
      // slot.slot counts from 1, hence the subtraction: slot 7 is entry.slots[6]. The map may hold
      // only slots that have path text in the table.
      EXPECT_FALSE(entry.slots[slot.slot - 1].empty());
      for (const IconPolyline& line : slot.polylines) {
        ++polylines;
        // One polyline is one unbroken run of points, and fewer than two would give no line to
        // draw.
        EXPECT_GE(line.points.size(), 2u);
        for (ImVec2 p : line.points) {
          // Looks at the points along the curves and not just the end points in the path text. The
          // upper arc of EyeSlash starts and ends at y = 12, yet its top reaches about 12 + 5.27 -
          // 10 = 7.27, so an arc could leave the grid while both its ends lie inside.
          EXPECT_TRUE(p.x >= 2 && p.x <= 23 && p.y >= 2 && p.y <= 23) << p.x << "," << p.y;
        }
      }
    }
    // Counted over all slots of the icon, so a row whose slots are all empty fails here.
    EXPECT_GE(polylines, 1u);
  }
}

// Regenerates the table into a temporary directory and compares it with the one in the source
// tree. The output path is passed to the script as its argument, which leaves the committed file
// untouched. The test needs python3 at /usr/bin and fails without it.
TEST(IconTable, committed_table_matches_its_readable_source) {
  std::filesystem::path source = CORVEL_SOURCE_DIR;
  const base::testing::TempDir dir("icon-table");
  std::filesystem::path fresh = dir / "icon_table.cpp";
  // Kept in named strings because argv stores only pointers into them, and they have to stay alive
  // until the spawn has been made.
  std::string script = (source / "ui/icons/generate_icon_table.py").string();
  std::string out = fresh.string();
  const char* argv[] = {"/usr/bin/python3", script.c_str(), out.c_str(), nullptr};
  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] is a full path. It reports failure through its
  // return value, an error number, with 0 for success.
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  int status = 0;
  // The script must have finished before its output is read; otherwise the comparison could see a
  // missing or half-written file.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first. A script
  // ended by a signal fails here too.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Compared inside EXPECT_TRUE so that a mismatch prints the short hint below; EXPECT_EQ would
  // print the contents of both files.
  EXPECT_TRUE(read_text(fresh) == read_text(source / "ui/icons/icon_table.cpp"))
      << "ui/icons/icon_table.cpp is stale: run ui/icons/generate_icon_table.py";
}

}  // namespace
}  // namespace ui
