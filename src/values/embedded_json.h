// Embedded json/jsonb cell values written again as the row JSON carries them: object members
// in ascending byte order of the name, the last of equal names kept, strings escaped as the
// JSON writer escapes them, integers exact and other numbers as the shortest text that reads
// back the same double. One instance keeps its parser's buffers between cells.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vantora {

class EmbeddedJsonWriter {
 public:
  EmbeddedJsonWriter();
  ~EmbeddedJsonWriter();
  EmbeddedJsonWriter(EmbeddedJsonWriter&&) noexcept;
  EmbeddedJsonWriter& operator=(EmbeddedJsonWriter&&) noexcept;

  // Appends `text` rewritten; false, with nothing appended, when it is not JSON or nests
  // deeper than the parsers take.
  bool append(std::string& out, std::string_view text);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vantora
