/*
 * Drives the window that saves a PDF into a matter's files. open_save_to creates the state with
 * its channel, apply_save_to_requests turns the user's choices into calls that start workers, and
 * take_save_to_replies drains their answers into the state. The steps depend on each other: a
 * matter brings its storage kinds, a kind brings a folder listing, and a save needs both matter
 * and kind. Since the user can move on while a worker is out, replies about a matter, folder or
 * save are matched against the present choice before they count.
 */
#include "pdf/state/save_to.hpp"

#include <algorithm>
#include <thread>

#include "base/background.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/search_text.hpp"

namespace pdf::state {
namespace {

constexpr const char* SIGN_IN = "Sign in to Corvel on Home to save to a matter's files.";
constexpr const char* SIGNED_OUT = "Your Corvel sign in has ended. Sign in again from Home.";

// The pointer leads into the account itself, so fetch it again after anything that may change the
// sign-in.
const cloud::Session* session_of(const App& app) {
  const auto* user = std::get_if<cloud::SignedInUser>(&app.account.user);
  return user ? &user->session : nullptr;
}

// The value of a reply; otherwise its sentence goes to `error`, and a session it brought or an
// ended sign-in is noted for after the messages.
template <class T>
T* value_of(cloud::CloudReply<T>& reply, SaveToState& state, std::vector<cloud::Session>& sessions,
            bool& signed_out) {
  if (auto* done = std::get_if<cloud::Done<T>>(&reply)) {
    if (done->new_session) sessions.push_back(*done->new_session);
    // The value still lives inside the reply, so callers copy what they want to keep before the
    // message goes.
    return &done->value;
  }
  if (std::holds_alternative<cloud::SignedOut>(reply)) {
    signed_out = true;
    state.error = SIGNED_OUT;
  } else {
    state.error = std::get<cloud::Failed>(reply).message;
  }
  return nullptr;
}

// Lists the folder, or says why nothing can be listed: a listing is waited for only while a
// worker is out for it.
void start_folder_listing(App& app, const std::string& matter_id, StorageKind kind,
                          std::optional<std::string> folder) {
  if (!app.dialogs.save_to) return;
  SaveToState& state = *app.dialogs.save_to;
  // Recorded before the worker starts, because its reply is accepted only if it names this same
  // folder. Opening another folder thereby makes the earlier listing stale.
  state.folder = folder;
  const cloud::Session* session = session_of(app);
  if (!session || !app.save_to_calls.folders) {
    state.listing = ListingNothing{};
    state.error = SIGN_IN;
    return;
  }
  state.listing = ListingWaiting{};
  app.save_to_calls.folders(state.sender, kind, matter_id, std::move(folder), *session);
}

}  // namespace

SaveToCalls server_save_to_calls(const net::ClientSettings& settings) {
  SaveToCalls calls;
  // Each function holds its own copy of the settings, so the calls stay usable after the argument
  // is gone.
  calls.matters = [settings](base::Sender<SaveToReply> tx, cloud::Session session) {
    base::run_in_background(cloud::matters_worker, settings, std::move(tx), std::move(session));
  };
  calls.sources = [settings](base::Sender<SaveToReply> tx, std::string matter,
                             cloud::Session session) {
    base::run_in_background(cloud::record_sources_worker, settings, std::move(tx),
                            std::move(matter), std::move(session));
  };
  calls.folders = [settings](base::Sender<SaveToReply> tx, StorageKind kind, std::string matter,
                             std::optional<std::string> folder, cloud::Session session) {
    base::run_in_background(cloud::folder_list_worker, settings, std::move(tx), kind,
                            std::move(matter), std::move(folder), std::move(session));
  };
  calls.save = [settings](base::Sender<SaveToReply> tx, std::uint64_t request, SaveRequest save,
                          cloud::Session session) {
    base::run_in_background(cloud::save_to_matter_worker, settings, std::move(tx), request,
                            std::move(save), std::move(session));
  };
  return calls;
}

const char* storage_name(StorageKind kind) {
  switch (kind) {
    case StorageKind::S3:
      return "Corvel storage";
    case StorageKind::OneDrive:
      return "OneDrive";
    case StorageKind::GoogleDrive:
      return "Google Drive";
  }
  return "";
}

// The result points into matters, so it holds only while that vector is left unchanged.
std::vector<const Matter*> matching_matters(const std::vector<Matter>& matters,
                                            const std::string& search) {
  const std::string query = search_query(search);
  std::vector<const Matter*> shown;
  for (const Matter& matter : matters) {
    if (shown.size() == MAX_MATTERS_SHOWN) break;
    // An empty query is found at position 0 of every label, so a blank search shows the first
    // MAX_MATTERS_SHOWN matters.
    if (lower_cased(matter.label).find(query) != std::string::npos) shown.push_back(&matter);
  }
  return shown;
}

std::string saved_sentence(const std::string& stored, StorageKind kind, const std::string& label,
                           const std::vector<FolderItem>& trail) {
  if (kind == StorageKind::S3)
    return "Saved " + stored + " to the documents of " + label + ", in Corvel storage.";
  const std::string place = storage_name(kind);
  // The trail's first entry is the matter's own folder, so only a second one means a folder below
  // it. For OneDrive, a trail ending in "Drafts" and the label "Lease" give "Saved a.pdf to the
  // Drafts folder of Lease, in OneDrive."
  if (trail.size() >= 2)
    return "Saved " + stored + " to the " + trail.back().name + " folder of " + label + ", in " +
           place + ".";
  return "Saved " + stored + " to the " + place + " folder of " + label + ".";
}

void open_save_to(App& app, std::string file_name, base::SharedBytes bytes) {
  auto [tx, rx] = base::channel<SaveToReply>();
  app.dialogs.save_to.reset();
  // A new window gets a new channel, so a worker still out for the previous window cannot deliver
  // its answer here. The rest of the state starts from its defaults too.
  app.dialogs.save_to.emplace(std::move(tx), std::move(rx));
  app.dialogs.save_to->file_name = std::move(file_name);
  app.dialogs.save_to->bytes = std::move(bytes);
  const cloud::Session* session = session_of(app);
  if (session && app.save_to_calls.matters) {
    app.save_to_calls.matters(app.dialogs.save_to->sender, *session);
  } else {
    app.dialogs.save_to->error = SIGN_IN;
  }
}

bool take_save_to_replies(App& app) {
  if (!app.dialogs.save_to) return false;
  SaveToState& state = *app.dialogs.save_to;
  // Sessions, the end of a sign-in and follow-up listings are only noted in the loop and acted on
  // after it, so that a new listing starts with the newest session.
  std::vector<cloud::Session> sessions;
  bool signed_out = false;
  bool list_own_folder = false;
  bool list_again = false;
  while (auto message = state.receiver.try_recv()) {
    if (auto* matters = std::get_if<MattersReply>(&*message)) {
      if (auto* list = value_of(matters->reply, state, sessions, signed_out)) state.matters = *list;
    } else if (auto* storage = std::get_if<StorageReply>(&*message)) {
      // The user has picked another matter since this was asked. Skipping here also leaves the
      // present error sentence alone.
      if (!state.matter || state.matter->id != storage->matter_id) continue;
      if (auto* sources = value_of(storage->reply, state, sessions, signed_out)) {
        state.sources = *sources;
        const auto& kinds = sources->kinds;
        // The preferred kind is taken only if the matter really offers it; otherwise the first one
        // offered is used.
        if (std::find(kinds.begin(), kinds.end(), sources->preferred) != kinds.end()) {
          state.kind = sources->preferred;
        } else if (!kinds.empty()) {
          state.kind = kinds.front();
        }
        state.listing = ListingWaiting{};
        list_own_folder = state.kind.has_value();
      }
    } else if (auto* folders = std::get_if<FoldersReply>(&*message)) {
      // Matter, kind and folder must all agree, because several listings can be out at once and
      // may answer in any order.
      if (!state.matter || state.matter->id != folders->matter_id || state.kind != folders->kind ||
          state.folder != folders->folder)
        continue;
      auto* listing = value_of(folders->reply, state, sessions, signed_out);
      // Two cases end the wait with nothing listed: the call failed, or it succeeded but brought
      // no listing. Only the first leaves an error sentence.
      if (listing && *listing) {
        state.listing = ListingListed{**listing};
      } else {
        state.listing = ListingNothing{};
      }
    } else if (auto* saved = std::get_if<SavedReply>(&*message)) {
      // Only the save under way answers; an earlier one's reply was for a window since reset.
      if (!state.save_under_way || state.save_under_way->request != saved->request) continue;
      // Taking the request out clears it in the same step, so a second reply with this number
      // would be ignored. The copy still says where the save was sent, whatever is chosen by now.
      const SaveUnderWay asked = *std::exchange(state.save_under_way, std::nullopt);
      state.saving = false;
      if (auto* stored = value_of(saved->reply, state, sessions, signed_out)) {
        state.saved = saved_sentence(*stored, asked.kind, asked.label, asked.trail);
        // A first save to Google Drive makes the matter's folder, which is then there to list.
        list_again = asked.kind == StorageKind::GoogleDrive &&
                     std::holds_alternative<ListingNothing>(state.listing);
      }
    }
  }
  // Renewed sessions are stored before a sign-out is applied, so when one batch brings both, the
  // sign-out wins.
  for (const cloud::Session& session : sessions) cloud::keep_session(app.account, session);
  if (signed_out) cloud::end_session(app.account);
  if (list_own_folder && state.matter && state.kind)
    start_folder_listing(app, state.matter->id, *state.kind, std::nullopt);
  else if (list_again && state.matter && state.kind == StorageKind::GoogleDrive)
    start_folder_listing(app, state.matter->id, *state.kind, state.folder);
  const bool waiting_on_listing =
      state.matter && std::holds_alternative<ListingWaiting>(state.listing);
  // The session is looked up afresh, since the sign-in may have ended a few lines above.
  return session_of(app) && (state.saving || !state.matters || waiting_on_listing);
}

void apply_save_to_requests(App& app, const SaveToRequests& requests) {
  if (!app.dialogs.save_to) return;
  // Closing wins over everything else asked in the same frame, and destroys the state, so nothing
  // may touch it afterwards.
  if (requests.close) {
    app.dialogs.save_to.reset();
    return;
  }
  SaveToState& state = *app.dialogs.save_to;
  if (requests.choose_matter) {
    // Everything below the matter in the chain belonged to the previous one and is cleared before
    // the new matter's storage is asked for.
    state.error.reset();
    state.saved.reset();
    state.sources.reset();
    state.kind.reset();
    state.listing = ListingWaiting{};
    state.folder.reset();
    if (requests.choose_matter->id.empty()) {
      state.matter.reset();
    } else {
      state.matter = *requests.choose_matter;
      const cloud::Session* session = session_of(app);
      if (session && app.save_to_calls.sources) {
        app.save_to_calls.sources(state.sender, state.matter->id, *session);
      } else {
        state.listing = ListingNothing{};
        state.error = SIGN_IN;
      }
    }
  }
  if (requests.choose_kind) {
    // Handled after the matter, which clears the kind, so a kind chosen in the same frame
    // survives. The listing starts again at the matter's own folder.
    state.kind = *requests.choose_kind;
    state.saved.reset();
    state.error.reset();
    if (state.matter) start_folder_listing(app, state.matter->id, *state.kind, std::nullopt);
  }
  // The outer optional says that a folder was asked for; the inner one may be empty, which means
  // the matter's own folder.
  if (requests.open_folder && state.matter && state.kind)
    start_folder_listing(app, state.matter->id, *state.kind, *requests.open_folder);
  if (requests.save && state.matter && state.kind) {
    state.error.reset();
    const cloud::Session* session = session_of(app);
    if (!session || !app.save_to_calls.save) {
      state.error = SIGN_IN;
      return;
    }
    // The number grows before use, so a window's first save is 1 and its replies can be told apart
    // from those of later saves.
    SaveUnderWay asked{++state.last_request, *state.kind, state.matter->label, {}};
    if (auto* listed = std::get_if<ListingListed>(&state.listing))
      asked.trail = listed->listing.trail;
    state.saving = true;
    state.save_under_way = asked;
    app.save_to_calls.save(
        state.sender, asked.request,
        {*state.kind, state.matter->id, state.file_name, state.bytes, state.folder}, *session);
  }
}

}  // namespace pdf::state
