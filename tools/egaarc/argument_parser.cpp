/*
 * Sorts a command's arguments into operands and options, checked against the command's table of
 * option specs. Options are stored under their long name however they were typed, and value and
 * whole_number look them up by it afterwards. Wrong usage is thrown as a usage error that starts
 * with the command's name.
 */
#include "tools/egaarc/argument_parser.h"

#include <algorithm>
#include <charconv>

#include "tools/egaarc/command_failure.h"

namespace egaview::egaarc {

namespace {

std::string usage_hint(std::string_view command) {
  return " (see egaarc " + std::string(command) + " --help)";
}

// The result points into specs, or is null when no spec has that name.
const OptionSpec* find_spec(std::span<const OptionSpec> specs, std::string_view name) {
  const auto found = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& spec) {
    return spec.long_name == name || (!spec.short_name.empty() && spec.short_name == name);
  });
  return found == specs.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> ParsedArguments::value(std::string_view long_name) const {
  const auto found = options_.find(long_name);
  if (found == options_.end()) return std::nullopt;
  return found->second;
}

// The fallback is returned as it is, without the range check.
int ParsedArguments::whole_number(std::string_view long_name, int lowest, int highest, int fallback) const {
  const std::optional<std::string> text = value(long_name);
  if (!text) return fallback;
  int number = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, number);
  // The stop test rejects trailing characters: "12x" parses as 12 but stops before the x. An empty
  // value fails with an error from from_chars.
  if (error != std::errc{} || stop != end || number < lowest || number > highest) {
    throw usage_error(command_ + ": " + std::string(long_name) + " takes a whole number from " +
                      std::to_string(lowest) + " to " + std::to_string(highest) + ", not '" + *text + "'");
  }
  return number;
}

ParsedArguments parse_arguments(std::string_view command, std::span<const std::string> arguments,
                                std::span<const OptionSpec> specs) {
  ParsedArguments parsed;
  parsed.command_ = command;
  const std::string prefix = std::string(command) + ": ";
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" and an empty argument count as operands, while "-5" is looked up as an option
    // unless "--" came before it.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      parsed.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // "--name=VALUE" and "-oVALUE" carry their value in the same argument.
    std::string name = argument;
    // Unset differs from empty: "--name=" attaches an empty value, so the next argument is not
    // consumed.
    std::optional<std::string> attached;
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        name = argument.substr(0, equals);
        attached = argument.substr(equals + 1);
      }
    } else if (argument.size() > 2) {
      // Everything after the letter is the value, an equals sign included: "-o=5" gives "=5".
      name = argument.substr(0, 2);
      attached = argument.substr(2);
    }
    const OptionSpec* spec = find_spec(specs, name);
    if (spec == nullptr)
      throw usage_error(prefix + "unknown option '" + argument + "'" + usage_hint(command));
    const std::string long_name(spec->long_name);
    // Because the key is the long name, giving the short and the long form together is also caught
    // as a repeat.
    if (parsed.options_.contains(long_name))
      throw usage_error(prefix + long_name + " is given more than once");
    if (spec->value == OptionValue::none) {
      if (attached) throw usage_error(prefix + long_name + " takes no value");
      // The empty entry marks the flag as present; value returns nullopt for one that was not
      // given.
      parsed.options_[long_name] = "";
      continue;
    }
    if (!attached) {
      if (i + 1 == arguments.size()) throw usage_error(prefix + long_name + " needs a value");
      // The next argument is taken whatever it looks like, even "--" or another option, and the
      // increment keeps the loop from parsing it again.
      attached = arguments[++i];
    }
    parsed.options_[long_name] = *attached;
  }
  return parsed;
}

}  // namespace egaview::egaarc
