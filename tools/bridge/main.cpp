// vantora-bridge: the command handler without a window. Reads one call per line on stdin,
//   {"id": <any>, "cmd": "db_...", "args": {...}}
// runs each as its own task and prints one line per settled call, in completion order:
//   {"id": <id>, "ok": true, "value": <result>}  or
//   {"id": <id>, "ok": false, "error": {"code": "<kind>", "message": "<text>"}}
// At the end of input it waits for the calls in flight, then exits 0. Replies are written by a
// thread of their own; while more than kQueuedReplyBound of them wait for stdout to be read, no
// further line is read from stdin.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/command_runner.h"
#include "runtime/output_queue.h"
#include "types/json_values.h"
#include "types/json_writer.h"

namespace {

// Replies waiting for a reader of stdout beyond this stop the reading of stdin until they are
// written: a caller that does not read its replies cannot make the bridge grow without end.
constexpr std::size_t kQueuedReplyBound = std::size_t{32} << 20;

class ReplyPrinter {
 public:
  ReplyPrinter()
      : output_(
            kQueuedReplyBound,
            [](const std::string& line) { std::cout.write(line.data(), static_cast<std::streamsize>(line.size())); },
            [] { std::cout.flush(); }) {}

  // The envelope is written around the value, inside its own buffer (a result's rows are most
  // of it): no line is assembled in a second buffer. Never blocks: the line is queued.
  void print(const std::string& id_json, vantora::CommandOutcome outcome) {
    std::string head = "{\"id\":" + id_json + (outcome.ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":");
    // A value is JSON already; a rejection is written as {"code", "message"}.
    std::string line;
    if (!outcome.ok) {
      line = std::move(head) + vantora::rejection_json(outcome);
    } else {
      line = std::move(outcome.value);
      line.insert(0, head);
    }
    line += "}\n";
    output_.push(std::move(line));
  }

  // Blocks while too much waits to be written.
  void wait_for_room() { output_.wait_for_room(); }
  // Blocks until every reply is written.
  void drain() { output_.drain(); }

 private:
  vantora::OutputQueue output_;
};

// Submits one input line; a line that is not a call is answered at once.
void handle_line(const std::string& line, vantora::CommandRunner& runner, ReplyPrinter& printer) {
  auto parsed = vantora::parse_request_json(line);
  if (!parsed) {
    const bool deep = parsed.error() != "not valid JSON";
    printer.print("null", {false, deep ? "bridge: the line is " + parsed.error() : "bridge: a line must be a JSON object",
                            vantora::FailureCode::InvalidArgs});
    return;
  }
  auto call = std::move(parsed).value();
  if (!call.is_object()) {
    printer.print("null", {false, "bridge: a line must be a JSON object", vantora::FailureCode::InvalidArgs});
    return;
  }
  std::string id_json = call.contains("id") ? call["id"].dump() : "null";
  auto cmd = call.find("cmd");
  if (cmd == call.end() || !cmd->is_string()) {
    printer.print(id_json, {false, "bridge: the member \"cmd\" must be a string", vantora::FailureCode::InvalidArgs});
    return;
  }
  auto args = call.find("args");
  std::string args_json = args == call.end() ? "{}" : args->dump();
  runner.submit(cmd->get<std::string>(), std::move(args_json),
                [&printer, id_json](vantora::CommandOutcome outcome) {
                  printer.print(id_json, std::move(outcome));
                });
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  // Untie: reading std::cin would otherwise flush std::cout from this thread, racing the
  // printer's writing thread (seen as a reply printed twice).
  std::cin.tie(nullptr);
  ReplyPrinter printer;
  vantora::CommandRunner runner;
  std::string line;
  for (;;) {
    printer.wait_for_room();
    if (!std::getline(std::cin, line)) break;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    handle_line(line, runner, printer);
  }
  runner.wait_idle();
  printer.drain();
  return 0;
}
