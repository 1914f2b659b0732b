#pragma once

// The application object and the records it is made of.

// [SECTION] Small records of edits and questions
// [SECTION] Selections, drags and sessions
// [SECTION] The rooms: render, editing, jobs, dialogs, panels, ribbon, frame
// [SECTION] What belongs to the open document
// [SECTION] The App

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.hpp"
#include "net/http_client.hpp"
#include "pdf/cloud/account.hpp"
#include "pdf/render/render_queue.hpp"
#include "pdf/shell/default_app_offer.hpp"
#include "pdf/shell/settings.hpp"
#include "pdf/shell/sibling_apps.hpp"
#include "pdf/state/accessibility.hpp"
#include "pdf/state/comment_files.hpp"
#include "pdf/state/dialog_results.hpp"
#include "pdf/state/document_jobs.hpp"
#include "pdf/state/document_view_state.hpp"
#include "pdf/state/document_windows.hpp"
#include "pdf/state/file_actions.hpp"
#include "pdf/state/find_state.hpp"
#include "pdf/state/format_bar_hook.hpp"
#include "pdf/state/home_state.hpp"
#include "pdf/state/kept_signatures.hpp"
#include "pdf/state/open_document.hpp"
#include "pdf/state/outline.hpp"
#include "pdf/state/pdf_tool_jobs.hpp"
#include "pdf/state/pending_placement.hpp"
#include "pdf/state/save_to.hpp"
#include "pdf/state/server_reads.hpp"
#include "pdf/state/signature_pad_state.hpp"
#include "pdf/state/tool.hpp"
#include "pdf/state/tool_options.hpp"
#include "pdf/state/workspace_calls.hpp"
#include "pdfedit/model/edit_model.hpp"
#include "platform/dialogs.hpp"

namespace pdf::shell {
class Shell;
}
namespace pdf::view {
struct TextBoxField;
}
namespace platform {
class Dialogs;
class ProcessSpawner;
}  // namespace platform

namespace pdf::state {

struct WindowState;

// The menu anchor before any menu was opened: it holds no point, so no click counts as inside.
inline constexpr pdfedit::Rect NO_MENU_ANCHOR{
    std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};

// [SECTION] Small records of edits and questions

// The words of a page line as they stood when an edit of that line began, and the undo snapshot
// that the start of the edit pushed.
struct TextEditOriginal {
  std::uint64_t mark = 0;
  std::string text;
  std::uint64_t snapshot = 0;  // what push_undo returned; 0 names none
  bool operator==(const TextEditOriginal&) const = default;
};

// The place to type being filled in: the mark's kind when typing began, whether the mark was
// made for this edit, and the undo snapshot the edit pushed.
struct FieldEdit {
  pdfedit::MarkKind kind;
  std::uint64_t mark = 0;
  bool created = false;
  std::uint64_t snapshot = 0;
  bool operator==(const FieldEdit&) const = default;
};

// The style picked for the next text typed into the text box being edited.
struct TypingStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::optional<pdfedit::FontChoice> family;
  std::optional<float> size;
  bool operator==(const TypingStyle&) const = default;
};

struct QuestionAnswer {
  bool confirmed = false;
  bool do_not_ask_again = false;
  bool not_shown = false;  // no native question could be shown: nothing was answered
  bool operator==(const QuestionAnswer&) const = default;
};

struct App;

// A question asked inside the window because the desktop could not show it. The last button
// cancels, as closing it with Escape does; `answered` gets the position of the button pressed.
struct WindowQuestion {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
  std::function<void(App&, std::size_t pressed)> answered;
};

// Asks the user a question with a confirming button, "Do not ask again" and "Cancel".
using ConfirmHook = std::function<QuestionAnswer(const std::string& title, const std::string& text,
                                                 const std::string& confirm)>;

// The self-update as this window follows it; made on the first frame.
struct UpdateState {
  std::optional<base::Receiver<std::string>> update_rx;  // none: this copy never updates
  std::optional<std::filesystem::path> update_program;
  std::optional<std::string> update_ready;  // the version the worker installed
  shell::DesktopApp program = shell::PDF_APP;
  bool update_dismissed = false;
};

// [SECTION] Selections, drags and sessions

// Words selected on a page, as the copy shortcut takes them.
struct TextSelection {
  std::uint64_t page_key = 0;
  std::vector<pdfedit::Rect> rects;  // page space, y the bottom edge
  std::string text;
  bool operator==(const TextSelection&) const = default;
};

// How far a sliding panel is open, 0 shut to 1 open, and its size when fully open.
struct PanelMotion {
  float openness = 0;
  float full_size = 0;
};

// One pointer drag on a page, from press to release: a move, resize or turn of a mark with the
// Select tool, a text selection, or another tool's drag.
struct PageDrag {
  bool moving = false;
  std::uint64_t mark = 0;                 // the mark being moved
  std::vector<pdfedit::Point> points;     // the press first; Draw appends the pointer
  std::vector<pdfedit::Rect> rects;       // page text selected so far
  std::string text;                       // page text selected so far
  std::optional<pdfedit::Mark> resizing;  // the mark as the resize found it
  std::optional<pdfedit::Mark> rotating;  // the text box as the turn found it
  float start_angle = 0;                  // degrees about the text box's position
  std::uint64_t page = 0;                 // page key; other pages ignore the drag
  pdfedit::Point press;                   // page space
  pdfedit::Point current;                 // page space
  bool select_text = false;
  bool operator==(const PageDrag&) const = default;
};

// The comments list's order.
enum class CommentSort : std::uint8_t { Page, Newest, Author };

// A comment as the comment window found it when it opened, and the undo snapshot its first
// change pushed (0: none yet). A comment placed just before the window opened keeps the snapshot
// its placing pushed instead.
struct CommentWindowSession {
  std::uint64_t mark = 0;
  pdfedit::Mark original;
  bool placed_just_now = false;
  std::uint64_t snapshot = 0;
};

// What waits on the unsaved-changes question asked in the window itself.
enum class UnsavedQuestion { close, restart };

// The bookmark whose title is being typed: its path (an index into the top-level list, then
// into each `children`), the text so far, and the bookmarks the path was taken in. A path names
// another bookmark once the list changes (an undo, a redo, any edit), so the rename ends then.
struct BookmarkRename {
  std::vector<std::size_t> path;
  std::string text;
  std::vector<pdfedit::Bookmark> taken_in;
};

// A page with edited words shown as it will be saved: the hash of its TextEdit marks, the
// rebuilt one-page PDF once it came back, whether that rebuild failed, and whether a rebuild of
// this page is still running (only one runs at a time).
struct EditPreview {
  std::uint64_t hash = 0;
  base::SharedBytes bytes;
  bool failed = false;
  bool running = false;
};

// One rebuild's answer: the page, the hash it was made for, the bytes or none when it failed.
struct PreviewResult {
  std::uint64_t page_key = 0;
  std::uint64_t hash = 0;
  base::SharedBytes bytes;
};

// What a PDF font became for editing the page's own words: usable or not, and its family in
// the font registry.
struct EmbeddedFontFamily {
  bool usable = false;
  std::uint32_t family = 0;
  bool operator==(const EmbeddedFontFamily&) const = default;
};

// The edit of page words in progress, frame after frame, and whether its one undo step was
// taken (an edit made by the click took it when it started).
struct TextEditSession {
  std::uint64_t mark = 0;
  int last_frame = 0;
  bool undo_pushed = false;
  bool focus_back = false;  // a bar toggle hands the keyboard back to the field
};

// [SECTION] The rooms: render, editing, jobs, dialogs, panels, ribbon, frame

// The pictures of the pages, of the marks placed on them and of kept signatures, and the
// renderers and rebuilds that make them.
struct RenderState {
  std::optional<render::RenderQueue> render_queue;
  render::PageTextures page_textures;
  render::TurnedTextures thumbnail_textures;
  render::PageTextures image_textures;  // pictures of Image marks, by mark id
  // The picture whose texture `image_textures` holds for the placement preview.
  base::SharedBytes preview_picture;
  std::vector<SignatureTexture> signature_textures;
  std::optional<base::Sender<PreviewResult>> preview_sender;
  std::optional<base::Receiver<PreviewResult>> preview_results;
  // Screen pixels per unit that the side panel's and the Manage pages window's thumbnails were
  // made at; pictures made at another density are dropped and made again.
  float side_thumbnails_density = 0;
  float manage_thumbnails_density = 0;
};

// Typing into text boxes: the box's in-place field (caret, selection and its own undo; its type
// is the view's), whether an edit of a box that already existed has pushed its one undo step and
// the snapshot the click that made a new box pushed.
struct TextBoxSession {
  std::uint64_t mark = 0;
  int last_frame = 0;
  bool undo_pushed = false;
  std::uint64_t made_snapshot = 0;  // 0: the box existed before this edit
  std::shared_ptr<view::TextBoxField> field;
};

// The tools the user works with and their options, kept from one document to the next.
struct EditingState {
  Tool tool = Tool::Hand;
  PlacementScope placement_scope = ThisPage{};  // back to ThisPage at every change of tool

  // The tools' options as the ribbon sets them.
  std::size_t tick_choice = 0;  // a row of TICK_CHOICES
  float default_box_size = 10;  // points
  bool box_size_chosen = false;
  pdfedit::ShapeKind shape_kind = pdfedit::ShapeKind::Rect;
  pdfedit::Color shape_color = SHAPE_COLORS[0].color;
  float shape_stroke_width = 2;  // points
  bool polygon_mode = false;

  // Text boxes: the format bar the frame installs and the installed families (listed on first
  // use).
  FormatBarHook format_bar;
  shell::SystemFontList system_fonts;

  // The page's own words: each PDF font met so far by its font key, kept for the window's life
  // (also across documents).
  std::map<std::array<std::uint64_t, 2>, EmbeddedFontFamily> embedded_font_families;
};

// Jobs out on workers: each present while its job runs.
struct JobsState {
  std::optional<OpenJob> opening;              // a file being read into a document
  std::optional<SaveJob> saving;               // a save to a local file
  std::optional<SaveReadBack> save_read_back;  // the file it wrote, read back
  std::vector<HandedSave> handed_saves;        // saves whose bytes go elsewhere
  // The window was asked to close while handed-on saves ran: it closes once they are done.
  bool close_after_saves = false;
  // Run on each save worker before its work: empty but in tests, which hold a save there.
  std::function<void()> save_worker_gate;
  // Run on the save worker before it reads the written file back: empty but in tests.
  std::function<void()> read_back_gate;
  std::optional<OutlineReading> outline_reading;  // the file's outline
  std::optional<AccessibilityChecking> accessibility_checking;
  std::optional<CommentImport> comment_import;  // a comment file being brought in
  // The file last opened, for the recent files once a frame has shown it (`record_opened_recent`).
  std::optional<std::filesystem::path> recent_to_record;
  bool recent_frame_drawn = false;

  // Calls to the server.
  std::optional<base::Receiver<cloud::DownloadAnswer>> download_rx;
  std::optional<base::Receiver<cloud::UploadAnswer>> upload_rx;
  std::optional<JobOrigin> upload_origin;  // set with upload_rx
  ToolJobKind pdf_job_kind = ToolJobKind::Ocr;
  std::optional<base::Receiver<cloud::CloudReply<cloud::ServerFile>>> pdf_job_rx;
  std::optional<JobOrigin> pdf_job_origin;           // set with pdf_job_rx
  std::optional<ServerFileRead> server_file_read;    // a file the server sent, being read
  std::optional<ServerWordsRead> server_words_read;  // words read on the server, being parsed
  std::optional<ServerWordsRead> discard_read;       // the older copy a Discard goes back to
  // Run on each worker that reads what the server sent, or the copy a Discard goes back to,
  // before its work: empty but in tests, which hold a read there.
  std::function<void()> server_read_gate;
  std::string conversion_name;
  std::optional<base::Receiver<cloud::CloudReply<cloud::ServerFile>>> conversion_rx;
  std::optional<std::filesystem::path> pending_conversion;

  std::optional<UpdateState> update;  // the self-update, made on the first frame
};

// The windows opened over the document: each working copy is present while its window is open.
struct DialogsState {
  bool shortcuts_window_open = false;
  bool number_and_watermark_open = false;
  bool name_dialog_open = false;
  std::optional<CertifyDialog> certify;
  std::optional<std::string> redact_pages;  // the Redact pages window's page list
  std::optional<RedactListWindow> redact_list;
  std::optional<pdfedit::CropSettings> crop_settings;  // the Crop pages window's working copy
  std::optional<ManagePages> manage_pages;
  std::optional<LinkEditor> link_editor;
  std::optional<pdfedit::DocInfo> properties_dialog;
  std::optional<std::vector<LabelRow>> page_labels_dialog;
  std::optional<AccessibilityReport> accessibility_report;
  // The Read the words dialog is open for this page (an index of the source PDF's pages).
  std::optional<std::uint64_t> read_words_page;
  std::string stamp_picture_error;     // the watermark picture that could not be opened
  std::optional<SaveToState> save_to;  // the "Save to" window
  std::optional<CommentWindowSession> comment_window;
  // The "Your signature" window's pad (the window is open while it is present), the kind it
  // makes and its "Save it for next time" box.
  std::optional<SignaturePad> open_pad;
  bool pad_makes_initials = false;
  bool keep_for_next_time = true;
  // The offer to become the PDF program: none until the first frame decides it.
  std::optional<shell::DefaultAppOffer> default_app_offer;
};

// The side panel and the Find bar beside the pages.
struct PanelsState {
  bool side_panel_open = false;
  std::uint8_t side_tab = 0;  // 0 Pages, 1 Bookmarks, 2 Comments
  PanelMotion side_motion;
  PanelMotion find_motion;
  bool add_bookmark_request = false;
  CommentSort comment_sort = CommentSort::Page;
};

// The ribbon, its drop-downs and the status line under it.
struct RibbonState {
  RibbonTab ribbon_tab = RibbonTab::Home;
  std::optional<RibbonMenu> open_menu;         // none: closed
  pdfedit::Rect menu_anchor = NO_MENU_ANCHOR;  // on screen: the button that opened the menu
  bool ribbon_collapsed = false;
  std::string status_text;
  // When the ribbon first saw `status_text`: the change step then current, so that a sentence a
  // change itself set stays in view until the next change.
  std::string status_seen;
  std::uint64_t status_seen_serial = 0;
};

// The window around it all: its title, the notice bar, full screen and read mode, and the
// questions asked before it closes.
struct FrameState {
  std::optional<std::string> notice;
  std::string notice_shown;
  PanelMotion notice_motion;
  std::string window_title;
  bool read_mode = false;
  bool full_screen = false;
  bool full_screen_entered = false;
  bool full_screen_requested = false;  // the window is still to be asked to go full screen
  bool close_confirmed = false;        // once set, never cleared
  std::optional<UnsavedQuestion> unsaved_question;  // asked in the window; none: not asked
  std::optional<WindowQuestion> window_question;
  bool redaction_warning_answered = false;  // in the window, for the action it asked about
};

// [SECTION] What belongs to the open document

// What the user is doing in the open document: its selection, each edit and gesture under way
// from its first frame to its last, its search, the reading of its words and the page the reader
// is on. It is made afresh whenever a document takes the open one's place (another file, or the
// file read back after a save), so nothing here outlives the document it names marks, pages and
// bytes of: a field that names something of the open document belongs here, not in the records
// below, and needs no reset of its own.
struct PerDocument {
  std::optional<std::uint64_t> selected_mark;
  std::vector<std::uint64_t> also_selected;
  std::optional<std::uint64_t> editing_mark;
  std::optional<TextSelection> text_selection;
  std::optional<PageDrag> drag;  // marks on the page: the drag under way
  std::optional<TextEditOriginal> text_edit_original;
  std::optional<FieldEdit> field_edit;
  bool field_edit_focus = false;
  std::optional<TypingStyle> typing_style;
  std::string reply_draft;
  std::optional<PendingPlacement> pending_placement;
  std::optional<PolygonDraft> polygon_corners;
  std::optional<StampGesture> stamp_gesture;
  std::optional<TextBoxSession> text_box_session;
  std::map<std::uint64_t, std::string> font_search;  // the font menu's search text, by text box
  std::optional<TextEditSession> text_edit_session;  // the page's own words: the edit under way
  std::optional<BookmarkRename> bookmark_rename;

  FindState find;
  std::optional<TextReading> text_reading;  // the document's words, read for Find
  std::optional<std::string> headings_note;
  // "From headings" asked while the pages' words were still being read: the bytes it was
  // asked of, so that it ends with them.
  base::SharedBytes headings_asked;

  std::optional<std::size_t> thumbnail_followed_page;  // the page the thumbnails last scrolled to
  std::optional<std::string> comment_author_filter;
  std::map<std::uint64_t, EditPreview> edit_previews;  // edited-page previews, by page key
  std::optional<ScrollRequest> scroll_request;
  std::size_t current_page = 0;
};

// [SECTION] The App

// What the application borrows from the desktop around it; each is absent in tests that give
// none.
struct DesktopHooks {
  platform::Dialogs* dialogs = nullptr;  // the file dialogs
  WindowState* window = nullptr;         // the opening rule's state
  platform::ProcessSpawner* spawner = nullptr;
  shell::Shell* shell = nullptr;  // frees textures
  AppFinder find_app = shell::sibling_app_locations;
  ConfirmHook ask;  // set at start-up; without one every question counts as declined
};

// The application object: one per window. Each record is named after the area that draws it
// (`state/X` holds it, area `X` draws it), or after what it holds across areas: the jobs under
// way, the editing under way and what the desktop lends.
struct App {
  std::optional<Document> document;
  PerDocument per_document;  // replaced with the document: see `replace_document`
  DocumentView view;
  HomeState home;
  RenderState render;
  EditingState editing;
  JobsState jobs;
  DialogsState dialogs;
  PanelsState panels;
  RibbonState ribbon;
  FrameState frame;
  DesktopHooks desktop;

  shell::Settings settings;
  // Sign-in and server calls: how every request is made; each worker gets a copy.
  net::ClientSettings client;
  cloud::CloudAccount account;
  SaveToCalls save_to_calls = server_save_to_calls(client);
  WorkspaceCalls workspace = server_workspace_calls(client);
};

}  // namespace pdf::state
