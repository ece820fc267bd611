// vantora-bridge: the command handler without a window. Reads one call per line on stdin,
//   {"id": <any>, "cmd": "db_...", "args": {...}}
// runs each as its own task and prints one line per settled call, in completion order:
//   {"id": <id>, "ok": true, "value": <result>}  or  {"id": <id>, "ok": false, "error": "<text>"}
// (a coded rejection carries an object {"code", "message"} as its error).
// At the end of input it waits for the calls in flight, then exits 0.
#include <iostream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/command_runner.h"
#include "types/json_values.h"
#include "types/json_writer.h"

namespace {

class ReplyPrinter {
 public:
  // The envelope is written around the value, which goes out as it is (a result's rows are
  // most of it): no line is assembled in a second buffer.
  void print(const std::string& id_json, const vantora::CommandOutcome& outcome) {
    std::string head = "{\"id\":" + id_json + (outcome.ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":");
    // A value and a coded rejection are JSON already; an error text is quoted.
    const bool quote = !outcome.ok && !outcome.error_is_object;
    std::string quoted;
    if (quote) vantora::append_json_string(quoted, outcome.value);
    const std::string& body = quote ? quoted : outcome.value;
    std::lock_guard hold(mutex_);
    std::cout.write(head.data(), static_cast<std::streamsize>(head.size()));
    std::cout.write(body.data(), static_cast<std::streamsize>(body.size()));
    std::cout << "}\n" << std::flush;
  }

 private:
  std::mutex mutex_;
};

// Submits one input line; a line that is not a call is answered at once.
void handle_line(const std::string& line, vantora::CommandRunner& runner, ReplyPrinter& printer) {
  auto parsed = vantora::parse_request_json(line);
  if (!parsed) {
    const bool deep = parsed.error() != "not valid JSON";
    printer.print("null", {false, deep ? "bridge: the line is " + parsed.error() : "bridge: a line must be a JSON object"});
    return;
  }
  auto call = std::move(parsed).value();
  if (!call.is_object()) {
    printer.print("null", {false, "bridge: a line must be a JSON object"});
    return;
  }
  std::string id_json = call.contains("id") ? call["id"].dump() : "null";
  auto cmd = call.find("cmd");
  if (cmd == call.end() || !cmd->is_string()) {
    printer.print(id_json, {false, "bridge: the member \"cmd\" must be a string"});
    return;
  }
  auto args = call.find("args");
  std::string args_json = args == call.end() ? "{}" : args->dump();
  runner.submit(cmd->get<std::string>(), std::move(args_json),
                [&printer, id_json](vantora::CommandOutcome outcome) {
                  printer.print(id_json, outcome);
                });
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  // Untie: reading std::cin would otherwise flush std::cout from this thread, outside the
  // printer's lock, racing a worker's write (seen as a reply printed twice).
  std::cin.tie(nullptr);
  ReplyPrinter printer;
  vantora::CommandRunner runner;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    handle_line(line, runner, printer);
  }
  runner.wait_idle();
  return 0;
}
