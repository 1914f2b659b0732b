#pragma once

// The home screen's "Shared with me" list, as the rest of the window sees it.

#include <string>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "pdf/cloud/account.hpp"

namespace pdf::cloud {

struct SharedListNotLoaded {};
struct SharedListLoading {
  base::Receiver<cloud::CloudReply<std::vector<cloud::SharedPdf>>> rx;
};
struct SharedListLoaded {
  std::vector<cloud::SharedPdf> pdfs;
};
struct SharedListFailed {
  std::string sentence;
};

// Not loaded makes the home screen fetch the list again.
using SharedList =
    std::variant<SharedListNotLoaded, SharedListLoading, SharedListLoaded, SharedListFailed>;

}  // namespace pdf::cloud
