/*
 * Asks the server for the user's matters, the storages a matter can use and the folders inside
 * one, and turns the JSON answers into typed lists. Each worker runs its list call under the
 * refresh rule and sends one reply on the channel it shares with the others. Matters and sources
 * are read strictly, so one malformed entry makes the whole answer unreadable, while folder
 * listings skip entries they cannot read.
 */
#include "pdf/cloud/matters.hpp"

#include "net/strict_json.hpp"
#include "pdf/cloud/retry.hpp"

namespace pdf::cloud {
namespace {

ApiError unreadable(std::uint16_t status) { return {status, std::string(kUnreadableAnswer)}; }

bool is_true(const nlohmann::json& object, const char* key) {
  return boolean_in(object, key) == true;
}

// Null when the value is not an object or lacks the key. The pointer leads into `object`, so it is
// valid only while that JSON lives.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::vector<Matter>> read_matters(const nlohmann::json& answer) {
  const nlohmann::json* matters = member(answer, "matters");
  if (!matters || !matters->is_array()) return std::nullopt;
  std::vector<Matter> list;
  for (const nlohmann::json& entry : *matters) {
    auto id = text_in(entry, "id");
    auto label = text_in(entry, "label");
    // One entry without an id or a label rejects the list, so a shortened list is not mistaken for
    // the full one. An empty array is a valid answer.
    if (!id || !label) return std::nullopt;
    list.push_back({std::move(*id), std::move(*label)});
  }
  return list;
}

// Entries must be strings, but a string that names no known kind is passed over. With ["s3",
// "dropbox"] only S3 is kept.
std::optional<MatterSources> read_sources(const nlohmann::json& answer) {
  const nlohmann::json* sources = member(answer, "sources");
  if (!sources || !sources->is_array()) return std::nullopt;
  MatterSources read;
  for (const nlohmann::json& text : *sources) {
    if (!text.is_string()) return std::nullopt;
    if (auto kind = storage_kind_of(text.get<std::string>())) read.kinds.push_back(*kind);
  }
  // When no known kind is left, S3 stands in, so a successful read has at least one kind.
  if (read.kinds.empty()) read.kinds.push_back(StorageKind::S3);
  if (const nlohmann::json* preferred = member(answer, "preferred")) {
    // An absent or null preference leaves the member at its default, an unknown name falls back to
    // S3, and any other type rejects the answer. The preference is not checked against the kinds
    // read above.
    if (!preferred->is_null() && !preferred->is_string()) return std::nullopt;
    if (preferred->is_string()) {
      read.preferred = storage_kind_of(preferred->get<std::string>()).value_or(StorageKind::S3);
    }
  }
  return read;
}

// The path with "&folderId={}" when a folder is named.
std::string with_folder(std::string path, const std::optional<std::string>& folder) {
  // Joined with "&", so the path must already have a query, as both paths built below do.
  if (folder) path += "&folderId=" + encode_query_value(*folder);
  return path;
}

}  // namespace

// The comparison is exact, so "S3" in upper case is not recognised.
std::optional<StorageKind> storage_kind_of(std::string_view text) {
  if (text == "s3") return StorageKind::S3;
  if (text == "onedrive") return StorageKind::OneDrive;
  if (text == "google_drive") return StorageKind::GoogleDrive;
  return std::nullopt;
}

ApiResult<std::vector<Matter>> list_matters(const net::ClientSettings& settings,
                                            const std::string& access_token) {
  // Filled by the call so that an answer which arrived but cannot be read is reported with its own
  // status.
  std::uint16_t status = 0;
  auto answer = get_json(settings, access_token, "/api/mail/matters", &status);
  if (auto* error = std::get_if<ApiError>(&answer)) return *error;
  auto matters = read_matters(std::get<nlohmann::json>(answer));
  if (!matters) return unreadable(status);
  return std::move(*matters);
}

std::string record_sources_path(std::string_view matter_id) {
  return "/api/record-documents/sources?recordId=" + encode_query_value(matter_id);
}

ApiResult<MatterSources> list_record_sources(const net::ClientSettings& settings,
                                             const std::string& path,
                                             const std::string& access_token) {
  std::uint16_t status = 0;
  auto answer = get_json(settings, access_token, path, &status);
  if (auto* error = std::get_if<ApiError>(&answer)) return *error;
  auto sources = read_sources(std::get<nlohmann::json>(answer));
  if (!sources) return unreadable(status);
  return std::move(*sources);
}

// An empty optional means there are no folders to browse, which differs from a listing that is
// merely empty and from an error.
ApiResult<std::optional<FolderListing>> list_storage_folder(
    const net::ClientSettings& settings, StorageKind kind, const std::string& record_id,
    const std::optional<std::string>& folder, const std::string& access_token) {
  // Answered without any call to the server.
  if (kind == StorageKind::S3) return std::optional<FolderListing>();
  const bool onedrive = kind == StorageKind::OneDrive;
  const std::string path =
      with_folder(onedrive ? "/api/onedrive/files?projectId=" + encode_query_value(record_id)
                           : "/api/record-documents/google-drive?recordId=" +
                                 encode_query_value(record_id),
                  folder);
  auto answer = get_json(settings, access_token, path);
  if (auto* error = std::get_if<ApiError>(&answer)) return *error;
  // A reference into `answer`, which must outlive the pointers that `member` hands to the reader
  // below.
  const nlohmann::json& listing = std::get<nlohmann::json>(answer);
  if (onedrive) {
    return std::optional<FolderListing>(
        read_folder_listing(member(listing, "trail"), member(listing, "items")));
  }
  // A matter whose Drive folder is not linked yet gives no listing instead of an error. A missing
  // "linked" is treated the same way.
  if (!is_true(listing, "linked")) return std::optional<FolderListing>();
  return std::optional<FolderListing>(
      read_folder_listing(member(listing, "trail"), member(listing, "files")));
}

// Either pointer may be null, and a value that is not an array counts as empty, so this cannot
// fail. The order of the answer is kept in both lists.
FolderListing read_folder_listing(const nlohmann::json* trail, const nlohmann::json* items) {
  FolderListing listing;
  if (trail && trail->is_array()) {
    for (const nlohmann::json& entry : *trail) {
      auto id = text_in(entry, "id");
      auto name = text_in(entry, "name");
      if (id && name) listing.trail.push_back({std::move(*id), std::move(*name)});
    }
  }
  if (items && items->is_array()) {
    for (const nlohmann::json& entry : *items) {
      if (auto folder = read_folder_items(entry)) listing.folders.push_back(std::move(*folder));
    }
  }
  return listing;
}

std::optional<FolderItem> read_folder_items(const nlohmann::json& value) {
  // Plain files are dropped here, as is an entry without an explicit true for "isFolder".
  if (!is_true(value, "isFolder")) return std::nullopt;
  auto id = text_in(value, "id");
  auto name = text_in(value, "name");
  if (!id || !name) return std::nullopt;
  return FolderItem{std::move(*id), std::move(*name)};
}

void matters_worker(net::ClientSettings settings, base::Sender<SaveToReply> reply,
                    Session session) {
  reply.send(MattersReply{run_with_refresh<std::vector<Matter>>(
      session, [&](const std::string& token) { return list_matters(settings, token); },
      refresh_with(settings))});
}

void record_sources_worker(net::ClientSettings settings, base::Sender<SaveToReply> reply,
                           std::string matter_id, Session session) {
  // Built once, before the id is moved into the reply, and reused if the call is repeated with a
  // new token.
  const std::string path = record_sources_path(matter_id);
  auto outcome = run_with_refresh<MatterSources>(
      session, [&](const std::string& token) { return list_record_sources(settings, path, token); },
      refresh_with(settings));
  // The matter's id travels with the outcome, so the receiver can tell which matter the answer is
  // about.
  reply.send(StorageReply{std::move(matter_id), std::move(outcome)});
}

void folder_list_worker(net::ClientSettings settings, base::Sender<SaveToReply> reply,
                        StorageKind kind, std::string matter_id, std::optional<std::string> folder,
                        Session session) {
  auto outcome = run_with_refresh<std::optional<FolderListing>>(
      session,
      [&](const std::string& token) {
        return list_storage_folder(settings, kind, matter_id, folder, token);
      },
      refresh_with(settings));
  // Moving the id and folder is allowed only now: the lambda borrows both, and its last run is
  // over. Matter, kind and folder together say which request this answers.
  reply.send(FoldersReply{std::move(matter_id), kind, std::move(folder), std::move(outcome)});
}

}  // namespace pdf::cloud
