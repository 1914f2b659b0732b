#pragma once

// The matters the user may save into and where each keeps its files: the workspace's own
// storage, a OneDrive folder or a Google Drive folder, with the folders inside them. Each call
// runs on a worker of its own, which sends one `SaveToReply` to the "Save to" window; the ids
// carried back let the window drop answers for a matter, kind or folder it no longer shows.
//
// A sources answer names kinds by exact text, e.g. {"sources": ["onedrive", "s3"], "preferred":
// "google_drive"} gives kinds [OneDrive, S3] and preferred GoogleDrive; unknown texts ("S3")
// are dropped, and a list left empty means the workspace's own storage.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "net/http_client.hpp"
#include "pdf/cloud/account.hpp"
#include "pdf/cloud/server_client.hpp"

namespace pdf::cloud {

struct Matter {
  std::string id;
  std::string label;
  bool operator==(const Matter&) const = default;
};

// In the order the window lists them.
enum class StorageKind { S3, OneDrive, GoogleDrive };

// "s3", "onedrive" or "google_drive", compared exactly; none for any other text.
std::optional<StorageKind> storage_kind_of(std::string_view text);

struct MatterSources {
  std::vector<StorageKind> kinds;  // never empty
  StorageKind preferred = StorageKind::S3;  // not necessarily one of `kinds`
  bool operator==(const MatterSources&) const = default;
};

struct FolderItem {
  std::string id;
  std::string name;
  bool operator==(const FolderItem&) const = default;
};

// The trail runs from the matter's own folder down to the listed one.
struct FolderListing {
  std::vector<FolderItem> trail;
  std::vector<FolderItem> folders;
  bool operator==(const FolderListing&) const = default;
};

struct MattersReply {
  CloudReply<std::vector<Matter>> reply;
};
struct StorageReply {
  std::string matter_id;
  CloudReply<MatterSources> reply;
};
struct FoldersReply {
  std::string matter_id;
  StorageKind kind;
  std::optional<std::string> folder;
  CloudReply<std::optional<FolderListing>> reply;  // none: nothing to list
};
// `request` is the number the window started the save with.
struct SavedReply {
  std::uint64_t request = 0;
  CloudReply<std::string> reply;  // the stored name
};
using SaveToReply = std::variant<MattersReply, StorageReply, FoldersReply, SavedReply>;

ApiResult<std::vector<Matter>> list_matters(const net::ClientSettings& settings,
                                            const std::string& access_token);

// "/api/record-documents/sources?recordId={}", the id encoded.
std::string record_sources_path(std::string_view matter_id);
ApiResult<MatterSources> list_record_sources(const net::ClientSettings& settings,
                                             const std::string& path,
                                             const std::string& access_token);

// The folders in the matter's own folder (`folder` none) or in one below it; none when the kind
// has nothing to list: the workspace's storage, or a matter without a Google Drive folder yet.
ApiResult<std::optional<FolderListing>> list_storage_folder(
    const net::ClientSettings& settings, StorageKind kind, const std::string& record_id,
    const std::optional<std::string>& folder, const std::string& access_token);

// Either value may be missing (null pointer); elements that are not folders are skipped.
FolderListing read_folder_listing(const nlohmann::json* trail, const nlohmann::json* items);
// An object with a text "id" and a text "name"; folders also need "isFolder" true.
std::optional<FolderItem> read_folder_items(const nlohmann::json& value);

// Thread bodies: each runs its call under the refresh rule and sends one reply.
void matters_worker(net::ClientSettings settings, base::Sender<SaveToReply> reply, Session session);
void record_sources_worker(net::ClientSettings settings, base::Sender<SaveToReply> reply,
                           std::string matter_id, Session session);
void folder_list_worker(net::ClientSettings settings, base::Sender<SaveToReply> reply,
                        StorageKind kind, std::string matter_id, std::optional<std::string> folder,
                        Session session);

}  // namespace pdf::cloud
