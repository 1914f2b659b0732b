#include <gtest/gtest.h>

#include <string_view>

#include "pdf/cloud/matter_save.hpp"
#include "pdf/cloud/pdf_tools.hpp"
#include "pdf/cloud/server_client.hpp"
#include "pdf/cloud/workspace_pdfs.hpp"

namespace {

// Many tests compare answers with these constants; this one holds the constants to the words
// the user is promised, so a changed sentence cannot pass them all at once.
TEST(CloudSentences, are_the_words_users_are_promised) {
  using namespace pdf::cloud;
  const std::pair<std::string_view, std::string_view> cases[] = {
      {kNotSaved, "Could not save it. Please try again."},
      {kNeedsNewerCorvel, "This needs a newer Corvel. Try again once it has updated."},
      {kInputNotUploaded, "The file did not upload, please try again."},
      {kResultNotArrived, "The result did not arrive, please try again."},
      {kResultBrokeOff, "The result stopped arriving part way. Try again."},
      {kNoAnswer, "Could not reach Corvel. Check the connection and try again."},
      {kUnreadableAnswer, "Corvel sent an answer this app could not read."},
      {kTryAgainLater, "Corvel could not answer just now. Try again in a moment."},
      {kDownloadFailed, "That PDF could not be downloaded. Try again in a moment."},
      {kDownloadBrokeOff, "That PDF stopped downloading part way. Try again."},
      {kUploadFailed, "The PDF did not reach Corvel. Your changes are still here; try Save again."},
  };
  for (const auto& [constant, promised] : cases) EXPECT_EQ(constant, promised);
}

}  // namespace
