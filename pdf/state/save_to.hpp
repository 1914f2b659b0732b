#pragma once

// The "Save to" window's state: a matter, where it keeps its files and a folder there, chosen
// step by step from the workspace server's answers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "net/http_client.hpp"
#include "pdf/cloud/account.hpp"
#include "pdf/cloud/matter_save.hpp"
#include "pdf/cloud/matters.hpp"

namespace pdf::state {

struct App;

// The workspace client's matter types, as the window uses them.
using cloud::FolderItem;
using cloud::FolderListing;
using cloud::FoldersReply;
using cloud::Matter;
using cloud::MatterSources;
using cloud::MattersReply;
using cloud::SavedReply;
using cloud::SaveRequest;
using cloud::SaveToReply;
using cloud::StorageKind;
using cloud::StorageReply;

// The workers the window starts; each sends one reply on the sender it is given.
struct SaveToCalls {
  std::function<void(base::Sender<SaveToReply>, cloud::Session)> matters;
  std::function<void(base::Sender<SaveToReply>, std::string matter_id, cloud::Session)> sources;
  std::function<void(base::Sender<SaveToReply>, StorageKind, std::string matter_id,
                     std::optional<std::string> folder, cloud::Session)>
      folders;
  std::function<void(base::Sender<SaveToReply>, std::uint64_t request, SaveRequest, cloud::Session)>
      save;
};

// The workspace server's workers, each started on a thread of its own with these settings.
SaveToCalls server_save_to_calls(const net::ClientSettings& settings);

struct ListingWaiting {};
struct ListingNothing {};
struct ListingListed {
  FolderListing listing;
};
using ListingState = std::variant<ListingWaiting, ListingNothing, ListingListed>;

struct ChosenMatter {
  std::string id;
  std::string label;
};

// Where the save under way was asked to go, kept so that its sentence names that place.
struct SaveUnderWay {
  std::uint64_t request = 0;
  StorageKind kind;
  std::string label;
  std::vector<FolderItem> trail;
};

struct SaveToState {
  SaveToState(base::Sender<SaveToReply> tx, base::Receiver<SaveToReply> rx)
      : sender(std::move(tx)), receiver(std::move(rx)) {}
  base::Sender<SaveToReply> sender;
  base::Receiver<SaveToReply> receiver;
  std::string file_name;
  std::string search;
  std::optional<std::vector<Matter>> matters;
  std::optional<ChosenMatter> matter;
  std::optional<MatterSources> sources;
  std::optional<std::string> folder;
  std::optional<std::string> saved;  // the sentence of the save that landed
  std::optional<std::string> error;
  ListingState listing = ListingWaiting{};
  base::SharedBytes bytes;
  bool saving = false;
  std::optional<StorageKind> kind;
  std::optional<SaveUnderWay> save_under_way;
  std::uint64_t last_request = 0;
  // Nobody is signed in, so no worker is out for what is not yet known.
  bool signed_out = false;
};

inline constexpr std::size_t MAX_MATTERS_SHOWN = 60;

// "Corvel storage", "OneDrive", "Google Drive".
const char* storage_name(StorageKind kind);

// The matters whose label holds the trimmed, lower-cased search, at most MAX_MATTERS_SHOWN.
std::vector<const Matter*> matching_matters(const std::vector<Matter>& matters,
                                            const std::string& search);

// The green sentence of a save into `label`'s files of `kind`, inside the trail's last folder
// when the trail goes below the matter's own.
std::string saved_sentence(const std::string& stored, StorageKind kind, const std::string& label,
                           const std::vector<FolderItem>& trail);

// Opens the window afresh for the PDF and starts looking for the user's matters.
void open_save_to(App& app, std::string file_name, base::SharedBytes bytes);

// What the user asked of the window in one frame.
struct SaveToRequests {
  bool close = false;
  std::optional<ChosenMatter> choose_matter;  // an empty id: "Choose another"
  std::optional<StorageKind> choose_kind;
  std::optional<std::optional<std::string>> open_folder;  // inner none: the matter's own
  bool save = false;
};

// Takes the workers' replies; true when a repaint should come soon because one is expected.
bool take_save_to_replies(App& app);
void apply_save_to_requests(App& app, const SaveToRequests& requests);

}  // namespace pdf::state
