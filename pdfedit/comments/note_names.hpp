#pragma once

// The names (/NM) of a file's annotations, so that every name the program gives, to a comment,
// a reply or a review state, is one no other annotation of the file has. Names that came with a
// note (from a comment file, an added page, another program) are kept wherever they are free.

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace pdfedit::comments {

class NoteNames {
 public:
  // A name some annotation has already.
  void hold(const std::string& name) { names_.insert(name); }
  bool held(const std::string& name) const { return names_.count(name) > 0; }

  // `wanted` when nothing has it yet, else the first of "{wanted}-2", "{wanted}-3", ... that is
  // free; held from then on. An empty `wanted` is taken as "kq".
  std::string claim(const std::string& wanted);

 private:
  std::unordered_set<std::string> names_;
  // Where the search for a free suffix of each name goes on, so that many notes wanting one
  // name are named in one pass.
  std::unordered_map<std::string, unsigned long long> next_;
};

}  // namespace pdfedit::comments
