/*
 * Checks that saving over a settings file that could not be read loses nothing: the file and the
 * pictures beside it are renamed with a .damaged ending before new ones take their names. Each
 * test fills a temporary folder, saves through save_settings_in and compares the names and bytes
 * left there. A good file is the counter-case, rewritten with nothing set aside.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "pdf/shell/settings.hpp"
#include "platform/tests/helpers.hpp"

namespace fs = std::filesystem;
using pdf::shell::Settings;
namespace saved = pdfedit::saved_signature;

namespace {

class DamagedSettings : public ::testing::Test {
 protected:
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    return platform::tests::read_text(folder_ / name);
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_))
      out.insert(entry.path().filename().string());
    return out;
  }
  platform::tests::TempDir dir_{"shell-damaged"};
  // Built from dir_, so it must stay declared after it.
  fs::path folder_ = dir_.path();
};

TEST_F(DamagedSettings, the_first_save_sets_the_file_and_its_pictures_aside_deleting_nothing) {
  // The byte \xff cannot occur in UTF-8, so the whole text is refused and even the good name line
  // is not read.
  const std::string damaged = "name=Ada\nsignature_picture=signature-1.png\n\xff\n";
  put("settings.txt", damaged);
  put("signature-1.png", "first");
  put("initials-1.png", "initials");
  put("signature.png", "loose");
  // Takes the first name the set-aside picture would get, so that one must move on to -2 instead
  // of overwriting it.
  put("signature-1.png.damaged", "set aside before");
  put("notes.txt", "not ours");

  const Settings as_read = pdf::shell::load_settings_in(folder_);
  ASSERT_EQ(as_read, Settings{});
  Settings mine = as_read;
  // The new picture is numbered 1 as well, so the old signature-1.png must be out of the way
  // before it is written.
  mine.signatures = {saved::Picture{base::share(std::string("new"))}};
  ASSERT_TRUE(pdf::shell::save_settings_in(folder_, as_read, mine));

  EXPECT_EQ(read("settings.txt.damaged"), damaged);
  EXPECT_EQ(read("signature-1.png.damaged"), "set aside before");
  EXPECT_EQ(read("signature-1.png.damaged-2"), "first");
  EXPECT_EQ(read("initials-1.png.damaged"), "initials");
  EXPECT_EQ(read("signature.png.damaged"), "loose");
  EXPECT_EQ(read("signature-1.png"), "new");
  EXPECT_EQ(read("notes.txt"), "not ours");
  EXPECT_EQ(names(), (std::set<std::string>{"settings.txt", "settings.lock", "notes.txt",
                                            "settings.txt.damaged", "signature-1.png",
                                            "signature-1.png.damaged", "signature-1.png.damaged-2",
                                            "initials-1.png.damaged", "signature.png.damaged"}));

  // The new file is good: the next save tidies as usual and sets nothing more aside.
  const Settings again = pdf::shell::load_settings_in(folder_);
  ASSERT_EQ(again.signatures.size(), 1u);
  // Dropping the only signature removes its picture file, while the copies set aside stay out of
  // the tidying.
  ASSERT_TRUE(pdf::shell::save_settings_in(folder_, again, Settings{}));
  EXPECT_FALSE(fs::exists(folder_ / "signature-1.png"));
  EXPECT_TRUE(fs::exists(folder_ / "signature-1.png.damaged-2"));
  EXPECT_FALSE(fs::exists(folder_ / "settings.txt.damaged-2"));
}

TEST_F(DamagedSettings, a_file_that_cannot_be_read_is_set_aside_too) {
  put("settings.txt", "name=Ada\n");
  put("initials-2.png", "two");
  // Root may read a file whatever its mode, so taking the permissions away only has an effect for
  // an ordinary user.
  ASSERT_TRUE(platform::tests::as_ordinary_user(folder_, [&] {
    fs::permissions(folder_ / "settings.txt", fs::perms::none);
    return bool(pdf::shell::save_settings_in(folder_, Settings{}, Settings{}));
  }));
  fs::permissions(folder_ / "settings.txt.damaged", fs::perms::owner_read);
  EXPECT_EQ(read("settings.txt.damaged"), "name=Ada\n");
  EXPECT_EQ(read("initials-2.png.damaged"), "two");
}

TEST_F(DamagedSettings, a_good_file_is_rewritten_in_place) {
  put("settings.txt", "name=Ada\n");
  // Equal before and after means no change of this window's own, yet the file is still written.
  ASSERT_TRUE(pdf::shell::save_settings_in(folder_, Settings{}, Settings{}));
  EXPECT_EQ(names(), (std::set<std::string>{"settings.txt", "settings.lock"}));
}

}  // namespace
