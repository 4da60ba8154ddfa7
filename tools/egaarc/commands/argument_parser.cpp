/*
 * Splits a command's arguments into operands and options and answers questions about them.
 * parse_arguments goes through the arguments once, from left to right, matching each option
 * against the command's definitions and storing its value under the long name, whichever spelling
 * was used. The lookups in ParsedArguments therefore take the long name alone. An unknown or
 * repeated option throws, so a result that is returned holds neither.
 */
#include "tools/egaarc/commands/argument_parser.h"

#include <algorithm>
#include <charconv>

#include "tools/egaarc/reports/command_failure.h"
#include "tools/egaarc/reports/quoted_text.h"

namespace egaview::egaarc {

namespace {

std::string usage_hint(std::string_view command) {
  return " (see egaarc " + std::string(command) + " --help)";
}

const OptionDefinition* find_definition(std::span<const OptionDefinition> definitions,
                                        std::string_view name) {
  const auto found =
      std::find_if(definitions.begin(), definitions.end(), [&](const OptionDefinition& definition) {
        return definition.long_name == name ||
               (!definition.short_name.empty() && definition.short_name == name);
      });
  return found == definitions.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> ParsedArguments::value(std::string_view long_name) const {
  const auto found = options_.find(long_name);
  if (found == options_.end()) return std::nullopt;
  return found->second;
}

int ParsedArguments::whole_number(std::string_view long_name, int lowest, int highest, int fallback) const {
  const std::optional<std::string> text = value(long_name);
  if (!text) return fallback;
  int number = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, number);
  // from_chars reports empty text and numbers too large for int as errors, and stop falls short of
  // end when something follows the digits: "3x" stops at the x and is refused. The bounds
  // themselves are accepted.
  if (error != std::errc{} || stop != end || number < lowest || number > highest) {
    throw usage_error(command_ + ": " + std::string(long_name) + " takes a whole number from " +
                      std::to_string(lowest) + " to " + std::to_string(highest) + ", not " +
                      quoted_text(*text, Quoting::always));
  }
  return number;
}

ParsedArguments parse_arguments(std::string_view command, std::span<const std::string> arguments,
                                std::span<const OptionDefinition> definitions) {
  ParsedArguments parsed;
  parsed.command_ = command;
  const std::string prefix = std::string(command) + ": ";
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A dash before a digit is no option but a range of pictures ("-5").
    if (options_ended || argument.size() < 2 || argument[0] != '-' ||
        (argument[1] >= '0' && argument[1] <= '9')) {
      parsed.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // "--name=VALUE" and "-oVALUE" carry their value in the same argument.
    std::string name = argument;
    // Stays unset when the argument holds no value; "--scale=" attaches an empty string, which
    // still counts as a value.
    std::optional<std::string> attached;
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        name = argument.substr(0, equals);
        attached = argument.substr(equals + 1);
      }
    } else if (argument.size() > 2) {
      // "-oout" splits into "-o" and "out". Short options therefore cannot be bundled: "-rq" is
      // "-r" with the value "q", which is refused below when -r takes none.
      name = argument.substr(0, 2);
      attached = argument.substr(2);
    }
    const OptionDefinition* definition = find_definition(definitions, name);
    if (definition == nullptr)
      throw usage_error(prefix + "unknown option " + quoted_text(argument, Quoting::always) +
                        usage_hint(command));
    const std::string long_name(definition->long_name);
    if (parsed.options_.contains(long_name))
      throw usage_error(prefix + long_name + " is given more than once");
    if (definition->value == OptionValue::none) {
      if (attached) throw usage_error(prefix + long_name + " takes no value");
      parsed.options_[long_name] = "";
      continue;
    }
    if (!attached) {
      if (i + 1 == arguments.size()) throw usage_error(prefix + long_name + " needs a value");
      // Takes the next argument whatever it looks like, even with a leading dash, and steps past
      // it so that the loop does not read it again.
      attached = arguments[++i];
    }
    parsed.options_[long_name] = *attached;
  }
  return parsed;
}

}  // namespace egaview::egaarc
